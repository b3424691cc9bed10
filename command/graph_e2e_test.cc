// End-to-end runs of the built tabulon-graph binary for what only a real
// process shows: its exit status, a closed or broken standard output, a
// file size limit, an unprivileged user, a terminal on stderr, thread
// counts. Each run has default signal dispositions, as from a shell, and
// is bounded in time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command/graph_test_support.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::directory_entries;
using testing::read_file;
using testing::ScratchDirectory;
using testing::without_time;
using testing::write_file;

using testing::ChildOutput;

struct BinaryOptions {
  ChildOutput out = ChildOutput::captured;
  bool err_on_terminal = false;  // stderr on a pseudo-terminal
  long file_size_limit = 0;      // RLIMIT_FSIZE, SIGXFSZ ignored; 0: none
  bool unprivileged = false;     // run as the unprivileged test user
  bool sigpipe_ignored = false;  // started with SIGPIPE ignored
  // Run /bin/sh -c with the first argument as its command and the binary
  // as "$1", instead of the binary itself.
  bool through_shell = false;
  int timeout_seconds = 60;
};

using BinaryRun = testing::ProcessRun;

BinaryRun run_binary(const std::string& directory,
                     const std::vector<std::string>& arguments,
                     const BinaryOptions& options = {}) {
  testing::ProcessOptions process;
  process.output = options.out;
  process.err_on_terminal = options.err_on_terminal;
  process.file_size_limit = options.file_size_limit;
  if (options.file_size_limit > 0) process.ignored_signals.push_back(SIGXFSZ);
  if (options.sigpipe_ignored) process.ignored_signals.push_back(SIGPIPE);
  if (options.unprivileged &&
      !testing::unprivileged_user(process.user, process.group)) {
    ADD_FAILURE() << "no unprivileged user";
    return {};
  }
  process.timeout_seconds = options.timeout_seconds;
  std::vector<std::string> argv_text{TABULON_GRAPH_BINARY};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  if (options.through_shell) {
    argv_text = {"/bin/sh", "-c", arguments.at(0), "sh", TABULON_GRAPH_BINARY};
  }
  return testing::run_process(directory, argv_text, process);
}

std::vector<std::string> sorted_entries(const std::string& directory) {
  std::vector<std::string> names = directory_entries(directory);
  std::sort(names.begin(), names.end());
  return names;
}

// A fixed-format source of one program that calls each of `callees`.
std::string program_source(const std::string& name,
                           const std::vector<std::string>& callees) {
  std::string text =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. " +
      name +
      ".\n"
      "       PROCEDURE DIVISION.\n";
  for (const std::string& callee : callees) {
    text += "           CALL '" + callee + "'.\n";
  }
  text += "           GOBACK.\n";
  return text;
}

class GraphBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, ::mkdir((scratch / "src").c_str(), 0755));
    write_file(scratch / "src/MAIN.cbl", program_source("MAIN", {"SUB"}));
    write_file(scratch / "src/SUB.cbl", program_source("SUB", {}));
  }
  ScratchDirectory scratch;
};

TEST_F(GraphBinary, ExitStatusOfEachKindOfRun) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // "" when only the summary may follow
  };
  const Case cases[] = {
      {{"-q", "src"}, 0, ""},
      {{"--nope", "src"},
       2,
       "tabulon-graph: unrecognized option '--nope'\n"
       "Try 'tabulon-graph --help' for more information.\n"},
      {{"src", "missing.cbl"},
       2,
       "tabulon-graph: cannot access 'missing.cbl': No such file or "
       "directory\n"},
      {{},
       2,
       "tabulon-graph: missing PATH operand\n"
       "Try 'tabulon-graph --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const BinaryRun run = run_binary(scratch.path(), c.arguments);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.err, run.err);
    if (c.status == 2) {
      EXPECT_EQ("", run.out);
    }
  }
}

