#include "scan/source_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "enumerate/target_files.h"
#include "scan/call_scanner.h"
#include "tables/name_table.h"
#include "tests/test_support.h"
#include "textio/fixed_text.h"

namespace tabulon {
namespace {

using testing::crlf_lines;
using testing::fixed_format_line;
using testing::ScratchDirectory;
using testing::write_file;

// More calls than any fixture here has lines: a reader that never sets
// at_end fails the test instead of hanging it.
constexpr int READ_LIMIT = 1000;

// One source file opened for input the way the driver opens it, with a
// reader on it and a console whose output the test reads.
class SourceFile {
 public:
  explicit SourceFile(std::string_view bytes) {
    const std::string path = directory / "SOURCE.CBL";
    write_file(path, bytes);
    move_text(name_field, path);
    bind_text_file(*text_file, name_field, record_buffer);
    open_text_input(*text_file);
    EXPECT_EQ(STATUS_OK, text_file->status) << path;
    reader.source = text_file.get();
    testing::show_into(console, shown);
  }
  ~SourceFile() {
    if (text_file->mode != OpenMode::closed) close_text_file(*text_file);
  }

  TextFile& file() { return *text_file; }
  std::string record() const {
    return std::string(record_buffer.data(), record_buffer.size());
  }

  SourceReader reader;
  Console console;
  std::string shown;

