// End-to-end runs of the built tabulon binary where its output meets the
// process around it: a file-size limit set in a plain shell, a console
// that is closed or whose reader has gone. The tool starts with every
// signal at its default disposition, as a user's shell starts it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

const std::string PROCEDURE_HEADER = fixed_format_line("PROCEDURE DIVISION.");

std::string call_line(std::string_view name) {
  return fixed_format_line("CALL '" + std::string(name) + "'.");
}

std::vector<std::string> sorted_entries(const std::string& directory) {
  std::vector<std::string> names = directory_entries(directory);
  std::sort(names.begin(), names.end());
  return names;
}

// W.CBL calls 400 names: with /T its XRF file is about 5.4 KB, more than
// `ulimit -f 4` lets a file grow to.
void write_wide_source(const ScratchDirectory& scratch) {
  std::vector<std::string> lines{PROCEDURE_HEADER};
  for (int c = 1; c <= 400; ++c) {
    char name[16];
    std::snprintf(name, sizeof name, "WIDE%04d", c);
    lines.push_back(call_line(name));
  }
  write_file(scratch / "W.CBL", crlf_lines(lines));
}

// In a plain shell a file-size limit comes with SIGXFSZ at its default
// action, which ends a process that writes past the limit. The tool sees
// a failed write instead and says so, and nothing of the file stays. (The
// scenario output_too_large sets a limit for the tool alone.)
TEST(OutputFault, FileSizeLimitInAPlainShell) {
  ScratchDirectory scratch;
  write_wide_source(scratch);
  const ToolResult result =
      run_shell(scratch.path(), "ulimit -f 4; exec \"$TABULON\" W.CBL /T", 20);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(1, result.exit_status) << "153 is death by SIGXFSZ";
  EXPECT_EQ(banner_text() +
                crlf_lines({progress_line("W.CBL"),
                            ">>>>> Output File(W.XRF) is not WRITTEN (9W)-"}),
            result.console);
  EXPECT_EQ((std::vector<std::string>{"W.CBL"}),
            sorted_entries(scratch.path()));
}

