// End-to-end runs of the built tabulon binary on hostile trees and under
// faults: huge and binary sources, control bytes where they hurt most,
// entries that are no regular file, directories and files that refuse to
// be read or written, a full name table, line numbers past five digits and
// large groups. Each run is bounded in time and must end with the lines,
// the exit status and either the exact XRF file or none at all.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "enumerate/target_files.h"
#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Source lines in fixed format (text from column 8), with CR LF.
std::string source_text(const std::vector<std::string>& texts) {
  std::vector<std::string> lines;
  for (const std::string& text : texts)
    lines.push_back(fixed_format_line(text));
  return crlf_lines(lines);
}

const std::string PROCEDURE_HEADER = fixed_format_line("PROCEDURE DIVISION.");

std::string call_line(std::string_view name) {
  return fixed_format_line("CALL '" + std::string(name) + "'.");
}

// The files of `directory` that the tool's search delivers for `pattern`,
// in the order in which it delivers them: directory order, regular files
// only, no hidden names.
std::vector<std::string> search_order(const std::string& directory,
                                      std::string_view pattern) {
  std::vector<std::string> names;
  for (const std::string& name : testing::directory_entries(directory)) {
    struct stat info {};
    if (name[0] == '.' || !matches_wildcard(pattern, name) ||
        ::stat((directory + "/" + name).c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> sorted_entries(const std::string& directory) {
  std::vector<std::string> names = testing::directory_entries(directory);
  std::sort(names.begin(), names.end());
  return names;
}

// Options for a run that needs the permission checks of an ordinary user;
// false when the machine cannot give them.
bool unprivileged_options(ProcessOptions& options) {
  if (::geteuid() != 0) return true;  // already checked like anyone
  return unprivileged_user(options.user, options.group);
}

// The logical lines of an XRF file: NUL escapes a byte, CR LF ends a line.
// False when the file does not end with a line end.
bool xrf_lines(const std::string& bytes, std::vector<std::string>& lines) {
  lines.clear();
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0' && i + 1 < bytes.size()) {
      line += bytes[++i];
    } else if (bytes[i] == '\r' && i + 1 < bytes.size() &&
               bytes[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line += bytes[i];
    }
  }
  return line.empty();
}

// A 50 MB line without a line end arrives as 80-character records, each a
// line of its own to the scanner: here every record is a CALL, so the
// count passes 9 and the first of them is the file's third record.
TEST(HostileSource, FiftyMegabyteLineWithoutLineEnd) {
  ScratchDirectory scratch;
  const std::string record = padded("       CALL 'LONGLINE'.", 80);
  std::string bytes = source_text({"PROCEDURE DIVISION.", "CALL 'FIRST'."});
  constexpr std::size_t RECORDS = 50 * 1024 * 1024 / 80;
  bytes.reserve(bytes.size() + RECORDS * record.size());
  for (std::size_t i = 0; i < RECORDS; ++i) bytes += record;
  write_file(scratch / "LINE.CBL", bytes);

  ProcessOptions options;
  options.timeout_seconds = 120;
  const ToolResult result =
      run_tool(scratch.path(), {"LINE.CBL", "/T"}, options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(0, result.exit_status);
  EXPECT_EQ(banner_text() +
                crlf_lines({progress_line("LINE.CBL"), final_line("LINE.XRF")}),
            result.console);
  EXPECT_EQ(crlf_lines({summary_line("LINE.XRF", 1, 2), ",FIRST,LONGLINE",
                        "LINE    ,1,*", "LINE.CBL       ,00002,00003"}),
            read_file(scratch / "LINE.XRF"));
}

// Bytes that only the text-file rules give a meaning: a file of Ctrl-Z
// alone has no line at all; a NUL as the very last byte escapes nothing,
// and the line before it still counts.
TEST(HostileSource, ControlBytesAtTheEdges) {
  struct Case {
    std::string_view what;
    std::string bytes;
    std::vector<std::string> xrf;  // after the summary line
    int columns;
  };
  const Case cases[] = {
      {"Ctrl-Z bytes only", std::string(4096, '\x1a'), {"", "Z", "Z.CBL"}, 0},
      {"NUL as the last byte",
       crlf_lines({PROCEDURE_HEADER}) + call_line("LAST") + '\0',
       {",LAST", "Z       ,1", "Z.CBL          ,00002"},
       1},
      {"Ctrl-Z before the calls",
       crlf_lines({PROCEDURE_HEADER, call_line("SEEN")}) + '\x1a' +
           crlf_lines({call_line("HIDDEN")}),
       {",SEEN", "Z       ,1", "Z.CBL          ,00002"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    ScratchDirectory scratch;
    write_file(scratch / "Z.CBL", c.bytes);
    ProcessOptions options;
    options.timeout_seconds = 20;
    const ToolResult result =
        run_tool(scratch.path(), {"Z.CBL", "/T"}, options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(0, result.exit_status);
    EXPECT_EQ(banner_text() +
                  crlf_lines({progress_line("Z.CBL"), final_line("Z.XRF")}),
              result.console);
    std::vector<std::string> lines{summary_line("Z.XRF", 1, c.columns)};
    lines.insert(lines.end(), c.xrf.begin(), c.xrf.end());
    EXPECT_EQ(crlf_lines(lines), read_file(scratch / "Z.XRF"));
  }
}

// A copy of the tool itself matches the group: it is read like any text,
// its control bytes and all, and the XRF file is still whole and well
// formed. What its calls are is the binary's business; the other program's
// row is exact.
TEST(HostileSource, BinaryFileMatchingThePattern) {
  ScratchDirectory scratch;
  // After a header line, so that its bytes are searched for CALLs too.
  write_file(scratch / "AATOOL.CBL",
             crlf_lines({PROCEDURE_HEADER}) + read_file(TABULON_BINARY));
  write_file(scratch / "AA.CBL",
             crlf_lines({PROCEDURE_HEADER, call_line("AASUB")}));

  ProcessOptions options;
  options.timeout_seconds = 30;
  const ToolResult result =
      run_tool(scratch.path(), {"AA*.CBL", "/T"}, options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(0, result.exit_status);
  std::string expected_console = banner_text();
  for (const std::string& name : search_order(scratch.path(), "AA*.CBL")) {
    expected_console += crlf_lines({progress_line(name)});
  }
  EXPECT_EQ(expected_console + crlf_lines({final_line("AA.XRF")}),
            result.console);

  std::vector<std::string> lines;
  ASSERT_TRUE(xrf_lines(read_file(scratch / "AA.XRF"), lines))
      << "the XRF file does not end with a line end";
  ASSERT_EQ(6u, lines.size());
  const std::string date = today_yymmdd();
  ASSERT_EQ(0u, lines[0].rfind("AA.XRF,20" + date + ",002,", 0)) << lines[0];
  ASSERT_EQ(23u, lines[0].size()) << lines[0];
  const int columns = std::stoi(lines[0].substr(lines[0].size() - 3));
  ASSERT_GE(columns, 1);
  const std::size_t shown = columns < 500 ? columns : 500;
  EXPECT_NE(std::string::npos, (lines[1] + ",").find(",AASUB,"));
  for (const std::string& line : lines) EXPECT_LE(line.size(), 2300u);
  // Rows sorted by name, each its 8-character label and then at most one
  // cell per column: a comma and a count, "*" or a blank. AA calls one
  // name once.
  EXPECT_EQ(0u, lines[2].rfind("AA      ", 0)) << lines[2];
  EXPECT_EQ(0u, lines[3].rfind("AATOOL  ", 0)) << lines[3];
  for (const std::size_t row : {2u, 3u}) {
    SCOPED_TRACE("row " + lines[row].substr(0, 8));
    const std::string& line = lines[row];
    EXPECT_LE(line.size(), 8 + 2 * shown);
    std::size_t marks = 0;
    for (std::size_t i = 8; i < line.size(); i += 2) {
      ASSERT_EQ(',', line[i]) << "at " << i;
      if (i + 1 == line.size()) break;
      ASSERT_NE(std::string_view(" 123456789*").find(line[i + 1]),
                std::string_view::npos)
          << "at " << i + 1;
      if (line[i + 1] != ' ') ++marks;
    }
    if (row == 2) {
      EXPECT_EQ(1u, marks);
    }
  }
  EXPECT_EQ(0u, lines[4].rfind("AA.CBL         ,", 0)) << lines[4];
  EXPECT_EQ(0u, lines[5].rfind("AATOOL.CBL     ", 0)) << lines[5];
}

// Entries that match the group but are no regular file are never
// delivered, so never opened: a FIFO (opening it for reading would wait for
// a writer), a socket, a symlink loop, a dangling link, a directory. A
// link to a regular file is followed.
TEST(HostileTree, OnlyRegularFilesAreOpened) {
  ScratchDirectory scratch;
  write_file(scratch / "REAL.CBL",
             crlf_lines({PROCEDURE_HEADER, call_line("SUB")}));
  ASSERT_EQ(0, ::symlink("REAL.CBL", (scratch / "RLINK.CBL").c_str()));
  ASSERT_EQ(0, ::symlink("RLOOP2.CBL", (scratch / "RLOOP1.CBL").c_str()));
  ASSERT_EQ(0, ::symlink("RLOOP1.CBL", (scratch / "RLOOP2.CBL").c_str()));
  ASSERT_EQ(0, ::symlink("MISSING.CBL", (scratch / "RDANGLE.CBL").c_str()));
  ASSERT_EQ(0, ::mkdir((scratch / "RDIR.CBL").c_str(), 0755));
  if (::mkfifo((scratch / "RPIPE.CBL").c_str(), 0644) != 0) {
    GTEST_SKIP() << "cannot make a FIFO here";
  }
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = scratch / "RSOCK.CBL";
  if (sock < 0 || socket_path.size() >= sizeof address.sun_path) {
    GTEST_SKIP() << "cannot make a UNIX socket here";
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  if (::bind(sock, reinterpret_cast<const sockaddr*>(&address),
             sizeof address) != 0) {
    ::close(sock);
    GTEST_SKIP() << "cannot bind a UNIX socket here";
  }

  ProcessOptions options;
  options.timeout_seconds = 20;
  const ToolResult result = run_tool(scratch.path(), {"R*.CBL"}, options);
  ::close(sock);
  ASSERT_FALSE(result.timed_out) << "the tool waited on an entry";
  EXPECT_EQ(0, result.exit_status);
  const std::vector<std::string> order = search_order(scratch.path(), "R*.CBL");
  ASSERT_EQ(2u, order.size());  // REAL.CBL and RLINK.CBL
  EXPECT_EQ(banner_text() +
                crlf_lines({progress_line(order[0]), progress_line(order[1]),
                            final_line("R.XRF")}),
            result.console);
  EXPECT_EQ(crlf_lines({summary_line("R.XRF", 2, 1), ",SUB", "REAL    ,1",
                        "RLINK   ,1"}),
            read_file(scratch / "R.XRF"));
}

// Faults around the group's directory and the XRF file. The XRF file goes
// into the group's directory, so a directory that is missing or no
// directory stops the search itself.
TEST(HostileTree, DirectoryAndOutputFaults) {
  struct Case {
    std::string_view what;
    std::function<void(const ScratchDirectory&)> make;
    std::vector<std::string> arguments;
    bool unprivileged;
    std::vector<std::string> console;  // after the banner
    int exit_status;
    std::string xrf_path;  // relative to the scratch directory
    std::string xrf;       // the XRF file's bytes; empty: there is none
  };
  const std::string one_call = crlf_lines({PROCEDURE_HEADER, call_line("X")});
  const Case cases[] = {
      {"group directory part names a regular file",
       [&](const ScratchDirectory& s) { write_file(s / "FILE", one_call); },
       {"FILE/A*.CBL"},
       false,
       {">>>>> Tirget File not Found"},
       1,
       "FILE/A.XRF",
       ""},
      {"group directory unreadable",
       [&](const ScratchDirectory& s) {
         ASSERT_EQ(0, ::mkdir((s / "locked").c_str(), 0755));
         write_file(s / "locked/A.CBL", one_call);
         ASSERT_EQ(0, ::chmod((s / "locked").c_str(), 0));
       },
       {"locked/A*.CBL"},
       true,
       {">>>>> Tirget File not Found"},
       1,
       "locked/A.XRF",
       ""},
      {"group directory read-only",
       [&](const ScratchDirectory& s) {
         ASSERT_EQ(0, ::mkdir((s / "ro").c_str(), 0755));
         write_file(s / "ro/A.CBL", one_call);
         ASSERT_EQ(0, ::chmod((s / "ro").c_str(), 0555));
       },
       {"ro/A*.CBL"},
       true,
       {progress_line("A.CBL"),
        ">>>>> Output File(ro/A.XRF) is not OPEN (9A)-"},
       1,
       "ro/A.XRF",
       ""},
      {"a FIFO where the XRF file goes",
       [&](const ScratchDirectory& s) {
         write_file(s / "AA.CBL", one_call);
         ASSERT_EQ(0, ::mkfifo((s / "AA.XRF").c_str(), 0644));
       },
       {"AA.CBL"},
       false,
       {progress_line("AA.CBL"), ">>>>> Output File(AA.XRF) is not OPEN (9F)-"},
       1,
       "",
       ""},
      {"the only source unreadable",
       [&](const ScratchDirectory& s) {
         write_file(s / "SECRET.CBL", one_call);
         ASSERT_EQ(0, ::chmod((s / "SECRET.CBL").c_str(), 0));
       },
       {"S*.CBL"},
       true,
       {not_open_line("SECRET.CBL", "9A"), final_line("S.XRF")},
       0,
       "S.XRF",
       crlf_lines({summary_line("S.XRF", 0, 0), ""})},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    ScratchDirectory scratch;
    ProcessOptions options;
    options.timeout_seconds = 20;
    if (c.unprivileged && !unprivileged_options(options)) {
      skipped += " [" + std::string(c.what) + "]";
      continue;
    }
    c.make(scratch);
    const std::vector<std::string> before = sorted_entries(scratch.path());
    const ToolResult result = run_tool(scratch.path(), c.arguments, options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(c.exit_status, result.exit_status);
    EXPECT_EQ(banner_text() + crlf_lines(c.console), result.console);
    for (const char* directory : {"locked", "ro"}) {
      ::chmod((scratch / directory).c_str(), 0755);
    }
    if (!c.xrf.empty()) {
      EXPECT_EQ(c.xrf, read_file(scratch / c.xrf_path));
    } else {
      if (!c.xrf_path.empty()) {
        EXPECT_FALSE(file_exists(scratch / c.xrf_path));
      }
      EXPECT_EQ(before, sorted_entries(scratch.path()))
          << "a file was created or removed";
    }
  }
  if (!skipped.empty()) {
    GTEST_SKIP() << "root without a user \"nobody\" to run as, not run:"
                 << skipped;
  }
}

// Three files call the same 2000 names. The first two fill the name table
// to exactly 4000 entries; the third file's first call would need entry
// 4001, so its scan ends with the overflow line after its progress text
// and its row stays empty. The XRF file is still written.
TEST(HostileFault, NameTableOverflow) {
  ScratchDirectory scratch;
  constexpr int NAMES = 2000;
  std::vector<std::string> lines{PROCEDURE_HEADER};
  std::string heading;
  for (int n = 1; n <= NAMES; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "N%04d", n);
    lines.push_back(call_line(name));
    heading += std::string(",") + name;
  }
  for (const char* file : {"F1.CBL", "F2.CBL", "F3.CBL"}) {
    write_file(scratch / file, crlf_lines(lines));
  }
  const std::vector<std::string> order = search_order(scratch.path(), "F*.CBL");
  ASSERT_EQ(3u, order.size());

  ProcessOptions options;
  options.timeout_seconds = 60;
  const ToolResult result = run_tool(scratch.path(), {"F*.CBL"}, options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(0, result.exit_status);
  EXPECT_EQ(banner_text() +
                crlf_lines({progress_line(order[0]), progress_line(order[1]),
                            ">> " + padded(order[2], SOURCE_NAME_LENGTH) +
                                " is processing.>>>>> Internal Table Overflow",
                            " << complete.", final_line("F.XRF")}),
            result.console);

  // Rows show the first 500 of the 2000 columns.
  std::string full_row;
  std::string empty_row;
  for (int c = 0; c < 500; ++c) {
    full_row += ",1";
    empty_row += ", ";
  }
  std::vector<std::string> expected{summary_line("F.XRF", 3, NAMES),
                                    heading.substr(0, XRF_RECORD_LENGTH)};
  for (const char* file : {"F1.CBL", "F2.CBL", "F3.CBL"}) {
    const std::string label = padded(std::string(file).substr(0, 2), 8);
    expected.push_back(
        trimmed(label + (file == order[2] ? empty_row : full_row)));
  }
  EXPECT_EQ(crlf_lines(expected), read_file(scratch / "F.XRF"));
}

// Line numbers go into five-digit TAG Jump cells modulo 100000, and the
// line counter itself has 24 bits.
TEST(HostileSource, HundredThousandLinesAndMore) {
  ScratchDirectory scratch;
  struct Call {
    long line;
    const char* name;
  };
  const Call calls[] = {{99999, "A"},
                        {100000, "B"},
                        {123456, "C"},
                        {200000, "A"},
                        {16777216 + 5, "D"}};
  std::string bytes = crlf_lines({PROCEDURE_HEADER});
  long line = 1;
  for (const Call& call : calls) {
    while (line < call.line - 1) {
      // Comment lines count like any other.
      bytes += line % 2 == 0 ? "      * COMMENT\r\n" : "\n";
      ++line;
    }
    bytes += call_line(call.name) + "\r\n";
    ++line;
  }
  write_file(scratch / "LONG.CBL", bytes);

  ProcessOptions options;
  options.timeout_seconds = 120;
  const ToolResult result =
      run_tool(scratch.path(), {"LONG.CBL", "/T"}, options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(0, result.exit_status);
  EXPECT_EQ(banner_text() +
                crlf_lines({progress_line("LONG.CBL"), final_line("LONG.XRF")}),
            result.console);
  EXPECT_EQ(crlf_lines({summary_line("LONG.XRF", 1, 4), ",A,B,C,D",
                        "LONG    ,2,1,1,1",
                        "LONG.CBL       ,99999,00000,23456,00005"}),
            read_file(scratch / "LONG.XRF"));
}

// Ten files of 20 MB each: every file is read to its end and counted.
TEST(HostileSource, TenFilesOfTwentyMegabytes) {
  ScratchDirectory scratch;
  // A comment, a CALL after a TAB, a line with a sequence number and an
  // identification area.
  const std::string block =
      "      * COMMENT LINE WITH SOME TEXT\r\n"
      "\tCALL 'COMMON' USING WK-AREA.\r\n" +
      padded("000100     MOVE WK-A TO WK-B.", 72) + "IDENT001\n";
  const std::size_t blocks = 20 * 1000 * 1000 / block.size();
  const long last_line = 2 + 3 * static_cast<long>(blocks) + 1;
  std::string body;
  body.reserve(blocks * block.size());
  for (std::size_t b = 0; b < blocks; ++b) body += block;
  for (int k = 0; k < 10; ++k) {
    const std::string digit = std::to_string(k);
    write_file(scratch / ("BIG" + digit + ".CBL"),
               crlf_lines({PROCEDURE_HEADER, call_line("FIRST" + digit)}) +
                   body + call_line("LAST" + digit));
  }

  ProcessOptions options;
  options.timeout_seconds = 120;
  const ToolResult result =
      run_tool(scratch.path(), {"BIG*.CBL", "/T"}, options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(0, result.exit_status);
  std::string expected_console = banner_text();
  for (const std::string& name : search_order(scratch.path(), "BIG*.CBL")) {
    expected_console += crlf_lines({progress_line(name)});
  }
  EXPECT_EQ(expected_console + crlf_lines({final_line("BIG.XRF")}),
            result.console);

  // Columns: COMMON, FIRST0 to FIRST9, LAST0 to LAST9.
  std::string heading = ",COMMON";
  for (const char* kind : {"FIRST", "LAST"}) {
    for (int k = 0; k < 10; ++k) heading += "," + (kind + std::to_string(k));
  }
  std::vector<std::string> expected{summary_line("BIG.XRF", 10, 21), heading};
  std::vector<std::string> tag_jump;
  char last[8];
  std::snprintf(last, sizeof last, ",%05ld", last_line % 100000);
  for (int k = 0; k < 10; ++k) {
    std::string row = "BIG" + std::to_string(k) + "    ,*";
    std::string jump = "BIG" + std::to_string(k) + ".CBL       ,00004";
    for (int pass = 0; pass < 2; ++pass) {
      for (int j = 0; j < 10; ++j) {
        row += j == k ? ",1" : ", ";
        jump += j == k ? (pass == 0 ? ",00002" : last) : ",     ";
      }
    }
    expected.push_back(trimmed(row));
    tag_jump.push_back(trimmed(jump));
  }
  expected.insert(expected.end(), tag_jump.begin(), tag_jump.end());
  EXPECT_EQ(crlf_lines(expected), read_file(scratch / "BIG.XRF"));
}

}  // namespace
}  // namespace tabulon::testing
