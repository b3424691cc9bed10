/*
 * Checks the whole command in-process: each test builds a small tree in a scratch directory, hands
 * run_graph a command line and compares the exit status, the document and the messages as text.
 * The run helper captures both sinks in strings; the test of refused writes calls run_graph
 * itself, because it needs a sink that fails. Paths are relative to the scratch directory, which
 * the fixture makes the working directory, so a listing of "." shows just what the test and the
 * run left there. The working directory and errno are shared with the command, so the tests have
 * to run one after another within a process.
 */
#include "command/run_graph.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "command/graph_test_support.h"
#include "command/options.h"
#include "command/source_list.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::directory_entries;
using testing::InDirectory;
using testing::read_file;
using testing::ScratchDirectory;
using testing::without_time;
using testing::write_file;

// The status starts at -1, which is no exit status of the command, so a result that was never
// filled in cannot pass for one.
struct GraphResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Callers give only what follows the program's name, which is put in front here: {"-q", "src"}
// becomes argc 3 with four argv entries, the last one null and not counted. The arguments are
// taken by value because argv must be writable. The name has to be inserted before the pointers
// are taken, since the insertion moves the strings that argv points into.
GraphResult run(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "tabulon-graph");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GraphResult result;
  // The sinks write into the strings of result, which is therefore declared before them and read
  // only once run_graph has returned.
  OutputSink out = string_sink(result.out);
  OutputSink err = string_sink(result.err);
  result.status =
      run_graph(static_cast<int>(arguments.size()), argv.data(), out, err);
  return result;
}

// The heading line of the document written when no --format is given. The last column is
// copy_chain; the literal is merely split in the middle of its name.
const std::string CSV_HEADER =
    "caller,callee,kind,known,resolved_from,reason,file,line,column,copy_"
    "chain\n";

class RunGraph : public ::testing::Test {
 protected:
  // The order of these two members matters: inside is built from scratch.path(), and, being
  // declared last, it is destroyed first, before the directory object it depends on.
  ScratchDirectory scratch;
  InDirectory inside{scratch.path()};
};

// A command line that cannot run gives status 2, leaves standard output empty and ends with the
// hint about --help. The hint is the same for each case, so the table holds only the first message
// and the loop appends the rest.
TEST_F(RunGraph, UsageErrorsSayWhatAndHowToGetHelp) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{}, "tabulon-graph: missing PATH operand\n"},
      {{"--format=svg", "."},
       "tabulon-graph: invalid argument 'svg' for '--format'; valid "
       "arguments are 'calls', 'edges', 'matrix', 'quickfix', 'dot', "
       "'json', 'tree'\n"},
      {{"-j", "many", "."},
       "tabulon-graph: invalid argument 'many' for '--jobs'; a positive "
       "whole number is needed\n"},
      {{"--bogus", "."}, "tabulon-graph: unrecognized option '--bogus'\n"},
  };
  for (const Case& c : cases) {
    const GraphResult result = run(c.arguments);
    EXPECT_EQ(EXIT_USAGE_ERROR, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ(c.err + "Try 'tabulon-graph --help' for more information.\n",
              result.err);
  }
}