TEST_F(GraphBinary, ClosedOrBrokenStandardOutput) {
  struct Case {
    ChildOutput out;
    bool sigpipe_ignored;
    int status;
    std::string err;
  };
  // A reader gone away ends the run as it ends any filter, by SIGPIPE and
  // silently; unless SIGPIPE came ignored, which asks for the message.
  const Case cases[] = {
      {ChildOutput::closed, false, 1,
       "tabulon-graph: write error: Bad file descriptor\n"},
      {ChildOutput::reader_gone, false, 128 + SIGPIPE, ""},
      {ChildOutput::reader_gone, true, 1,
       "tabulon-graph: write error: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    BinaryOptions options;
    options.out = c.out;
    options.sigpipe_ignored = c.sigpipe_ignored;
    const BinaryRun run = run_binary(scratch.path(), {"src"}, options);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.err, without_time(run.err).substr(0, c.err.size()));
    if (c.err.empty()) {
      EXPECT_EQ("", run.err);  // no summary either
    }
    const BinaryRun help = run_binary(scratch.path(), {"--help"}, options);
    EXPECT_EQ(c.status, help.status);
    EXPECT_EQ(c.err, help.err);
  }
}

TEST_F(GraphBinary, ReaderThatStopsEarlyEndsTheRunQuietly) {
  // A document well past what a pipe holds, so that the run is still
  // writing when head has gone.
  std::vector<std::string> callees;
  for (int i = 0; i < 3000; ++i) callees.push_back("P" + std::to_string(i));
  write_file(scratch / "src/MAIN.cbl", program_source("MAIN", callees));
  BinaryOptions shell;
  shell.through_shell = true;
  const BinaryRun run = run_binary(
      scratch.path(), {"{ \"$1\" src; echo $? >status; } | head -1"}, shell);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(
      "caller,callee,kind,known,resolved_from,reason,file,line,column,copy_"
      "chain\n",
      run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ("141\n", read_file(scratch / "status"));
}

TEST_F(GraphBinary, OutputFileIsReplacedWholeOrLeftUntouched) {
  const std::string old_text(100000, 'o');
  write_file(scratch / "out.csv", old_text);
  const BinaryRun to_stdout = run_binary(scratch.path(), {"-q", "src"});
  ASSERT_EQ(0, to_stdout.status);

  BinaryOptions limited;
  limited.file_size_limit = 10;  // less than the header of the document
  const BinaryRun failed =
      run_binary(scratch.path(), {"-q", "-o", "out.csv", "src"}, limited);
  EXPECT_EQ(1, failed.status);
  EXPECT_EQ("tabulon-graph: cannot write 'out.csv': File too large\n",
            failed.err);
  EXPECT_EQ(old_text, read_file(scratch / "out.csv"));
  EXPECT_EQ((std::vector<std::string>{"out.csv", "src"}),
            sorted_entries(scratch.path()));

  const BinaryRun written =
      run_binary(scratch.path(), {"-q", "-o", "out.csv", "src"});
  EXPECT_EQ(0, written.status);
  EXPECT_EQ("", written.out);
  EXPECT_EQ(to_stdout.out, read_file(scratch / "out.csv"));
  EXPECT_EQ((std::vector<std::string>{"out.csv", "src"}),
            sorted_entries(scratch.path()));
}

// Starts the binary in `directory` with every signal at its default
// disposition and none blocked, standard output to /dev/null and standard
// error into a pipe that nobody reads: a run with more warnings than the
// pipe holds stops at the write of its warnings, with its -o file
// started. Returns the child's pid; `held` is the pipe's reading end.
pid_t start_stalled(const std::string& directory,
                    const std::vector<std::string>& arguments, int& held) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    for (int signal_number = 1; signal_number < 65; ++signal_number) {
      ::signal(signal_number, SIG_DFL);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(ends[1], 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    std::vector<std::string> text{TABULON_GRAPH_BINARY};
    text.insert(text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  held = ends[0];
  return child;
}

// Watches a directory for the hidden temporary file of a name, so that a
// test acts the moment the file is created: inotify reports every entry
// made there once the watch is set, with no polling.
struct TemporaryWatch {
  TemporaryWatch(const std::string& directory, const std::string& name)
      : prefix("." + name + ".") {
    descriptor = ::inotify_init1(IN_CLOEXEC);
    if (descriptor >= 0 &&
        ::inotify_add_watch(descriptor, directory.c_str(), IN_CREATE) < 0) {
      ::close(descriptor);
      descriptor = -1;
    }
  }
  ~TemporaryWatch() {
    if (descriptor >= 0) ::close(descriptor);
  }
  TemporaryWatch(const TemporaryWatch&) = delete;
  TemporaryWatch& operator=(const TemporaryWatch&) = delete;

  // Waits until the file has been created (true), or the deadline, which
  // only keeps a broken run from holding the suite, has passed (false).
  bool wait(int deadline_ms) {
    if (descriptor < 0) return false;
    for (;;) {
      pollfd ready{descriptor, POLLIN, 0};
      if (::poll(&ready, 1, deadline_ms) <= 0) return false;
      alignas(inotify_event) char events[4096];
      const ssize_t got = ::read(descriptor, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 &&
            std::string_view(event->name).starts_with(prefix)) {
          return true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  std::string prefix;
  int descriptor = -1;
};

// Sources that give more warnings than a pipe holds (64 KiB).
void write_noisy_tree(const std::string& top) {
  ASSERT_EQ(0, ::mkdir(top.c_str(), 0755));
  std::string text = program_source("NOISY", {});
  for (int i = 0; i < 99; ++i) text += "           DISPLAY 'OPEN\n";
  for (int file = 0; file < 20; ++file) {
    write_file(top + "/N" + std::to_string(file) + ".cbl", text);
  }
}

// Each signal that ends a process by default, sent while the -o file is
// being made, takes the temporary file with it: the old document stays,
// and the process ends by that very signal.
TEST_F(GraphBinary, EveryEndingSignalRemovesTheTemporaryFile) {
  write_noisy_tree(scratch / "noisy");
  write_file(scratch / "out.csv", "old\n");
  for (const int signal_number :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
        SIGXCPU, SIGVTALRM, SIGPROF}) {
    SCOPED_TRACE(signal_number);
    TemporaryWatch watch(scratch.path(), "out.csv");
    int held = -1;
    const pid_t child =
        start_stalled(scratch.path(), {"-q", "-o", "out.csv", "noisy"}, held);
    ASSERT_GT(child, 0);
    // The signal goes the moment the temporary file is created, before
    // the run has gone any further: the file must be taken along from the
    // first instant it exists. The run would then stall on stderr, so the
    // signal always finds the file being made.
    EXPECT_TRUE(watch.wait(60 * 1000));
    ::kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ::close(held);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(signal_number, WTERMSIG(status));
    EXPECT_EQ("old\n", read_file(scratch / "out.csv"));
    EXPECT_EQ((std::vector<std::string>{"noisy", "out.csv", "src"}),
              sorted_entries(scratch.path()));
  }
}

// A descriptor named as -o is written as the shell opened it: appended to
// after >>, at its offset after >; /dev/fd/1 as well as /dev/stdout.
TEST_F(GraphBinary, DescriptorNamedByOutputIsWrittenAsItStands) {
  const BinaryRun expected = run_binary(scratch.path(), {"-q", "src"});
  ASSERT_EQ(0, expected.status);
  write_file(scratch / "log", "kept\n");
  BinaryOptions shell;
  shell.through_shell = true;
  const BinaryRun appended = run_binary(
      scratch.path(),
      {"\"$1\" -q -o /dev/stdout src >>log && \"$1\" -q -o /dev/fd/1 src >>log "
       "&& \"$1\" -q -o /dev/fd/3 src 3>>log && \"$1\" -q -o - src >fresh"},
      shell);
  EXPECT_EQ(0, appended.status) << appended.err;
  EXPECT_EQ("", appended.err);
  EXPECT_EQ("kept\n" + expected.out + expected.out + expected.out,
            read_file(scratch / "log"));
  EXPECT_EQ(expected.out, read_file(scratch / "fresh"));
  EXPECT_EQ((std::vector<std::string>{"fresh", "log", "src"}),
            sorted_entries(scratch.path()));
}

// One file reached as itself, by a link, by a hard link and by a folder
// named 200 times is read once: one row, one file in the summary.
TEST_F(GraphBinary, EachFileAndEachPathOnce) {
  ASSERT_EQ(0, ::symlink("MAIN.cbl", (scratch / "src/LINK.cbl").c_str()));
  ASSERT_EQ(0, ::link((scratch / "src/MAIN.cbl").c_str(),
                      (scratch / "src/HARD.cbl").c_str()));
  std::vector<std::string> arguments{"--format=edges"};
  for (int i = 0; i < 200; ++i) arguments.push_back(i % 2 ? "src" : "./src/");
  arguments.push_back("src/LINK.cbl");
  const BinaryRun run = run_binary(scratch.path(), arguments);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(
      "caller,callee,kind,count,first_file,first_line\n"
      "MAIN,SUB,call,1,src/HARD.cbl,4\n",
      run.out);
  EXPECT_EQ(0u, without_time(run.err).find("tabulon-graph: 2 files, "))
      << run.err;
}

// -o never writes through a link or into a device, and a name it cannot
// take is refused before anything is read (the missing PATH is never
// looked at).
TEST_F(GraphBinary, OutputNeverThroughALinkAndRefusedFirst) {
  write_file(scratch / "victim.csv", "keep\n");
  const std::string through_proc = "/proc/self/root" + scratch / "victim.csv";
  ASSERT_EQ(0, ::symlink(through_proc.c_str(), (scratch / "out.csv").c_str()));
  const BinaryRun linked =
      run_binary(scratch.path(), {"-q", "-o", "out.csv", "src"});
  EXPECT_EQ(0, linked.status) << linked.err;
  EXPECT_EQ("keep\n", read_file(scratch / "victim.csv"));
  struct stat status;
  ASSERT_EQ(0, ::lstat((scratch / "out.csv").c_str(), &status));
  EXPECT_TRUE(S_ISREG(status.st_mode));
  struct Case {
    std::string output;
    std::string err;
  };
  const Case cases[] = {
      {"/dev/null",
       "tabulon-graph: cannot write '/dev/null': not a regular "
       "file\n"},
      {"missing/out.csv",
       "tabulon-graph: cannot write 'missing/out.csv': No such file or "
       "directory\n"},
      {"src/MAIN.cbl",
       "tabulon-graph: cannot write 'src/MAIN.cbl': 'src/MAIN.cbl' is a "
       "source of this run\n"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> arguments =
        c.output == "src/MAIN.cbl"
            ? std::vector<std::string>{"-o", c.output, "src"}
            : std::vector<std::string>{"-o", c.output, "src", "no-such"};
    const BinaryRun run = run_binary(scratch.path(), arguments);
    EXPECT_EQ(1, run.status) << c.output;
    EXPECT_EQ(c.err, run.err);
  }
  EXPECT_EQ(program_source("MAIN", {"SUB"}),
            read_file(scratch / "src/MAIN.cbl"));
  EXPECT_EQ((std::vector<std::string>{"out.csv", "src", "victim.csv"}),
            sorted_entries(scratch.path()));
}

// The walk's options and what a run tells of what it did not read.
TEST_F(GraphBinary, WhatTheWalkTakesAndWhatTheSummarySays) {
  ASSERT_EQ(0, ::mkdir((scratch / "src/old").c_str(), 0755));
  write_file(scratch / "src/old/OLD.cbl", program_source("OLD", {}));
  write_file(scratch / "src/X.cob", program_source("X", {}));
  write_file(scratch / "src/BIN.cbl", std::string("\0\1\2", 3));
  struct Case {
    std::vector<std::string> arguments;
    std::string summary_start;  // the first summary line, up to "lines"
    std::string err_end;        // the end of the second line, before time
  };
  const Case cases[] = {
      {{"src"}, "tabulon-graph: 5 files, ", "1 file not read, "},
      {{"--exclude=old", "--exclude=*.cob", "src"},
       "tabulon-graph: 3 files, ",
       "1 file not read, "},
      {{"--ext=cbl, cob", "--exclude=BIN.cbl", "src"},
       "tabulon-graph: 4 files, ",
       "0 files not read, "},
      {{"--ext=txt", "src"},
       "tabulon-graph: no source found (a file in a directory is one when "
       "its extension is .txt)\ntabulon-graph: 0 files, ",
       "0 files not read, "},
  };
  for (const Case& c : cases) {
    const BinaryRun run = run_binary(scratch.path(), c.arguments);
    EXPECT_EQ(0, run.status) << c.arguments[0];
    const std::string err = without_time(run.err);
    const std::size_t summary = err.find("tabulon-graph: ");
    EXPECT_EQ(c.summary_start, err.substr(summary, c.summary_start.size()))
        << err;
    EXPECT_NE(std::string::npos, err.find(c.err_end + "T s\n")) << err;
  }
}

// A file is read up to the size it had when it was opened. A file of
// /proc says it holds nothing and then gives bytes: a file that grows
// while it is read, on demand. Its bytes are not read, and the run says so.
TEST_F(GraphBinary, FileThatGrowsWhileReadIsReadUpToItsSizeWhenOpened) {
  write_file(scratch / "A.cbl",
             "       PROGRAM-ID. A.\n       COPY '/proc/self/stat'.\n");
  const BinaryRun run =
      run_binary(scratch.path(), {"-q", "/proc/version", "A.cbl"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(
      "/proc/version: grew while it was read; only its first 0 bytes read\n"
      "A.cbl:2: copybook /proc/self/stat grew while it was read; only its "
      "first 0 bytes read\n",
      run.err);
}

TEST_F(GraphBinary, FileSizeLimitIsAWriteErrorNotADeath) {
  std::vector<std::string> callees;
  for (int i = 0; i < 100; ++i) callees.push_back("P" + std::to_string(i));
  write_file(scratch / "src/MAIN.cbl", program_source("MAIN", callees));
  write_file(scratch / "out.csv", "old\n");
  BinaryOptions shell;
  shell.through_shell = true;  // as a user's shell sets it: SIGXFSZ default
  const BinaryRun run = run_binary(
      scratch.path(), {"ulimit -f 1; exec \"$1\" -q -o out.csv src"}, shell);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("tabulon-graph: cannot write 'out.csv': File too large\n", run.err);
  EXPECT_EQ("old\n", read_file(scratch / "out.csv"));
  EXPECT_EQ((std::vector<std::string>{"out.csv", "src"}),
            sorted_entries(scratch.path()));
}

TEST_F(GraphBinary, WhatAnUnprivilegedUserCannotReadOrWrite) {
  uid_t user;
  gid_t group;
  if (::geteuid() != 0 || !testing::unprivileged_user(user, group)) {
    GTEST_SKIP() << "needs root and an unprivileged user";
  }
  ASSERT_EQ(0, ::mkdir((scratch / "src/locked").c_str(), 0755));
  write_file(scratch / "src/locked/HIDDEN.cbl", program_source("HIDDEN", {}));
  ASSERT_EQ(0, ::chmod((scratch / "src/locked").c_str(), 0));
  ASSERT_EQ(0, ::mkdir((scratch / "ro").c_str(), 0555));
  write_file(scratch / "secret.cbl", program_source("SECRET", {}));
  ASSERT_EQ(0, ::chmod((scratch / "secret.cbl").c_str(), 0));
  BinaryOptions options;
  options.unprivileged = true;

  const BinaryRun walked = run_binary(scratch.path(), {"-q", "src"}, options);
  EXPECT_EQ(1, walked.status);
  EXPECT_EQ("src/locked: cannot open directory: Permission denied\n",
            walked.err);
  const BinaryRun all =
      run_binary(scratch.path(), {"-q", "src/MAIN.cbl", "src/SUB.cbl"});
  EXPECT_EQ(all.out, walked.out);  // the rest of the tree is read

  const BinaryRun unreadable =
      run_binary(scratch.path(), {"-q", "secret.cbl", "src/MAIN.cbl"}, options);
  EXPECT_EQ(1, unreadable.status);
  EXPECT_EQ("secret.cbl: cannot open: Permission denied\n", unreadable.err);
  EXPECT_NE(std::string::npos, unreadable.out.find("MAIN,SUB,call"));

  const BinaryRun unwritable = run_binary(
      scratch.path(), {"-q", "-o", "ro/out.csv", "src/SUB.cbl"}, options);
  EXPECT_EQ(1, unwritable.status);
  EXPECT_EQ("tabulon-graph: cannot write 'ro/out.csv': Permission denied\n",
            unwritable.err);
  EXPECT_TRUE(directory_entries(scratch / "ro").empty());
  ::chmod((scratch / "src/locked").c_str(), 0755);
}

TEST_F(GraphBinary, HostileTreeEndsWithoutBlocking) {
  const std::string root = scratch / "src";
  ASSERT_EQ(0, ::symlink(".", (root + "/self").c_str()));
  ASSERT_EQ(0, ::symlink("LOOPB.cbl", (root + "/LOOPA.cbl").c_str()));
  ASSERT_EQ(0, ::symlink("LOOPA.cbl", (root + "/LOOPB.cbl").c_str()));
  ASSERT_EQ(0, ::mkfifo((root + "/FIFO.cbl").c_str(), 0644));
  ASSERT_EQ(0, ::symlink("/dev/zero", (root + "/ZERO.cbl").c_str()));
  write_file(root + "/a b\nc\xfe.cbl",
             "       PROGRAM-ID. ODD.\n"
             "       PROCEDURE DIVISION.\n"
             "           COPY NOPE.\n"
             "           CALL 'MAIN'.\n");
  BinaryOptions options;
  options.timeout_seconds = 20;
  const BinaryRun run = run_binary(scratch.path(), {"-q", "src"}, options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(
      "src/FIFO.cbl: not a regular file; skipped\n"
      "src/LOOPA.cbl: symbolic link cannot be followed: Too many levels of "
      "symbolic links; skipped\n"
      "src/LOOPB.cbl: symbolic link cannot be followed: Too many levels of "
      "symbolic links; skipped\n"
      "src/ZERO.cbl: not a regular file; skipped\n"
      "src/a b\\x0Ac\\xFE.cbl:3: copybook NOPE not found\n",
      run.err);
  // Every output line is one line: the newline in the name is escaped.
  EXPECT_NE(
      std::string::npos,
      run.out.find("ODD,MAIN,call,literal,,,src/a b\\x0Ac\\xFE.cbl,4,12,\n"))
      << run.out;
}

TEST_F(GraphBinary, DeepPathsAreReadAndShownWhole) {
  struct Case {
    std::string top;
    std::string component;
    std::size_t length;
  };
  const Case cases[] = {
      {"deep4000", "d", 4000},                    // 2,000 levels
      {"deep9000", std::string(240, 'x'), 9000},  // past PATH_MAX
  };
  const testing::InDirectory inside(scratch.path());  // make_deep_tree works from here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    const std::string bottom = testing::make_deep_tree(
        c.top, c.component, c.length,
        {{"DEEP.cbl", program_source("DEEP", {"SUB"})}});
    const BinaryRun run =
        run_binary(scratch.path(), {"-q", "--format=quickfix", c.top, "src"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(bottom +
                  "/DEEP.cbl:4:12: DEEP -> SUB (call)\n"
                  "src/MAIN.cbl:4:12: MAIN -> SUB (call)\n",
              run.out);
    testing::remove_deep_tree(c.top);
  }
}

TEST_F(GraphBinary, NamedFifoDoesNotBlock) {
  ASSERT_EQ(0, ::mkfifo((scratch / "pipe.cbl").c_str(), 0644));
  BinaryOptions options;
  options.timeout_seconds = 20;
  const BinaryRun run =
      run_binary(scratch.path(), {"-q", "pipe.cbl", "src"}, options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("pipe.cbl: not a regular file or directory; skipped\n", run.err);
}

TEST_F(GraphBinary, OutputIsTheSameForEveryThreadCount) {
  // A tree of a few hundred programs in several directories, each calling
  // a few others and one program that is in no file.
  for (int d = 0; d < 6; ++d) {
    const std::string directory = scratch / ("src/d" + std::to_string(d));
    ASSERT_EQ(0, ::mkdir(directory.c_str(), 0755));
    for (int p = 0; p < 50; ++p) {
      const int number = d * 50 + p;
      const std::string name = "P" + std::to_string(number);
      write_file(directory + "/" + name + ".cbl",
                 program_source(name, {"P" + std::to_string((number * 7) % 300),
                                       "P" + std::to_string((number + 1) % 300),
                                       "EXT" + std::to_string(number % 5)}));
    }
  }
  for (const char* format : {"calls", "edges", "json", "quickfix"}) {
    SCOPED_TRACE(format);
    const std::string format_option = std::string("--format=") + format;
    const BinaryRun one =
        run_binary(scratch.path(), {"-q", "-j", "1", format_option, "src"});
    const BinaryRun eight =
        run_binary(scratch.path(), {"-q", "-j", "8", format_option, "src"});
    EXPECT_EQ(0, one.status);
    EXPECT_EQ(0, eight.status);
    EXPECT_EQ(one.out, eight.out);
    EXPECT_EQ(one.err, eight.err);
    // A heading, 900 calls of the generated programs, MAIN's call of SUB.
    if (std::string_view(format) == "calls") {
      EXPECT_EQ(902, std::count(one.out.begin(), one.out.end(), '\n'));
    }
  }
  const BinaryRun one = run_binary(scratch.path(), {"-j1", "src"});
  const BinaryRun eight = run_binary(scratch.path(), {"-j8", "src"});
  EXPECT_EQ(without_time(one.err), without_time(eight.err));
}

TEST_F(GraphBinary, ProgressOnlyOnATerminalAndErasedBeforeTheSummary) {
  BinaryOptions terminal;
  terminal.err_on_terminal = true;
  const BinaryRun run = run_binary(scratch.path(), {"src"}, terminal);
  if (run.status == -2) GTEST_SKIP() << "no pseudo-terminal";
  EXPECT_EQ(0, run.status);
  // Whatever the progress line showed (a quick run shows none), the last
  // one is erased before the summary, which stands at the start of a line.
  const std::size_t summary = run.err.find("tabulon-graph: 2 files");
  ASSERT_NE(std::string::npos, summary) << run.err;
  const std::string before = run.err.substr(0, summary);
  if (!before.empty()) {
    EXPECT_TRUE(before.ends_with("\r\x1b[K")) << before;
  }
  const BinaryRun piped = run_binary(scratch.path(), {"src"});
  EXPECT_EQ(std::string::npos, piped.err.find('\r'));
  EXPECT_TRUE(piped.err.starts_with("tabulon-graph: 2 files")) << piped.err;
}

}  // namespace
}  // namespace tabulon