 private:
  ScratchDirectory directory;
  std::array<char, FILE_NAME_LIMIT> name_field = blank_field<FILE_NAME_LIMIT>();
  std::array<char, SOURCE_LINE_LENGTH> record_buffer =
      blank_field<SOURCE_LINE_LENGTH>();
  std::unique_ptr<TextFile> text_file = std::make_unique<TextFile>();
};

struct Delivered {
  std::uint32_t line_number = 0;
  std::string record;  // padded to 80 by the test before comparing
  bool operator==(const Delivered&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Delivered& line) {
  return out << line.line_number << ":[" << line.record << "]";
}

// A record as the reader delivers it: the text padded to 80 columns.
std::string record_of(std::string_view text) {
  return testing::padded(text, SOURCE_LINE_LENGTH);
}

// Every line the reader delivers, from the first read to at_end.
std::vector<Delivered> read_all(SourceFile& source) {
  std::vector<Delivered> lines;
  for (int calls = 0; calls < READ_LIMIT; ++calls) {
    read_next_source_line(source.reader, source.console);
    if (source.reader.at_end) return lines;
    lines.emplace_back();
    lines.back().line_number = source.reader.line_number;
    lines.back().record = source.record();
  }
  ADD_FAILURE() << "the reader never reported the end of the file";
  return lines;
}

TEST(ReadNextSourceLine, SkipsCommentsAndCountsEveryRecord) {
  const std::string hundred = [] {
    std::string line;
    for (int i = 0; i < 100; ++i) line += static_cast<char>('A' + i % 26);
    line[86] = ' ';  // the 87th character is column 7 of the second record
    return line;
  }();
  std::string hundred_comment = hundred;
  hundred_comment[86] = '*';

  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Delivered> delivered;
    std::uint32_t line_number_at_end;
  };
  const Case cases[] = {
      {"empty file", "", {}, 1},
      {"three comment lines",
       crlf_lines({fixed_format_line("ONE", '*'), fixed_format_line("TWO", '*'),
                   fixed_format_line("THREE", '*')}),
       {},
       4},
      {"asterisk in column 7",
       crlf_lines({fixed_format_line(" SAMPLE COMMENT", '*'),
                   fixed_format_line("CALL 'X'", '*'),
                   fixed_format_line("KEPT")}),
       {{3, record_of(fixed_format_line("KEPT"))}},
       4},
      {"asterisk in column 8",
       crlf_lines({fixed_format_line("* NOT A COMMENT")}),
       {{1, record_of(fixed_format_line("* NOT A COMMENT"))}},
       2},
      {"other indicators",
       crlf_lines({fixed_format_line("PAGE", '/'),
                   fixed_format_line("DEBUG", 'D'),
                   fixed_format_line("CONT", '-')}),
       {{1, record_of(fixed_format_line("PAGE", '/'))},
        {2, record_of(fixed_format_line("DEBUG", 'D'))},
        {3, record_of(fixed_format_line("CONT", '-'))}},
       4},
      {"short and empty lines",
       crlf_lines({"ABC", "", "      "}),
       {{1, record_of("ABC")}, {2, record_of("")}, {3, record_of("")}},
       4},
      {"two comment lines first",
       crlf_lines({fixed_format_line("A", '*'), fixed_format_line("B", '*'),
                   fixed_format_line("FIRST"), fixed_format_line("C", '*'),
                   fixed_format_line("SECOND")}),
       {{3, record_of(fixed_format_line("FIRST"))},
        {5, record_of(fixed_format_line("SECOND"))}},
       6},
      {"file ends in a comment block without a line end",
       crlf_lines({fixed_format_line("ONLY")}) + fixed_format_line("LAST", '*'),
       {{1, record_of(fixed_format_line("ONLY"))}},
       3},
      {"100 characters, the second record delivered",
       crlf_lines({hundred, fixed_format_line("NEXT")}),
       {{1, hundred.substr(0, 80)},
        {2, record_of(hundred.substr(80))},
        {3, record_of(fixed_format_line("NEXT"))}},
       4},
      {"100 characters, the second record a comment",
       crlf_lines({hundred_comment, fixed_format_line("NEXT")}),
       {{1, hundred_comment.substr(0, 80)},
        {3, record_of(fixed_format_line("NEXT"))}},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceFile source(c.bytes);
    EXPECT_EQ(c.delivered, read_all(source));
    EXPECT_EQ(c.line_number_at_end, source.reader.line_number);
    EXPECT_EQ("", source.shown);
  }
}

TEST(ReadNextSourceLine, ReadsNothingWhileAtEndIsSet) {
  SourceFile source(
      crlf_lines({fixed_format_line("ONE"), fixed_format_line("TWO")}));
  source.reader.at_end = true;
  read_next_source_line(source.reader, source.console);
  EXPECT_TRUE(source.reader.at_end);
  EXPECT_EQ(0u, source.reader.line_number);

  // The flag set after end of file keeps the count where the end left it.
  source.reader.at_end = false;
  EXPECT_EQ(2u, read_all(source).size());
  EXPECT_EQ(3u, source.reader.line_number);
  read_next_source_line(source.reader, source.console);
  EXPECT_EQ(3u, source.reader.line_number);
}

// Swaps a directory in under the open source file, so that the next read
// from the system fails (EISDIR) while the TextFile still owns a
// descriptor that its close can release.
void make_reads_fail(TextFile& file, const std::string& directory) {
  const int refusing = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(refusing, 0);
  ASSERT_EQ(file.descriptor, ::dup2(refusing, file.descriptor));
  ::close(refusing);
}

TEST(ReadNextSourceLine, ReadErrorEndsTheFileWithItsLine) {
  ScratchDirectory elsewhere;
  SourceFile source(crlf_lines({fixed_format_line("NEVER SEEN")}));
  make_reads_fail(source.file(), elsewhere.path());

  read_next_source_line(source.reader, source.console);
  EXPECT_TRUE(source.reader.at_end);
  EXPECT_EQ(1u, source.reader.line_number);
  EXPECT_EQ(">>>>> Read Error (9R)-\r\n", source.shown);

  // The failing read is not tried again: nothing more is read or shown.
  read_next_source_line(source.reader, source.console);
  EXPECT_EQ(1u, source.reader.line_number);
  EXPECT_EQ(">>>>> Read Error (9R)-\r\n", source.shown);
}

TEST(ReadNextSourceLine, ReadErrorEndsTheScanAsEndOfFileWould) {
  // The first read takes the whole byte buffer in; the error comes when the
  // scan needs the bytes after it, so the calls before it are recorded.
  std::vector<std::string> lines{fixed_format_line("TAKEN BEFORE THE SCAN"),
                                 fixed_format_line("PROCEDURE DIVISION."),
                                 fixed_format_line("CALL 'SUBA'.")};
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  while (size <= 2 * BYTE_BUFFER_SIZE) {
    lines.push_back(fixed_format_line("FILLER", '*'));
    size += lines.back().size() + 2;
  }
  lines.push_back(fixed_format_line("CALL 'SUBB'."));
  ScratchDirectory elsewhere;
  SourceFile source(crlf_lines(lines));
  read_text_record(source.file());
  ASSERT_EQ(STATUS_OK, source.file().status);
  make_reads_fail(source.file(), elsewhere.path());

  auto programs = std::make_unique<ProgramTable>();
  auto names = std::make_unique<NameTable>();
  reset_tables(*programs, *names);
  std::array<char, FOUND_NAME_LENGTH> found = blank_field<FOUND_NAME_LENGTH>();
  move_text(found, std::string_view("SOURCE.CBL"));
  add_program(*programs, found);
  scan_source_file(source.reader, *programs, *names, source.console);

  EXPECT_TRUE(source.reader.at_end);
  EXPECT_EQ(">>>>> Read Error (9R)-\r\n", source.shown);
  ASSERT_EQ(1u, names->name_count);
  EXPECT_EQ("SUBA    ",
            std::string(names->entries[1].name.data(), CALLED_NAME_LENGTH));
  EXPECT_EQ(2u, names->entries[1].first_line);
  EXPECT_EQ(1u, programs->entries[1].first_entry);
  EXPECT_EQ(1u, programs->entries[1].last_entry);
}

}  // namespace
}  // namespace tabulon