// The messages follow the order of the operands, and src, which exists, gets none. The line break
// in the last name is shown as \x0A, so that one message stays on one line. Unlike the other usage
// errors, this one carries no hint about --help.
TEST_F(RunGraph, PathsThatDoNotExistAreEachNamedAndNothingIsWritten) {
  ASSERT_EQ(0, ::mkdir("src", 0755));
  const GraphResult result = run({"-o", "out.csv", "src", "gone", "bad\nname"});
  EXPECT_EQ(EXIT_USAGE_ERROR, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ(
      "tabulon-graph: cannot access 'gone': No such file or directory\n"
      "tabulon-graph: cannot access 'bad\\x0Aname': No such file or "
      "directory\n",
      result.err);
  // The -o file must not even be created, although one of the three PATHs could have been read.
  EXPECT_FALSE(testing::file_exists("out.csv"));
}

TEST_F(RunGraph, HelpAndVersionGoToStandardOutput) {
  const GraphResult help = run({"--help"});
  EXPECT_EQ(EXIT_DONE, help.status);
  // What the help says is checked against the parser and the man page in
  // command/options_test.cc; here, that all of it reaches stdout.
  EXPECT_TRUE(
      help.out.starts_with("Usage: tabulon-graph [OPTION]... PATH...\n"));
  EXPECT_TRUE(help.out.ends_with(
      "See tabulon-graph(1) for the rules it reads COBOL by and every "
      "format.\n"));
  // The line break and the six spaces pin the option to the start of its own line in the list, so
  // a mention of it inside a sentence would not match.
  EXPECT_NE(std::string::npos, help.out.find("\n      --format=FORMAT  "));
  EXPECT_EQ("", help.err);
  const GraphResult version = run({"--version"});
  EXPECT_EQ(EXIT_DONE, version.status);
  EXPECT_EQ(std::string(version_text()), version.out);
  EXPECT_EQ("", version.err);
}

// Empty sources still count as programs, so 0 lines go with 2 programs. The elapsed time differs
// from run to run, so without_time puts T in its place before the texts are compared.
TEST_F(RunGraph, SummaryUnlessQuiet) {
  ASSERT_EQ(0, ::mkdir("src", 0755));
  write_file("src/A.cbl", "");
  write_file("src/B.cob", "");
  const GraphResult loud = run({"src"});
  EXPECT_EQ(EXIT_DONE, loud.status);
  EXPECT_TRUE(loud.out.starts_with(CSV_HEADER)) << loud.out;
  // Two files without a PROGRAM-ID: two units named after them.
  EXPECT_EQ(
      "tabulon-graph: 2 files, 0 lines, 2 programs, 0 sites: 0 call, 0 "
      "link, 0 xctl, 0 malformed, 0 function, 0 transid, 0 exec, 0 starts, "
      "0 copy\n"
      "tabulon-graph: targets: 0 literal, 0 resolved, 0 open, 0 unknown; 0 "
      "missing programs, 0 missing copybooks, 0 files not read, T s\n",
      without_time(loud.err));
  // -q takes away the summary and nothing else: the document must be the same, byte for byte, as
  // that of the run before.
  const GraphResult quiet = run({"-q", "src"});
  EXPECT_EQ(EXIT_DONE, quiet.status);
  EXPECT_EQ(loud.out, quiet.out);
  EXPECT_EQ("", quiet.err);
}

TEST_F(RunGraph, SummaryCountsTheWholeTreeWhateverTheFilters) {
  ASSERT_EQ(0, ::mkdir("src", 0755));
  write_file("src/MAIN.cbl",
             "       PROGRAM-ID. MAIN.\n"
             "       DATA DIVISION.\n"
             "       WORKING-STORAGE SECTION.\n"
             "       01  WS-PGM PIC X(8) VALUE 'SUB'.\n"
             "       01  WS-NONE PIC X(8).\n"
             "       PROCEDURE DIVISION.\n"
             "           COPY NOBOOK.\n"
             "           CALL 'SUB'.\n"
             "           CALL WS-PGM.\n"
             "           CALL WS-NONE.\n"
             "           EXEC CICS LINK PROGRAM('SUB') END-EXEC.\n"
             "           EXEC CICS XCTL PROGRAM('GONE') END-EXEC.\n"
             "           CALL.\n");
  write_file("src/SUB.cbl",
             "       PROGRAM-ID. SUB.\n"
             "       PROCEDURE DIVISION.\n"
             "           COPY nobook.\n");  // the same name: shown once
  // The figures add up as follows: 13 and 3 lines make 16, and 3 call, 1 link, 1 xctl, 1 malformed
  // and 2 copy make 8 sites. The malformed CALL has no target, which leaves 7: five literals (CALL
  // 'SUB', the LINK, the XCTL and both COPYs), WS-PGM resolved through its VALUE, and WS-NONE
  // unknown. GONE is the missing program, and NOBOOK and nobook are one missing copybook.
  const std::string expected =
      "src/MAIN.cbl:7: copybook NOBOOK not found\n"
      "tabulon-graph: 2 files, 16 lines, 2 programs, 8 sites: 3 call, 1 "
      "link, 1 xctl, 1 malformed, 0 function, 0 transid, 0 exec, 0 starts, "
      "2 copy\n"
      "tabulon-graph: targets: 5 literal, 1 resolved, 0 open, 1 unknown; 1 "
      "missing program, 1 missing copybook, 0 files not read, T s\n";
  // --callers and --uncalled also say how many sites whose target is not
  // known could reach their programs: here the CALL of WS-NONE.
  struct Case {
    const char* filter;
    std::string_view reach;
  };
  const Case cases[] = {
      {"--format=calls", ""},
      {"--callers=GONE",
       "tabulon-graph: 1 open or unknown site could also call GONE\n"},
      {"--unresolved", ""},
      {"--uncalled",
       "tabulon-graph: 1 open or unknown site could call the programs "
       "listed\n"},
  };
  for (const Case& c : cases) {
    const GraphResult result = run({c.filter, "src"});
    EXPECT_EQ(EXIT_DONE, result.status);
    // The reach line belongs between the warnings and the summary, so the expected text is cut
    // where the summary starts and the line is put in there. With an empty reach the two halves
    // join up unchanged.
    const std::size_t summary = expected.find("tabulon-graph: 2 files");
    EXPECT_EQ(expected.substr(0, summary) + std::string(c.reach) +
                  expected.substr(summary),
              without_time(result.err))
        << c.filter;
  }
}

TEST_F(RunGraph, EachFilesWarningsInLineOrderAndBounded) {
  // The scan finds the units' missing END PROGRAM after the literals.
  write_file("N.cbl",
             "       PROGRAM-ID. A.\n"
             "       PROCEDURE DIVISION.\n"
             "           DISPLAY 'x.\n"
             "       PROGRAM-ID. B.\n"
             "       PROCEDURE DIVISION.\n"
             "           DISPLAY 'y.\n"
             "       PROGRAM-ID. C.\n");
  std::string many = "       PROCEDURE DIVISION.\n";
  for (std::size_t i = 0; i < FILE_WARNING_LIMIT + 20; ++i) {
    many += "           DISPLAY 'open\n";
  }
  many += "           COPY LOST.\n";  // past the limit, still counted
  write_file("V.cbl", many);
  const GraphResult result = run({"N.cbl", "V.cbl"});
  EXPECT_EQ(EXIT_DONE, result.status);
  std::string expected =
      "N.cbl:1: missing END PROGRAM A\n"
      "N.cbl:3: unterminated literal\n"
      "N.cbl:4: missing END PROGRAM B\n"
      "N.cbl:6: unterminated literal\n";
  for (std::size_t line = 2; line < FILE_WARNING_LIMIT + 2; ++line) {
    expected += "V.cbl:" + std::to_string(line) + ": unterminated literal\n";
  }
  expected += "V.cbl: 21 more warnings\n";
  // Everything before the first "tabulon-graph: " is the warnings of the files; the summary after
  // it is searched separately, for the copybook whose own warning was not shown.
  const std::string err = without_time(result.err);
  EXPECT_EQ(expected, err.substr(0, err.find("tabulon-graph: ")));
  EXPECT_NE(std::string::npos, err.find(" 1 missing copybook,")) << err;
}

// A name that matches nothing is only a warning, so the status stays 0. NOSUCH and nosuch are one
// name, reported once in the spelling given first, and the line break in Other is escaped.
TEST_F(RunGraph, FilterNameThatNamesNothingIsWarnedAbout) {
  write_file("MAIN.cbl",
             "       PROGRAM-ID. MAIN.\n"
             "       DATA DIVISION.\n"
             "       WORKING-STORAGE SECTION.\n"
             "       01  WS-NONE PIC X(8).\n"
             "       PROCEDURE DIVISION.\n"
             "           ENTRY 'MAINX'.\n"
             "           CALL 'GONE'.\n"
             "           CALL WS-NONE.\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      // A program, an ENTRY name, a missing program, an unresolved data
      // name, in any case: each names something.
      {{"--callees=main", "--callers=mainx"}, ""},
      {{"--callers=Gone", "--callers=ws-none"}, ""},
      {{"--callers=NOSUCH", "--callees=nosuch", "--callees=Other\n"},
       "tabulon-graph: no program or call named NOSUCH\n"
       "tabulon-graph: no program or call named Other\\x0A\n"},
      {{"--missing", "--callees=MAIN", "--callers=MISPELT"},
       "tabulon-graph: no program or call named MISPELT\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // -q silences the summary but not these warnings, so stderr holds exactly the text of the
    // case.
    arguments.insert(arguments.begin(), "-q");
    arguments.push_back("MAIN.cbl");
    const GraphResult result = run(arguments);
    EXPECT_EQ(EXIT_DONE, result.status);
    EXPECT_EQ(c.err, result.err);
  }
  // MAIN.cbl exists and each option is valid alone, so the refusal can only come from the pair.
  const GraphResult both = run({"-q", "--missing", "--uncalled", "MAIN.cbl"});
  EXPECT_EQ(EXIT_USAGE_ERROR, both.status);
  EXPECT_EQ("", both.out);
  EXPECT_EQ(
      "tabulon-graph: options '--missing' and '--uncalled' are mutually "
      "exclusive\n"
      "Try 'tabulon-graph --help' for more information.\n",
      both.err);
}

TEST_F(RunGraph, OutputFileIsWrittenInsteadOfStandardOutput) {
  ASSERT_EQ(0, ::mkdir("src", 0755));
  write_file("src/A.cbl", "");
  write_file("out.csv", "old\n");
  const GraphResult to_stdout = run({"-q", "src"});
  const GraphResult to_file = run({"-q", "-o", "out.csv", "src"});
  EXPECT_EQ(EXIT_DONE, to_file.status);
  EXPECT_EQ("", to_file.out);
  EXPECT_EQ("", to_file.err);
  EXPECT_EQ(to_stdout.out, read_file("out.csv"));
  // A temporary file left beside the document would show up as a third name. The names are sorted
  // so that the test does not depend on the order of the listing, and the parentheses keep the
  // comma between the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"out.csv", "src"}), [] {
    std::vector<std::string> names = directory_entries(".");
    std::sort(names.begin(), names.end());
    return names;
  }());
}