// A console that cannot take the run's lines costs the run nothing: the
// XRF file is written whole and the exit status is the run's own.
TEST(OutputFault, ConsoleClosedOrItsReaderGone) {
  struct Case {
    std::string_view what;
    ChildOutput output;
  };
  const Case cases[] = {
      {"standard output closed", ChildOutput::closed},
      {"the reader gone before the start", ChildOutput::reader_gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    ScratchDirectory scratch;
    write_file(scratch / "AA.CBL",
               crlf_lines({PROCEDURE_HEADER, call_line("SUB")}));
    ProcessOptions options;
    options.output = c.output;
    options.timeout_seconds = 20;
    const ToolResult result = run_tool(scratch.path(), {"AA.CBL"}, options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(0, result.exit_status) << "141 is death by SIGPIPE";
    EXPECT_EQ(crlf_lines({summary_line("AA.XRF", 1, 1), ",SUB", "AA      ,1"}),
              read_file(scratch / "AA.XRF"));
  }
}

// The reader takes one line and goes; the run goes on without it. Ten
// files give ten more lines after the banner, each written on its own.
TEST(OutputFault, ConsoleReadByHeadOne) {
  ScratchDirectory scratch;
  for (int k = 0; k < 10; ++k) {
    write_file(scratch / ("H" + std::to_string(k) + ".CBL"),
               crlf_lines({PROCEDURE_HEADER, call_line("SUB")}));
  }
  const ToolResult result = run_shell(
      scratch.path(),
      "\"$TABULON\" 'H*.CBL' | head -1; exit \"${PIPESTATUS[0]}\"", 20);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(0, result.exit_status) << "141 is death by SIGPIPE";
  EXPECT_EQ(banner_text().substr(0, banner_text().find('\n') + 1),
            result.console);
  std::vector<std::string> rows;
  for (int k = 0; k < 10; ++k)
    rows.push_back(padded("H" + std::to_string(k), 8) + ",1");
  EXPECT_EQ(
      crlf_lines({summary_line("H.XRF", 10, 1), ",SUB"}) + crlf_lines(rows),
      read_file(scratch / "H.XRF"));
}

// A link under the XRF file's name is replaced by the new file itself:
// neither the source it leads to nor a file where a dangling one points
// is ever written.
TEST(OutputReplaced, LinkNamedLikeTheXrfFile) {
  struct Case {
    std::string_view what;
    bool symbolic;
    std::string link_target;  // relative to the scratch directory
  };
  const Case cases[] = {
      {"a symbolic link to a source of the group", true, "AAONE.CBL"},
      {"a hard link to a source of the group", false, "AAONE.CBL"},
      {"a dangling symbolic link", true, "elsewhere/NEW.XRF"},
  };
  const std::string source = crlf_lines({PROCEDURE_HEADER, call_line("SUB")});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    ScratchDirectory scratch;
    write_file(scratch / "AAONE.CBL", source);
    ASSERT_EQ(0, ::mkdir((scratch / "elsewhere").c_str(), 0755));
    if (c.symbolic) {
      ASSERT_EQ(0,
                ::symlink(c.link_target.c_str(), (scratch / "AA.XRF").c_str()));
    } else {
      ASSERT_EQ(0, ::link((scratch / c.link_target).c_str(),
                          (scratch / "AA.XRF").c_str()));
    }
    const ToolResult result = run_tool(scratch.path(), {"AA*.CBL"});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(0, result.exit_status);
    EXPECT_EQ(banner_text() + crlf_lines({progress_line("AAONE.CBL"),
                                          final_line("AA.XRF")}),
              result.console);
    EXPECT_EQ(source, read_file(scratch / "AAONE.CBL"));
    EXPECT_TRUE(directory_entries(scratch / "elsewhere").empty());
    struct stat info {};
    ASSERT_EQ(0, ::lstat((scratch / "AA.XRF").c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(1u, info.st_nlink);
    EXPECT_EQ(crlf_lines({summary_line("AA.XRF", 1, 1), ",SUB", "AAONE   ,1"}),
              read_file(scratch / "AA.XRF"));
  }
}

// In a directory that takes no new file, an XRF file that could still be
// written in place is left exactly as it was, although the limit would
// cut anything written into it.
TEST(OutputReplaced, ReadOnlyDirectoryKeepsTheOldFile) {
  ProcessOptions options;
  if (::geteuid() == 0 && !unprivileged_user(options.user, options.group)) {
    GTEST_SKIP() << "root without a user \"nobody\" to run as";
  }
  ScratchDirectory scratch;
  write_wide_source(scratch);
  const std::string old_bytes = crlf_lines({"W.XRF,20250101,001,001", ",X"});
  write_file(scratch / "W.XRF", old_bytes);
  ASSERT_EQ(0, ::chmod((scratch / "W.XRF").c_str(), 0666));
  ASSERT_EQ(0, ::chmod(scratch.path().c_str(), 0555));
  options.file_size_limit = 3000;
  options.timeout_seconds = 20;
  const ToolResult result = run_tool(scratch.path(), {"W.CBL", "/T"}, options);
  ::chmod(scratch.path().c_str(), 0777);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(1, result.exit_status);
  EXPECT_EQ(banner_text() +
                crlf_lines({progress_line("W.CBL"),
                            ">>>>> Output File(W.XRF) is not OPEN (9A)-"}),
            result.console);
  EXPECT_EQ(old_bytes, read_file(scratch / "W.XRF"));
  EXPECT_EQ((std::vector<std::string>{"W.CBL", "W.XRF"}),
            sorted_entries(scratch.path()));
}

// `*.CBL` and `*.COB` on one day both write yymmdd.XRF. Two such runs at
// once leave the whole file of one of them, never a mix: each of many
// rounds starts both together and compares the result with the two files
// that the runs write alone.
TEST(OutputReplaced, TwoRunsWritingOneName) {
  ScratchDirectory scratch;
  for (const char* extension : {"CBL", "COB"}) {
    for (int k = 0; k < 5; ++k) {
      std::vector<std::string> lines{PROCEDURE_HEADER};
      for (int c = 0; c < 300; c += 1 + (k + extension[2]) % 3) {
        char name[16];
        std::snprintf(name, sizeof name, "%c%04d", extension[2], c);
        lines.push_back(call_line(name));
      }
      write_file(scratch / ("P" + std::to_string(k) + "." + extension),
                 crlf_lines(lines));
    }
  }
  const std::string xrf = today_yymmdd() + ".XRF";
  const std::string script =
      "x=" + xrf +
      "\n"
      "\"$TABULON\" '*.CBL' /T >/dev/null && cp $x cbl.out || exit 2\n"
      "\"$TABULON\" '*.COB' /T >/dev/null && cp $x cob.out || exit 2\n"
      "cmp -s cbl.out cob.out && exit 3\n"
      "for round in $(seq 200); do\n"
      "  \"$TABULON\" '*.CBL' /T >/dev/null & \"$TABULON\" '*.COB' /T "
      ">/dev/null &\n"
      "  wait\n"
      "  cmp -s $x cbl.out || cmp -s $x cob.out ||"
      " { echo \"mixed in round $round\"; exit 1; }\n"
      "done\n"
      "ls -A | LC_ALL=C sort | grep -v '^P[0-4]\\.CO\\?B\\?L\\?$'\n";
  const ToolResult result = run_shell(scratch.path(), script, 120);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(0, result.exit_status) << result.console;
  EXPECT_EQ(xrf + "\ncbl.out\ncob.out\n", result.console)
      << "a file other than the XRF file and the copies is left";
}

}  // namespace
}  // namespace tabulon::testing
