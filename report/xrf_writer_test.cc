#include "report/xrf_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::CapturedConsole;
using testing::crlf_lines;
using testing::file_exists;
using testing::read_file;
using testing::ScratchDirectory;

constexpr std::string_view DATE{"260112"};
// The width of the run's output_file_name field.
constexpr std::size_t OUTPUT_NAME_WIDTH = 32;

template <std::size_t N>
std::array<char, N> field(std::string_view text) {
  std::array<char, N> result = blank_field<N>();
  move_text(result, text);
  return result;
}

// Hand-built tables as the ordering leaves them: programs sorted, every
// entry numbered.
struct Tables {
  ProgramTable programs;
  NameTable names;

  void add_program(std::string_view file_name) {
    ProgramEntry& program = programs.entries[++programs.program_count];
    program.file_name = field<PROGRAM_FILE_NAME_LENGTH>(file_name);
    program.base_name =
        field<BASE_NAME_LENGTH>(file_name.substr(0, file_name.find('.')));
  }
  // An entry of the last program added; its range grows to take it.
  void add_call(std::string_view name, std::uint32_t first_line,
                std::uint32_t call_count, std::uint32_t order_number) {
    const auto m = ++names.name_count;
    NameEntry& entry = names.entries[m];
    entry.name = field<CALLED_NAME_LENGTH>(name);
    entry.first_line = first_line;
    entry.call_count = call_count;
    entry.order_number = order_number;
    ProgramEntry& program = programs.entries[programs.program_count];
    if (program.first_entry == 0) program.first_entry = m;
    program.last_entry = m;
    if (order_number > names.column_count) names.column_count = order_number;
  }
};

// AAMAIN calls AASUB1 on lines 30 and 55 and AASUB2 on line 41; AASUB1
// calls AASUB2 on line 12; AASUB2 calls nothing.
std::unique_ptr<Tables> worked_example() {
  auto tables = std::make_unique<Tables>();
  tables->add_program("AAMAIN.CBL");
  tables->add_call("AASUB1", 30, 2, 1);
  tables->add_call("AASUB2", 41, 1, 2);
  tables->add_program("AASUB1.CBL");
  tables->add_call("AASUB2", 12, 1, 2);
  tables->add_program("AASUB2.CBL");
  return tables;
}