// A -o name that cannot take the document is refused before the tree is
// read: the PATH that does not exist is never looked at.
TEST_F(RunGraph, OutputFileThatCannotBeWrittenIsRefusedFirst) {
  ASSERT_EQ(0, ::mkdir("src", 0755));
  write_file("src/A.cbl", "");
  struct Case {
    std::string output;
    std::string err;
  };
  // Four ways for a name to be unusable: a directory, a parent directory that does not exist, a
  // device, and a descriptor that is not open.
  const Case cases[] = {
      {"src", "tabulon-graph: cannot write 'src': Is a directory\n"},
      {"missing/out.csv",
       "tabulon-graph: cannot write 'missing/out.csv': No such file or "
       "directory\n"},
      {"/dev/full",
       "tabulon-graph: cannot write '/dev/full': not a regular "
       "file\n"},
      {"/dev/fd/99",
       "tabulon-graph: cannot write '/dev/fd/99': Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    // Had the PATHs been checked first, no-such-path would have given its own message and status
    // 2; status 1 with a single message proves the order.
    const GraphResult result = run({"-o", c.output, "src", "no-such-path"});
    EXPECT_EQ(EXIT_NOT_READ, result.status) << c.output;
    EXPECT_EQ(c.err, result.err);
  }
  // The refusal of 'src' must not leave a temporary file inside that directory.
  EXPECT_EQ(std::vector<std::string>{"A.cbl"}, directory_entries("src"));
}

// -o never replaces a source of the run, whether named by itself, a link
// to it or one of its hard links; nothing is read before it is refused.
TEST_F(RunGraph, OutputFileThatIsASourceIsRefused) {
  ASSERT_EQ(0, ::mkdir("src", 0755));
  write_file("src/A.cbl", "       PROGRAM-ID. A.\n");
  ASSERT_EQ(0, ::symlink("src/A.cbl", "link.cbl"));
  ASSERT_EQ(0, ::link("src/A.cbl", "hard.cbl"));
  // The message repeats the -o name as it was typed but names the source by the path the walk
  // found it under, so all three cases end in 'src/A.cbl'.
  for (const char* output : {"src/A.cbl", "link.cbl", "hard.cbl"}) {
    const GraphResult result = run({"-o", output, "src"});
    EXPECT_EQ(EXIT_NOT_READ, result.status) << output;
    EXPECT_EQ("tabulon-graph: cannot write '" + std::string(output) +
                  "': 'src/A.cbl' is a source of this run\n",
              result.err);
  }
  EXPECT_EQ("       PROGRAM-ID. A.\n", read_file("src/A.cbl"));
  EXPECT_EQ((std::vector<std::string>{"hard.cbl", "link.cbl", "src"}), [] {
    std::vector<std::string> names = directory_entries(".");
    std::sort(names.begin(), names.end());
    return names;
  }());
}

// A copybook is known once it is read: -o naming one is refused then,
// before anything is written.
TEST_F(RunGraph, OutputFileThatIsACopybookIsRefused) {
  ASSERT_EQ(0, ::mkdir("copy", 0755));
  write_file("A.cbl", "       PROGRAM-ID. A.\n       COPY BOOK.\n");
  write_file("copy/BOOK.cpy", "       01 X PIC X.\n");
  // The copybook is reachable only through -I and the COPY statement; it is not among the PATHs,
  // so a check against the list of sources alone would let it be overwritten.
  const GraphResult result =
      run({"-q", "-I", "copy", "-o", "copy/BOOK.cpy", "A.cbl"});
  EXPECT_EQ(EXIT_NOT_READ, result.status);
  EXPECT_EQ(
      "tabulon-graph: cannot write 'copy/BOOK.cpy': 'copy/BOOK.cpy' is a "
      "copybook of this run\n",
      result.err);
  EXPECT_EQ("       01 X PIC X.\n", read_file("copy/BOOK.cpy"));
  EXPECT_EQ(std::vector<std::string>{"BOOK.cpy"}, directory_entries("copy"));
}

// A run that fails leaves a document already there as it was; with no
// document there, what could be read is written.
TEST_F(RunGraph, FailedRunLeavesAnExistingDocument) {
  write_file("A.cbl", "       PROGRAM-ID. A.\n");
  write_file("old.csv", "old\n");
  const GraphResult kept = run({"-q", "-o", "old.csv", "A.cbl", "B.cbl"});
  EXPECT_EQ(EXIT_USAGE_ERROR, kept.status);  // B.cbl does not exist
  // A FIFO named as a PATH fails the run whoever runs the test, whereas a file without read
  // permission would still be readable by root.
  ASSERT_EQ(0, ::mkfifo("unreadable.cbl", 0644));
  const GraphResult failed =
      run({"-q", "-o", "old.csv", "A.cbl", "unreadable.cbl"});
  EXPECT_EQ(EXIT_NOT_READ, failed.status);
  EXPECT_EQ(
      "unreadable.cbl: not a regular file or directory; skipped\n"
      "tabulon-graph: 'old.csv' left as it was: the run failed\n",
      failed.err);
  EXPECT_EQ("old\n", read_file("old.csv"));
  // --replace-on-failure gives up the old document for what could be read, yet the status still
  // reports the failure. The result must equal the document of a run over A.cbl alone.
  const GraphResult asked = run({"-q", "--replace-on-failure", "-o", "old.csv",
                                 "A.cbl", "unreadable.cbl"});
  EXPECT_EQ(EXIT_NOT_READ, asked.status);
  EXPECT_EQ("unreadable.cbl: not a regular file or directory; skipped\n",
            asked.err);
  EXPECT_EQ(run({"-q", "A.cbl"}).out, read_file("old.csv"));
  write_file("old.csv", "old\n");
  // Nothing is lost by writing new.csv, since no document was there, so the partial one is written
  // without the option; the status is 1 all the same.
  const GraphResult fresh =
      run({"-q", "-o", "new.csv", "A.cbl", "unreadable.cbl"});
  EXPECT_EQ(EXIT_NOT_READ, fresh.status);
  EXPECT_EQ(run({"-q", "A.cbl"}).out, read_file("new.csv"));
}

// "-", /dev/stdout and /dev/fd/1 are standard output itself.
TEST_F(RunGraph, OutputNamesOfStandardOutput) {
  write_file("A.cbl", "       PROGRAM-ID. A.\n");
  const std::string expected = run({"-q", "A.cbl"}).out;
  for (const char* output : {"-", "/dev/stdout", "/dev/fd/1"}) {
    // The document has to arrive in the sink passed to run_graph, not in descriptor 1 of the test
    // process, and no file called "-" may appear.
    const GraphResult result = run({"-q", "-o", output, "A.cbl"});
    EXPECT_EQ(EXIT_DONE, result.status) << output;
    EXPECT_EQ(expected, result.out) << output;
  }
  EXPECT_EQ(std::vector<std::string>{"A.cbl"}, directory_entries("."));
}

// The error refuse_write reports. It lives outside the test because the sink is given a null
// context and so has no other way to reach the test's choice.
int refused_errno = 0;

// Fails each write. errno is set on the spot, at every call, because run_graph tells a closed pipe
// from other failures by it.
bool refuse_write(void*, const char*, std::size_t) {
  errno = refused_errno;
  return false;
}

// The document, the help and the version text all go through the same sink, so each must end the
// run in the same way: EPIPE gives 141, any other error a message and status 1.
TEST_F(RunGraph, RefusedStandardOutputEndsTheRun) {
  write_file("A.cbl", "");
  struct Case {
    int error;
    int status;
    std::string err;
  };
  // A reader gone away ends the run silently, summary and all; main turns
  // the outcome into a death by SIGPIPE.
  const Case cases[] = {
      {EPIPE, EXIT_OUTPUT_CLOSED, ""},
      {EBADF, EXIT_NOT_READ,
       "tabulon-graph: write error: Bad file descriptor\n"},
  };
  std::string err;
  OutputSink out{refuse_write, nullptr, false};
  OutputSink err_sink = string_sink(err);
  for (const Case& c : cases) {
    refused_errno = c.error;
    // Without -q: a run that goes on after the write shows its summary.
    for (const char* option : {"-j1", "--help", "--version"}) {
      err.clear();
      // The array is built anew for each run, because getopt_long may reorder argv and the strings
      // must be writable.
      std::string arguments[] = {"tabulon-graph", option, "A.cbl"};
      char* argv[] = {arguments[0].data(), arguments[1].data(),
                      arguments[2].data(), nullptr};
      EXPECT_EQ(c.status, run_graph(3, argv, out, err_sink)) << option;
      // Where silence is expected, the whole of err is compared, so any stray text fails the test.
      // Otherwise only as many characters as the expected message has are compared, and what
      // follows it is left open.
      EXPECT_EQ(c.err, err.substr(0, c.err.empty() ? err.size() : c.err.size()))
          << option;
    }
  }
}

// Entries that the walk comes across are skipped with a warning and leave the status at 0, unlike
// a PATH named on the command line. A line break and a byte that is not ASCII are both escaped, as
// \x0A and \xFF.
TEST_F(RunGraph, WalkWarningsNameTheFileEscaped) {
  ASSERT_EQ(0, ::mkdir("src", 0755));
  ASSERT_EQ(0, ::mkfifo("src/new\nline\xff.cbl", 0644));
  ASSERT_EQ(0, ::symlink("nowhere", "src/gone.cbl"));
  write_file("src/A.cbl", "");
  const GraphResult result = run({"-q", "src"});
  EXPECT_EQ(EXIT_DONE, result.status);
  EXPECT_EQ(
      "src/gone.cbl: symbolic link cannot be followed: No such file or "
      "directory; skipped\n"
      "src/new\\x0Aline\\xFF.cbl: not a regular file; skipped\n",
      result.err);
}

// The user asked for this very file, so skipping it makes the status 1; the document is still
// written from A.cbl.
TEST_F(RunGraph, NamedFifoIsSkippedAndFailsTheRun) {
  ASSERT_EQ(0, ::mkfifo("pipe.cbl", 0644));
  write_file("A.cbl", "");
  const GraphResult result = run({"-q", "pipe.cbl", "A.cbl"});
  EXPECT_EQ(EXIT_NOT_READ, result.status);
  EXPECT_EQ("pipe.cbl: not a regular file or directory; skipped\n", result.err);
  EXPECT_TRUE(result.out.starts_with(CSV_HEADER));
}

TEST_F(RunGraph, BinaryFileIsSkippedWithoutFailingTheRun) {
  // The literal is in two parts because the E of ELF would otherwise be read as another hex digit
  // of \x7f. The length 7 is given so that the three null bytes are kept; without it the string
  // would end at the first of them.
  write_file("OBJ.cbl", std::string("\x7f"
                                    "ELF\0\0\0",
                                    7));
  write_file("A.cbl", "");
  const GraphResult result = run({"-q", "OBJ.cbl", "A.cbl"});
  EXPECT_EQ(EXIT_DONE, result.status);
  EXPECT_EQ("OBJ.cbl: binary file, not read\n", result.err);
  // The summary counts it among the files not read, as its warning says.
  const GraphResult loud = run({"OBJ.cbl", "A.cbl"});
  EXPECT_NE(std::string::npos, loud.err.find(", 1 file not read, "))
      << loud.err;
}

// A run that finds nothing to read says so, and what it looked for.
TEST_F(RunGraph, NoSourceFoundIsSaid) {
  ASSERT_EQ(0, ::mkdir("src", 0755));
  write_file("src/A.txt", "");
  const GraphResult none = run({"-q", "src"});
  EXPECT_EQ(EXIT_DONE, none.status);
  EXPECT_EQ(
      "tabulon-graph: no source found (a file in a directory is one when its "
      "extension is .cbl, .cob, .cobol, .pco, .cbx)\n",
      none.err);
  // With --ext=txt the same tree has a source, so the message must be gone.
  const GraphResult txt = run({"-q", "--ext=txt", "src"});
  EXPECT_EQ("", txt.err);
}

// --exclude leaves out what matches by name, by path or by path without
// "./"; a PATH itself is never left out.
TEST_F(RunGraph, ExcludedEntriesAreNotRead) {
  for (const char* directory : {"src", "src/old", "src/new", "src/new/old"}) {
    ASSERT_EQ(0, ::mkdir(directory, 0755));
  }
  for (const char* file : {"src/A.cbl", "src/old/B.cbl", "src/new/C.cbl",
                           "src/new/old/D.cbl", "src/new/E.bak.cbl"}) {
    write_file(file, "");
  }
  struct Case {
    std::vector<std::string> arguments;
    std::string programs;  // the units the run found, one per file
  };
  const Case cases[] = {
      {{"src"}, "A B C D E"},
      {{"--exclude=old", "src"}, "A C E"},
      {{"--exclude", "src/old", "./src"}, "A C D E"},
      {{"--exclude=*/old/*", "src"}, "A C E"},
      {{"--exclude=*.bak.cbl", "--exclude=new", "src"}, "A B"},
      {{"--exclude=*", "src/A.cbl"}, "A"},
  };
  for (const Case& c : cases) {
    // The sources are empty and call nothing, so --uncalled lists each unit and thereby shows
    // which files were read.
    std::vector<std::string> arguments{"-q", "--uncalled"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const GraphResult result = run(arguments);
    EXPECT_EQ(EXIT_DONE, result.status) << result.err;
    std::string programs;
    // Collects the first field of each row after the heading. at stands on the line break before a
    // row, and the loop ends when that break is the last character: rows starting "A," and "B,"
    // give "A B".
    std::size_t at = result.out.find('\n');
    while (at != std::string::npos && at + 1 < result.out.size()) {
      const std::size_t end = result.out.find_first_of(",\n", at + 1);
      if (!programs.empty()) programs += ' ';
      programs += result.out.substr(at + 1, end - at - 1);
      at = result.out.find('\n', at + 1);
    }
    EXPECT_EQ(c.programs, programs) << c.arguments[0];
  }
}

// One directory is missing and the other is a plain file. Both are reported in the order of the -I
// options, even under -q, and the run still succeeds.
TEST_F(RunGraph, CopyDirectoryThatIsNoDirectoryIsWarnedAbout) {
  write_file("A.cbl", "");
  write_file("file", "");
  const GraphResult result = run({"-q", "-I", "none", "-I", "file", "A.cbl"});
  EXPECT_EQ(EXIT_DONE, result.status);
  EXPECT_EQ(
      "tabulon-graph: copybook directory 'none': No such file or "
      "directory\n"
      "tabulon-graph: copybook directory 'file': Not a directory\n",
      result.err);
}

}  // namespace
}  // namespace tabulon