// `record` as the text-file layer writes it: trailing blanks dropped.
std::string trimmed(std::span<const char> record) {
  std::string text(record.data(), record.size());
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The XRF file bound to a path in the scratch directory, with the output
// file name that the lines show kept apart from it.
struct XrfOutput {
  std::array<char, FILE_NAME_LIMIT> path_field;
  std::array<char, OUTPUT_NAME_WIDTH> shown_name;
  std::array<char, XRF_RECORD_LENGTH> record = blank_field<XRF_RECORD_LENGTH>();
  TextFile file;
  FileReplacement replacement;

  XrfOutput(const std::string& path, std::string_view name)
      : path_field(field<FILE_NAME_LIMIT>(path)),
        shown_name(field<OUTPUT_NAME_WIDTH>(name)) {
    bind_text_file(file, path_field, record);
  }
  XrfRequest request(bool tag_jump) const {
    return XrfRequest{shown_name, path_field, tag_jump, DATE};
  }
  [[nodiscard]] bool write(const Tables& tables, bool tag_jump,
                           Console& console) {
    return write_xrf_file(file, replacement, request(tag_jump), tables.programs,
                          tables.names, console);
  }
};

// Writes the tables to `xrf` and returns the file's bytes ("" when the
// file is missing), with what the console showed in `shown`.
struct Written {
  bool good = false;
  std::string bytes;
  std::string shown;
};

// `existing`, when not empty, is the file that the name holds before.
Written write_tables(const Tables& tables, bool tag_jump,
                     std::string_view name = "AA.XRF",
                     const std::string& existing = "") {
  ScratchDirectory scratch;
  if (!existing.empty()) testing::write_file(scratch / "OUT.XRF", existing);
  auto output = std::make_unique<XrfOutput>(scratch / "OUT.XRF", name);
  CapturedConsole console;
  Written written;
  written.good = output->write(tables, tag_jump, console.console);
  written.shown = console.shown();
  if (file_exists(scratch / "OUT.XRF")) {
    written.bytes = read_file(scratch / "OUT.XRF");
  }
  return written;
}

// Two programs without calls.
std::unique_ptr<Tables> no_columns() {
  auto tables = std::make_unique<Tables>();
  tables->add_program("ONLY.CBL");
  tables->add_program("OTHER.CBL");
  return tables;
}

TEST(WriteXrfFile, WritesEveryLineOfTheTables) {
  struct Case {
    std::string_view what;
    std::function<std::unique_ptr<Tables>()> tables;
    bool tag_jump;
    std::vector<std::string> lines;
    std::string existing = "";  // the file under the name before
  };
  const Case cases[] = {
      {"worked example",
       worked_example,
       false,
       {"AA.XRF,20260112,003,002", ",AASUB1,AASUB2", "AAMAIN  ,2,1",
        "AASUB1  , ,1", "AASUB2  , ,"}},
      {"worked example with TAG Jump lines",
       worked_example,
       true,
       {"AA.XRF,20260112,003,002", ",AASUB1,AASUB2", "AAMAIN  ,2,1",
        "AASUB1  , ,1", "AASUB2  , ,", "AAMAIN.CBL     ,00030,00041",
        "AASUB1.CBL     ,     ,00012", "AASUB2.CBL     ,     ,"}},
      // No column: an empty heading, labels without their blank fill.
      {"no columns",
       no_columns,
       true,
       {"AA.XRF,20260112,002,000", "", "ONLY", "OTHER", "ONLY.CBL",
        "OTHER.CBL"}},
      {"no programs",
       [] { return std::make_unique<Tables>(); },
       true,
       {"AA.XRF,20260112,000,000", ""}},
      // Nothing of the older, longer file's tail stays.
      {"over an existing file",
       worked_example,
       false,
       {"AA.XRF,20260112,003,002", ",AASUB1,AASUB2", "AAMAIN  ,2,1",
        "AASUB1  , ,1", "AASUB2  , ,"},
       std::string(5000, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    const Written written =
        write_tables(*c.tables(), c.tag_jump, "AA.XRF", c.existing);
    EXPECT_TRUE(written.good);
    EXPECT_EQ("", written.shown);
    EXPECT_EQ(crlf_lines(c.lines), written.bytes);
  }
}

TEST(WriteXrfFile, ThirtyTwoCharacterNameInFull) {
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01.XRF";
  ASSERT_EQ(OUTPUT_NAME_WIDTH, name.size());
  const Written written = write_tables(*worked_example(), false, name);
  EXPECT_EQ(name + ",20260112,003,002\r\n",
            written.bytes.substr(0, written.bytes.find('\n') + 1));
}

TEST(BuildMatrixRow, CountShowsDigitUpToNineThenAsterisk) {
  struct Case {
    std::uint32_t call_count;
    std::string_view row;
  };
  const Case cases[] = {
      {1, "MAIN    ,1"},  {2, "MAIN    ,2"},  {9, "MAIN    ,9"},
      {10, "MAIN    ,*"}, {11, "MAIN    ,*"}, {COUNTER_LIMIT, "MAIN    ,*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call_count);
    Tables tables;
    tables.add_program("MAIN.CBL");
    tables.add_call("SUB", 7, c.call_count, 1);
    std::array<char, XRF_RECORD_LENGTH> record;
    build_matrix_row(record, tables.programs.entries[1], tables.names);
    EXPECT_EQ(c.row, trimmed(record));
  }
}

// A program whose scan ended in a table overflow has its first entry set
// and its range never closed.
TEST(BuildMatrixRow, OpenRangeGivesEmptyCells) {
  Tables tables;
  tables.add_program("FULL.CBL");
  tables.add_call("SUBA", 5, 3, 1);
  tables.programs.entries[1].last_entry = 0;
  tables.add_program("NEXT.CBL");
  tables.add_call("SUBB", 8, 1, 2);
  std::array<char, XRF_RECORD_LENGTH> record;
  build_matrix_row(record, tables.programs.entries[1], tables.names);
  EXPECT_EQ("FULL    , ,", trimmed(record));
  build_tag_jump_line(record, tables.programs.entries[1], tables.names);
  EXPECT_EQ("FULL.CBL       ,     ,", trimmed(record));
}

// A name longer than 8 characters takes one entry per CALL statement, all
// with the same column: the later entry's mark and line win.
TEST(BuildMatrixRow, LaterEntryOfSameColumnWins) {
  Tables tables;
  tables.add_program("MAIN.CBL");
  tables.add_call("SUBPROGR", 10, 1, 1);
  tables.add_call("SUBPROGR", 20, 1, 1);
  std::array<char, XRF_RECORD_LENGTH> record;
  build_matrix_row(record, tables.programs.entries[1], tables.names);
  EXPECT_EQ("MAIN    ,1", trimmed(record));
  build_tag_jump_line(record, tables.programs.entries[1], tables.names);
  EXPECT_EQ("MAIN.CBL       ,00020", trimmed(record));
  build_heading_line(record, tables.names, *std::make_unique<Console>());
  EXPECT_EQ(",SUBPROGR", trimmed(record));
}

// Five digits with leading zeros; a file name of 15 characters fills the
// label and the cells follow at once.
TEST(BuildTagJumpLine, LineNumberHasFiveDigitsAfterTheLabel) {
  struct Case {
    std::string_view file_name;
    std::uint32_t first_line;
    std::string_view line;
  };
  const Case cases[] = {
      {"MAIN.CBL", 0, "MAIN.CBL       ,00000"},
      {"MAIN.CBL", 1, "MAIN.CBL       ,00001"},
      {"MAIN.CBL", 99999, "MAIN.CBL       ,99999"},
      {"LONGNAME.CBLXYZ", 3, "LONGNAME.CBLXYZ,00003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file_name) + " " + std::to_string(c.first_line));
    Tables tables;
    tables.add_program(c.file_name);
    tables.add_call("SUB", c.first_line, 1, 1);
    std::array<char, XRF_RECORD_LENGTH> record;
    build_tag_jump_line(record, tables.programs.entries[1], tables.names);
    EXPECT_EQ(c.line, trimmed(record));
  }
}

// A name or label that holds a comma or a double quote is one quoted CSV
// field, its inner quotes doubled and a label's padding inside the
// quotes; the cells after it keep their columns.
TEST(BuildLines, CommaOrQuoteMakesAQuotedField) {
  struct Case {
    std::string_view file_name;
    std::string_view called;
    std::string_view heading;
    std::string_view row;
    std::string_view tag_jump;
  };
  const Case cases[] = {
      {"MAIN.CBL", "PLAIN", ",PLAIN", "MAIN    ,1", "MAIN.CBL       ,00007"},
      {"MAIN.CBL", "A,B", ",\"A,B\"", "MAIN    ,1", "MAIN.CBL       ,00007"},
      {"MAIN.CBL", "A\"B", ",\"A\"\"B\"", "MAIN    ,1",
       "MAIN.CBL       ,00007"},
      {"M,N.CBL", "SUB", ",SUB", "\"M,N     \",1", "\"M,N.CBL        \",00007"},
      {"M\"N.CBL", "SUB", ",SUB", "\"M\"\"N     \",1",
       "\"M\"\"N.CBL        \",00007"},
      {"\"\"\"\".CBL", "SUB", ",SUB", "\"\"\"\"\"\"\"\"\"    \",1",
       "\"\"\"\"\"\"\"\"\".CBL       \",00007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file_name) + " " + std::string(c.called));
    Tables tables;
    tables.add_program(c.file_name);
    tables.add_call(c.called, 7, 1, 1);
    std::array<char, XRF_RECORD_LENGTH> record;
    build_heading_line(record, tables.names, *std::make_unique<Console>());
    EXPECT_EQ(c.heading, trimmed(record));
    build_matrix_row(record, tables.programs.entries[1], tables.names);
    EXPECT_EQ(c.row, trimmed(record));
    build_tag_jump_line(record, tables.programs.entries[1], tables.names);
    EXPECT_EQ(c.tag_jump, trimmed(record));
  }
}

TEST(BuildHeadingLine, MissingNumberShowsInternalError) {
  Tables tables;
  tables.add_program("MAIN.CBL");
  tables.add_call("SUBA", 1, 1, 1);
  tables.add_call("SUBC", 2, 1, 3);
  CapturedConsole console;
  std::array<char, XRF_RECORD_LENGTH> record;
  build_heading_line(record, tables.names, console.console);
  EXPECT_EQ(",SUBA,SUBC", trimmed(record));
  EXPECT_EQ("Internal Error Occure at Search\r\n", console.shown());
}

// Column c of a wide table: an 8-character name, called by the one program
// (c % 12) + 1 times from line c.
std::unique_ptr<Tables> wide_table(std::uint32_t columns) {
  auto tables = std::make_unique<Tables>();
  tables->add_program("WIDE.CBL");
  for (std::uint32_t c = 1; c <= columns; ++c) {
    char name[16];
    std::snprintf(name, sizeof name, "PGM%05u", c);
    tables->add_call(name, c, c % 12 + 1, c);
  }
  return tables;
}

struct WideLines {
  std::string heading;
  std::string matrix;
  std::string tag_jump;
};

// The wide table's lines, uncut, for the first `shown` columns.
WideLines expected_wide_lines(std::uint32_t columns, std::uint32_t shown) {
  WideLines lines{"", "WIDE    ", "WIDE.CBL       "};
  for (std::uint32_t c = 1; c <= columns; ++c) {
    char text[16];
    std::snprintf(text, sizeof text, ",PGM%05u", c);
    lines.heading += text;
    if (c > shown) continue;
    const std::uint32_t count = c % 12 + 1;
    lines.matrix += ',';
    lines.matrix += count <= 9 ? static_cast<char>('0' + count) : '*';
    std::snprintf(text, sizeof text, ",%05u", c);
    lines.tag_jump += text;
  }
  return lines;
}

TEST(WriteXrfFile, FourHundredColumnsCutHeadingAndTagJumpOnly) {
  const Written written = write_tables(*wide_table(400), true);
  EXPECT_TRUE(written.good);
  const WideLines lines = expected_wide_lines(400, 400);
  ASSERT_EQ(808u, lines.matrix.size());
  EXPECT_EQ(
      crlf_lines({"AA.XRF,20260112,001,400",
                  lines.heading.substr(0, XRF_RECORD_LENGTH), lines.matrix,
                  lines.tag_jump.substr(0, XRF_RECORD_LENGTH)}),
      written.bytes);
  // Column 381 keeps its comma and four digits.
  EXPECT_EQ(",0038\r\n", written.bytes.substr(written.bytes.size() - 7));
}

// Past 500 columns a row has no room; the record must not be written past
// its end, which the guard bytes after it show.
TEST(BuildMatrixRow, MoreThanFiveHundredColumnsKeepsFirstFiveHundred) {
  const auto tables = wide_table(1203);
  const WideLines lines = expected_wide_lines(1203, 500);
  constexpr std::size_t GUARD = 64;
  std::vector<char> buffer(XRF_RECORD_LENGTH + GUARD, '#');
  const std::span<char> record(buffer.data(), XRF_RECORD_LENGTH);
  const ProgramEntry& program = tables->programs.entries[1];

  build_matrix_row(record, program, tables->names);
  EXPECT_EQ(lines.matrix, trimmed(record));
  build_tag_jump_line(record, program, tables->names);
  EXPECT_EQ(lines.tag_jump.substr(0, XRF_RECORD_LENGTH), trimmed(record));
  build_heading_line(record, tables->names, *std::make_unique<Console>());
  EXPECT_EQ(lines.heading.substr(0, XRF_RECORD_LENGTH), trimmed(record));
  XrfOutput names_only("", "AA.XRF");
  build_summary_line(record, names_only.request(false), tables->programs,
                     tables->names);
  EXPECT_EQ("AA.XRF,20260112,001,203", trimmed(record));
  EXPECT_EQ(std::string(GUARD, '#'),
            std::string(buffer.begin() + XRF_RECORD_LENGTH, buffer.end()));
}

// Short names leave room in the heading for more than 500 of them; it
// still names only the columns that the rows show.
TEST(BuildHeadingLine, NamesNoMoreColumnsThanRowsShow) {
  auto tables = std::make_unique<Tables>();
  tables->add_program("WIDE.CBL");
  std::string expected;
  for (std::uint32_t c = 1; c <= 600; ++c) {
    const std::string name{static_cast<char>('A' + (c - 1) / 26),
                           static_cast<char>('A' + (c - 1) % 26)};
    tables->add_call(name, c, 1, c);
    if (c <= MATRIX_COLUMN_LIMIT) expected += "," + name;
  }
  std::array<char, XRF_RECORD_LENGTH> record;
  build_heading_line(record, tables->names, *std::make_unique<Console>());
  EXPECT_EQ(expected, trimmed(record));
}

TEST(WriteXrfFile, CreateFailureShowsNotOpenLine) {
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "DIR.XRF").c_str(), 0755));
  struct Case {
    std::string path;
    std::string_view shown;
  };
  const Case cases[] = {
      {scratch / "MISSING/AA.XRF",
       ">>>>> Output File(AA.XRF) is not OPEN (9D)-\r\n"},
      {scratch / "DIR.XRF", ">>>>> Output File(AA.XRF) is not OPEN (9F)-\r\n"},
  };
  const auto tables = worked_example();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto output = std::make_unique<XrfOutput>(c.path, "AA.XRF");
    CapturedConsole console;
    EXPECT_FALSE(output->write(*tables, true, console.console));
    EXPECT_EQ(c.shown, console.shown());
    EXPECT_EQ(OpenMode::closed, output->file.mode);
  }
  EXPECT_FALSE(file_exists(scratch / "MISSING"));
  struct stat info {};
  ASSERT_EQ(0, ::stat((scratch / "DIR.XRF").c_str(), &info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// The write runs in a child whose files may not grow past 100 bytes,
// prepared as the tool prepares itself, so that the write fails instead of
// killing it.
TEST(WriteXrfFile, WriteFailureShowsNotWrittenAndKeepsTheOldFile) {
  ScratchDirectory scratch;
  const std::string path = scratch / "OUT.XRF";
  testing::write_file(path, "OLD\r\n");
  const auto tables = wide_table(400);
  int pipe_ends[2];
  ASSERT_EQ(0, ::pipe(pipe_ends));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_ends[0]);
    prepare_process();
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto output = std::make_unique<XrfOutput>(path, "AA.XRF");
    CapturedConsole console;
    const bool good = output->write(*tables, true, console.console);
    const std::string shown = console.shown();
    const ssize_t put = ::write(pipe_ends[1], shown.data(), shown.size());
    ::_exit(put == static_cast<ssize_t>(shown.size()) && !good ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string shown;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "write_xrf_file reported success, or the child died";
  EXPECT_EQ(">>>>> Output File(AA.XRF) is not WRITTEN (9W)-\r\n", shown);
  EXPECT_EQ("OLD\r\n", read_file(path));
  EXPECT_EQ(std::vector<std::string>{"OUT.XRF"},
            testing::directory_entries(scratch.path()));
}

}  // namespace
}  // namespace tabulon
