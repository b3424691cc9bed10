/*
 * Exercises the line-sequential reader and writer on real files, comparing what arrives with
 * hand-written tables, with a second reader (reference_records) and with text built alongside the
 * input. BoundFile keeps a TextFile together with the strings it is bound to, and read_bytes and
 * read_all take given bytes through a file, an open, the reads and a close, checking the status on
 * the way. The status tests make calls in a wrong order or on names that must be refused, and look
 * at the status and the mode left behind. Conditions that would change the test process itself,
 * such as lost privileges or a file size limit, are set up in a forked child that answers through
 * its exit status. A record just written may still sit in the byte buffer, so written text is
 * compared after close_text_file.
 */
#include "textio/text_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/reference_line_reader.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing::read_file;
using testing::reference_records;
using testing::ScratchDirectory;
using testing::write_file;

std::string status_text(FileStatus status) {
  // The two characters have no NUL after them, so the length must be passed along with the
  // pointer.
  return std::string(status.code.data(), status.code.size());
}

// Cuts as well as pads: a text longer than `width` loses its tail, so the result has exactly
// `width` characters. padded("ABC", 2) is "AB".
std::string padded(std::string_view text, std::size_t width) {
  std::string record(text);
  record.resize(width, ' ');
  return record;
}

// A TextFile with its own name field and record buffer. The field holds
// `name` padded with spaces to `name_width` (the name's own length when
// that is wider).
class BoundFile {
 public:
  // With the default name_width of 0 the field is just as long as the name, so the name ends at
  // the end of the field with no space after it. A larger name_width gives a field with trailing
  // spaces. The record starts as '#' characters, so a read that leaves it untouched shows up in a
  // comparison with spaces.
  explicit BoundFile(std::string_view name,
                     std::size_t record_width = SOURCE_LINE_LENGTH,
                     std::size_t name_width = 0)
      : name_text(
            padded(name, name_width > name.size() ? name_width : name.size())),
        record_buffer(record_width, '#'),
        text_file(std::make_unique<TextFile>()) {
    // The TextFile keeps spans into name_text and record_buffer, so neither string may be
    // reassigned, resized or moved after this call. That is why the binding comes in the
    // constructor body, once both strings have their final size.
    bind_text_file(*text_file, name_text, record_buffer);
  }
  // A copy's TextFile would still have spans into the first object's strings. Declaring the copy
  // operations deleted also keeps the compiler from supplying moves.
  BoundFile(const BoundFile&) = delete;
  BoundFile& operator=(const BoundFile&) = delete;

  TextFile& file() { return *text_file; }
  std::string status() const { return status_text(text_file->status); }
  OpenMode mode() const { return text_file->mode; }
  const std::string& record() const { return record_buffer; }
  // Copies into the bound buffer, which must not move.
  void set_record(std::string_view text) {
    // The text is brought to the buffer's exact size first, so the copy below overwrites the whole
    // old record and cannot run past its end.
    const std::string record = padded(text, record_buffer.size());
    std::copy(record.begin(), record.end(), record_buffer.begin());
  }

 private:
  // Members are destroyed in reverse order, so text_file goes before the two strings that its
  // spans refer to.
  std::string name_text;
  std::string record_buffer;
  std::unique_ptr<TextFile> text_file;
};

// Reads the whole file through read_text_record: every record with "00",
// then checks that the end says "10" with a record of spaces, twice.
std::vector<std::string> read_all(const std::string& path,
                                  std::size_t width = SOURCE_LINE_LENGTH) {
  BoundFile bound(path, width);
  open_text_input(bound.file());
  EXPECT_EQ("00", bound.status());
  std::vector<std::string> records;
  // If a reader delivers 1 << 20 (1,048,576) records without an end, the loop stops with the
  // status still "00", and the check for "10" below fails instead of the test hanging.
  const std::size_t read_limit = 1 << 20;  // a reader that never ends
  while (records.size() < read_limit) {
    read_text_record(bound.file());
    // Leaves the loop on any status but "00", a read error included; the check after the loop then
    // tells a proper end from a failure.
    if (bound.status() != "00") break;
    records.push_back(bound.record());
  }
  EXPECT_EQ("10", bound.status()) << "after " << records.size() << " records";
  EXPECT_EQ(std::string(width, ' '), bound.record());
  for (int again = 0; again < 2; ++again) {
    // Puts a visible character back into the record, so that the spaces expected below must come
    // from this read and not from the one before.
    bound.set_record("#");
    read_text_record(bound.file());
    EXPECT_EQ("10", bound.status());
    EXPECT_EQ(std::string(width, ' '), bound.record());
  }
  close_text_file(bound.file());
  EXPECT_EQ("00", bound.status());
  return records;
}

std::vector<std::string> read_bytes(std::string_view bytes,
                                    std::size_t width = SOURCE_LINE_LENGTH) {
  ScratchDirectory scratch;
  const std::string path = scratch / "IN.CBL";
  write_file(path, bytes);
  return read_all(path, width);
}

std::vector<std::string> padded_all(const std::vector<std::string>& texts,
                                    std::size_t width = SOURCE_LINE_LENGTH) {
  std::vector<std::string> records;
  for (const std::string& text : texts) records.push_back(padded(text, width));
  return records;
}

// A80 fills a source record exactly. B72 ends on a tab stop, since 72 is 9 * 8, so a TAB right
// after it reaches column 80, the end of the record.
const std::string A80(80, 'A');
const std::string B72(72, 'B');

// The bytes are a std::string because many cases hold NUL bytes; those are written with the s
// suffix, which keeps the text after an embedded NUL.
struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> records;  // before their padding to 80
};

// Runs each case through the reader and through the reference reader against the same expected
// records, so a mistake in the table itself shows as a disagreement with both. Cases that can
// stand among other lines are then read a second time that way.
void check_line_cases(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> expected = padded_all(c.records);
    EXPECT_EQ(expected, read_bytes(c.bytes));
    EXPECT_EQ(expected, reference_records(c.bytes, SOURCE_LINE_LENGTH))
        << "the reference reader disagrees";
    // The same lines after a first line and before more: a reader may
    // take a line differently when the bytes of a whole record are already
    // at hand.
    if (c.bytes.empty() || c.bytes.back() != '\n' ||
        c.bytes.find('\x1a') != std::string::npos) {
      // Without a final LF the lines added below would join the case's last line, and a Ctrl-Z
      // could hide them. The search finds an escaped Ctrl-Z too, so such a case is also read only
      // by itself.
      continue;
    }
    std::string bytes = "LEAD\r\n" + c.bytes;
    std::vector<std::string> records = {padded("LEAD", SOURCE_LINE_LENGTH)};
    records.insert(records.end(), expected.begin(), expected.end());
    // Four lines of 82 bytes put 328 bytes after the case, so several whole records are at hand
    // when its last line is read.
    for (int n = 0; n < 4; ++n) {
      bytes += A80 + "\r\n";
      records.push_back(A80);
    }
    EXPECT_EQ(records, read_bytes(bytes)) << "amid other lines";
  }
}

TEST(ReadTextRecord, TabFillsToNextStop) {
  // In "XY\tZ" the TAB stands in column 2 counted from 0 and fills up to next_tab_stop(2) = 8, so
  // Z lands in the ninth character. A TAB at 8 goes on to 16, never standing still. When the fill
  // itself reaches the record's end, the line end that follows is not taken with it: 72
  // characters, a TAB and CR LF make a full record and then an empty one, whereas 80 ordinary
  // characters and CR LF make one record.
  check_line_cases({
      {"X Y TAB Z: Z in column 9", "XY\tZ\r\n", {"XY      Z"}},
      {"TAB first", "\tA\n", {"        A"}},
      {"TAB at a stop stores eight", "ABCDEFGH\tI\n", {"ABCDEFGH        I"}},
      {"TAB one before a stop", "ABCDEFG\tI\n", {"ABCDEFG I"}},
      {"two TABs", "\t\tX\n", {"                X"}},
      {"TAB in column 73 then CR LF",
       B72 + "\t\r\nNEXT\r\n",
       {B72 + "        ", "", "NEXT"}},
      {"TAB in column 80 then LF",
       std::string(79, 'C') + "\t\n",
       {std::string(79, 'C') + " ", ""}},
      {"TAB in column 73 then text", B72 + "\tZ\n", {B72, "Z"}},
  });
}

TEST(ReadTextRecord, LineEndsAndCarriageReturns) {
  // A record comes into being through a stored byte or an LF. So "AB\r" at the end of the file
  // gives "AB", and "\n" gives an empty record, but "\r\r" gives none: both CRs are dropped and
  // nothing is left to deliver.
  check_line_cases({
      {"LF", "A\nB\n", {"A", "B"}},
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"CR inside a line is lost", "X\rY\r\n", {"XY"}},
      {"CRs before LF", "AB\r\r\r\n", {"AB"}},
      {"CR at the start", "\rAB\n", {"AB"}},
      {"empty line", "\n", {""}},
      {"empty CR LF lines", "\r\n\r\nX\r\n", {"", "", "X"}},
      {"last line without line end", "AB\r\nCD", {"AB", "CD"}},
      {"last line ending in a lone CR", "AB\r", {"AB"}},
      {"nothing but CRs", "\r\r", {}},
      {"empty file", "", {}},
      {"inner spaces kept", " A  B \n", {" A  B"}},
  });
}

TEST(ReadTextRecord, NulEscapesTheNextByte) {
  // A NUL with nothing after it stores nothing and starts no record: "AB\n\0" gives just "AB", and
  // a file of one NUL gives none. The Ctrl-Z literal is put together from two pieces because
  // "\x1aB" would be read as a single hex escape, B being a hex digit.
  check_line_cases({
      {"NUL TAB stores a TAB", "\0\tX\n"s, {"\tX"}},
      {"NUL LF stores LF", "A\0\nB\n"s, {"A\nB"}},
      {"NUL CR stores CR", "\0\r\n"s, {"\r"}},
      {"NUL NUL stores NUL", "\0\0\n"s, {"\0"s}},
      {"NUL Ctrl-Z stores Ctrl-Z", "\0\x1a"s + "B\nC\n", {"\x1a"s + "B", "C"}},
      {"NUL before a plain byte", "\0AB\n"s, {"AB"}},
      {"NUL last after text", "AB\0"s, {"AB"}},
      {"NUL last after a line", "AB\n\0"s, {"AB"}},
      {"NUL alone", "\0"s, {}},
  });
}

TEST(ReadTextRecord, CtrlZEndsTheData) {
  // Text already collected when Ctrl-Z comes is delivered as a last record, so "AB\x1aCD" gives
  // "AB". With nothing collected no record follows, also after exactly 80 characters. The literals
  // are split after \x1a because C would otherwise extend the hex escape.
  check_line_cases({
      {"Ctrl-Z mid-line",
       "AB\x1a"
       "CD\nEF\n",
       {"AB"}},
      {"Ctrl-Z at a line start",
       "AB\n\x1a"
       "CD\n",
       {"AB"}},
      {"Ctrl-Z first", "\x1a\nAB\n", {}},
      {"Ctrl-Z after a full record", A80 + "\x1a\n", {A80}},
  });
}

TEST(ReadTextRecord, OtherControlBytesAreData) {
  // Where char is signed, \x80 and \xff are negative, and a comparison of plain chars with 0x20
  // would take them for control bytes. The case keeps them as data beside real control bytes.
  check_line_cases({
      {"control and high bytes",
       "A\x01\x1b\x1f\x7f\x80\xff B\n",
       {"A\x01\x1b\x1f\x7f\x80\xff B"}},
      {"form feed and vertical tab", "\f\vX\n", {"\f\vX"}},
  });
}

TEST(ReadTextRecord, LongLinesSplitAtTheRecordWidth) {
  // A record filled by 80 characters takes a directly following LF or CR LF, so no empty record
  // appears. Any other sequence is left to the next record: in 80, CR, CR, LF the second CR breaks
  // the pair, the CRs are dropped and the LF ends an empty record. The 300 characters split as 80
  // + 80 + 80 + 60.
  check_line_cases({
      {"80 and CR LF", A80 + "\r\nX\r\n", {A80, "X"}},
      {"80 and LF", A80 + "\nX\n", {A80, "X"}},
      {"80 at the end of the file", A80, {A80}},
      {"80 and a lone CR at the end", A80 + "\r", {A80}},
      {"81 characters", A80 + "Z\r\nX\r\n", {A80, "Z", "X"}},
      {"160 characters", A80 + A80 + "\r\n", {A80, A80}},
      {"300 characters",
       std::string(300, 'P') + "\r\nX\r\n",
       {std::string(80, 'P'), std::string(80, 'P'), std::string(80, 'P'),
        std::string(60, 'P'), "X"}},
      {"80, CR, then not LF", A80 + "\rAB\r\n", {A80, "AB"}},
      {"80, CR, CR, LF", A80 + "\r\r\n", {A80, ""}},
      {"80 with an escaped byte",
       std::string(79, 'A') + "\0\t\n"s + "X\n",
       {std::string(79, 'A') + "\t", "X"}},
      {"80 ending in a control byte",
       std::string(79, 'A') + "\x01\r\nX\n",
       {std::string(79, 'A') + "\x01", "X"}},
  });
}

// Lines of the given total length that end in LF, as filler before the
// bytes that a case places at a chosen offset.
std::string filler_lines(std::size_t length,
                         std::vector<std::string>& records) {
  // Appends one record to `records` for each line made, so the caller's expected list stays in
  // step with the bytes returned.
  std::string bytes;
  while (bytes.size() < length) {
    const std::size_t left = length - bytes.size();
    // Lands on `length` exactly while keeping each line at 80 characters or fewer, so that a line
    // is one record. With more than 121 bytes left a line takes 61, which leaves at least 61. With
    // 100 left it takes 50 and an LF, leaving 49, and the last line is then 48 and an LF. With 1
    // left the line is a bare LF.
    const std::size_t line = left > 121 ? 60 : left > 81 ? left / 2 : left - 1;
    const std::string text(line, static_cast<char>('a' + records.size() % 26));
    bytes += text + "\n";
    records.push_back(padded(text, SOURCE_LINE_LENGTH));
  }
  return bytes;
}

// The first refill is met at file offset BYTE_BUFFER_SIZE, so each case is placed to make a rule
// that looks at two neighbouring bytes straddle that offset.
TEST(ReadTextRecord, LinesAcrossARefillOfTheByteBuffer) {
  const std::size_t edge = BYTE_BUFFER_SIZE;
  struct Case {
    const char* what;
    std::size_t start;  // file offset of `bytes`
    std::string bytes;
    std::vector<std::string> records;
    bool then_plain_lines = true;  // after a line end, plain lines follow
  };
  // With a start of edge - 81, the 80 letters occupy edge - 81 to edge - 2, the CR is the last
  // byte of the first buffer and the LF comes with the next read. With edge - 3, "AB" is followed
  // by the special byte at edge - 1, and the byte it acts on is the first after the refill. The
  // cases with `false` depend on the file ending there, or on Ctrl-Z hiding what follows.
  const Case cases[] = {
      {"a line across the edge",
       edge - 40,
       A80 + "\r\nNEXT\r\n",
       {A80, "NEXT"}},
      {"81 characters across the edge",
       edge - 40,
       A80 + "Z\nNEXT\n",
       {A80, "Z", "NEXT"}},
      {"CR at the last byte, LF at the first, after 80",
       edge - 81,
       A80 + "\r\nNEXT\r\n",
       {A80, "NEXT"}},
      {"LF at the first byte after 80",
       edge - 80,
       A80 + "\nNEXT\n",
       {A80, "NEXT"}},
      {"CR at the last byte then not LF, after 80",
       edge - 81,
       A80 + "\rXY\n",
       {A80, "XY"}},
      {"CR LF across the edge", edge - 3, "AB\r\nCD\n", {"AB", "CD"}},
      {"NUL at the last byte escapes the first",
       edge - 3,
       "AB\0\tC\n"s,
       {"AB\tC"}},
      {"TAB at the last byte", edge - 3, "AB\tC\n", {"AB      C"}},
      {"NUL as the last byte of a file that fills the buffer",
       edge - 3,
       "AB\0"s,
       {"AB"},
       false},
      {"Ctrl-Z at the first byte",
       edge - 3,
       "AB\x1a"
       "CD\n",
       {"AB"},
       false},
      {"the file ends at the edge", edge - 3, "AB\n", {"AB"}, false},
      {"the file ends at the edge without a line end",
       edge - 3,
       "ABC",
       {"ABC"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> expected;
    std::string bytes = filler_lines(c.start, expected);
    ASSERT_EQ(c.start, bytes.size());
    bytes += c.bytes;
    for (const std::string& record : padded_all(c.records)) {
      expected.push_back(record);
    }
    // Lines that the reader takes after the edge: what it learnt of the
    // bytes before a refill must not carry over to those after it.
    for (std::size_t n = 0; c.then_plain_lines && n < 300; ++n) {
      // 13 and 81 have no common factor, so any 81 lines in a row have each length from 0 to 80
      // once, and 300 lines go through that three times and more. None is longer than 80, so each
      // makes one record.
      const std::string text(n * 13 % 81, static_cast<char>('A' + n % 26));
      bytes += text + "\r\n";
      expected.push_back(padded(text, SOURCE_LINE_LENGTH));
    }
    EXPECT_EQ(expected, reference_records(bytes, SOURCE_LINE_LENGTH))
        << "the reference reader disagrees";
    const std::vector<std::string> records = read_bytes(bytes);
    // The loop below indexes both lists with one counter, so the sizes must agree before it
    // starts. Comparing record by record stops at the first difference and names it, rather than
    // printing thousands of records.
    ASSERT_EQ(expected.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(expected[i], records[i]) << "record " << i + 1;
    }
  }
}

// Pseudo-random line text rich in the bytes that the rules treat apart,
// with long runs that cross record widths and buffer refills. With
// `only_tabs`, TAB is the one control byte apart from the line ends.
std::string random_text(std::mt19937& random, std::size_t size,
                        bool bare_ctrl_z, bool only_tabs = false) {
  // The result has at least `size` bytes and usually somewhat more, because the last piece is
  // appended whole; a run of 300 can overshoot by up to 299. What each byte sequence should mean
  // is left to the reference reader.
  const std::string plain = "ABCXYZ019 -.'\"*\x7f\x80\xfe\xff";
  const char controls[] = {0x01, 0x08, 0x0b, 0x0c, 0x1b, 0x1f};
  std::string bytes;
  // Gives a number from 0 to n - 1, so n must not be 0. The draws come from the caller's seeded
  // generator alone, which makes a failing case repeatable by its seed.
  auto pick = [&](std::size_t n) {
    return static_cast<std::size_t>(random() % static_cast<unsigned>(n));
  };
  while (bytes.size() < size) {
    std::size_t kind = pick(16);
    // Lone CRs, NUL pairs and the other control bytes are turned into TABs, which raises the TABs
    // from one kind in sixteen to four and leaves CR only in front of an LF.
    if (only_tabs && (kind == 3 || kind == 5 || kind == 6)) kind = 4;
    switch (kind) {
      case 0:
      case 1:
        bytes += "\r\n";
        break;
      case 2:
        bytes += '\n';
        break;
      case 3:
        bytes += '\r';
        break;
      case 4:
        bytes += '\t';
        break;
      case 5:
        bytes += '\0';
        // The byte after NUL may be anything, LF, Ctrl-Z or another NUL among them. It is appended
        // together with its NUL, so a Ctrl-Z from here is always escaped and does not end the data
        // early.
        bytes += static_cast<char>(pick(256));
        break;
      case 6:
        bytes += controls[pick(sizeof controls)];
        break;
      case 7: {  // a run around the record width
        const std::size_t lengths[] = {78, 79, 80, 81, 159, 160, 161, 300};
        // The lengths lie on and next to one and two record widths of 80, where a line end is
        // either taken with a full record or left for the next one.
        bytes += std::string(lengths[pick(8)], plain[pick(plain.size())]);
        break;
      }
      case 8:
        bytes += std::string(pick(20), ' ');
        break;
      default: {
        const std::size_t length = pick(70);
        for (std::size_t i = 0; i < length; ++i) {
          bytes += plain[pick(plain.size())];
        }
        break;
      }
    }
  }
  if (bare_ctrl_z) {
    // Places the Ctrl-Z in about the last quarter of the text, so that most of it is still read
    // before the data ends. If it falls right after an unpaired NUL it is plain data, which the
    // reference reader judges as well. The text needs at least 4 bytes, or pick would divide by 0.
    bytes.insert(bytes.size() - pick(bytes.size() / 4), 1, '\x1a');
  }
  return bytes;
}

TEST(ReadTextRecord, LargeFilesMatchTheReferenceReader) {
  struct Case {
    std::uint32_t seed;
    std::size_t size;
    std::size_t width;
    bool bare_ctrl_z;
    bool only_tabs = false;
  };
  // The width 13 is not a multiple of TAB_STOP_WIDTH: a TAB in column 8 to 12, counted from 0,
  // aims at 16, beyond the record's end. It also splits most longer lines into many records. The
  // sizes are minimums, as random_text may run past them.
  const Case cases[] = {
      {1, 3 * BYTE_BUFFER_SIZE + 17, SOURCE_LINE_LENGTH, false},
      {2, 5 * BYTE_BUFFER_SIZE, SOURCE_LINE_LENGTH, false},
      {3, 2 * BYTE_BUFFER_SIZE + 1, SOURCE_LINE_LENGTH, true},
      {4, BYTE_BUFFER_SIZE - 1, SOURCE_LINE_LENGTH, false},
      {5, 3 * BYTE_BUFFER_SIZE, 13, false},
      {6, 2 * BYTE_BUFFER_SIZE, 13, true},
      {7, 4 * BYTE_BUFFER_SIZE, SOURCE_LINE_LENGTH, false, true},
      {8, 2 * BYTE_BUFFER_SIZE, 13, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "seed " << c.seed << ", width " << c.width);
    std::mt19937 random(c.seed);
    const std::string bytes =
        random_text(random, c.size, c.bare_ctrl_z, c.only_tabs);
    const std::vector<std::string> expected = reference_records(bytes, c.width);
    const std::vector<std::string> records = read_bytes(bytes, c.width);
    ASSERT_EQ(expected.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(expected[i], records[i]) << "record " << i + 1;
    }
  }
}

TEST(ReadTextRecord, PlainLinesOfEveryLengthAcrossRefills) {
  // Thousands of ordinary lines, each of a different length from 0 to 90,
  // so that every line length meets every alignment of the byte buffer.
  std::string bytes;
  std::vector<std::string> expected;
  for (std::size_t n = 0; bytes.size() < 4 * BYTE_BUFFER_SIZE; ++n) {
    std::string text(n * 7 % 91, static_cast<char>('A' + n % 26));
    // Lines n and n + 26 have the same length and letter, since 26 * 7 is 2 * 91. The digit n % 10
    // tells them apart, so a record that is lost or repeated is noticed.
    if (!text.empty()) text[0] = static_cast<char>('0' + n % 10);
    bytes += text + (n % 3 == 0 ? "\n" : "\r\n");
    expected.push_back(padded(text.substr(0, 80), SOURCE_LINE_LENGTH));
    // At n = 12 the text has 84 characters and makes two records, of 80 and 4. A line of exactly
    // 80 would have no second record, hence the comparison with > and not >=.
    if (text.size() > 80) {
      expected.push_back(padded(text.substr(80), SOURCE_LINE_LENGTH));
    }
  }
  const std::vector<std::string> records = read_bytes(bytes);
  ASSERT_EQ(expected.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(expected[i], records[i]) << "record " << i + 1;
  }
}

TEST(ReadTextRecord, FailedSystemReadLeavesNineAndSpaces) {
  // A regular file of this process's memory, whose first page is unmapped:
  // the open succeeds and the read fails.
  BoundFile in("/proc/self/mem");
  open_text_input(in.file());
  if (in.status() != "00") GTEST_SKIP() << "/proc/self/mem: " << in.status();
  // Stale text in the record shows that the failing read itself blanks it.
  in.set_record("STALE");
  read_text_record(in.file());
  EXPECT_EQ(status_text(STATUS_READ_ERROR), in.status());
  EXPECT_EQ(std::string(80, ' '), in.record());
  // The failed read leaves the file open, so the close still has a descriptor to release and
  // reports "00".
  close_text_file(in.file());
  EXPECT_EQ("00", in.status());
}

TEST(WriteTextRecord, WritesTheTextUpToItsLastNonSpace) {
  struct Case {
    const char* what;
    std::string record;  // padded to 2300
    std::string line;
  };
  // The last byte other than a space decides where the line ends, so a trailing form feed is
  // written with its NUL while trailing spaces vanish. A record of spaces becomes a bare CR LF.
  // Literals such as "A\x01" "B\x1f" are split so that the letter after an escape is not read as
  // another hex digit.
  const Case cases[] = {
      {"spaces only", "", "\r\n"},
      {"XYZ", "XYZ", "XYZ\r\n"},
      {"inner and leading spaces", "  A  B C", "  A  B C\r\n"},
      {"TAB", "\t", "\0\t\r\n"s},
      {"control bytes inside",
       "A\x01"
       "B\x1f"
       "C",
       "A\0\x01"
       "B\0\x1f"
       "C\r\n"s},
      {"line end bytes inside", "A\r\nB", "A\0\r\0\nB\r\n"s},
      {"NUL and Ctrl-Z", "\0\x1a"s, "\0\0\0\x1a\r\n"s},
      {"a control byte last", "AB\x0c", "AB\0\x0c\r\n"s},
      {"high bytes plain", "\x7f\x80\xff", "\x7f\x80\xff\r\n"},
      {"the full width", std::string(2300, 'W'),
       std::string(2300, 'W') + "\r\n"},
      {"the full width of control bytes", std::string(2300, '\x01'),
       [] {
         // This is the longest line a record of this width can make: 2300 bytes, each doubled by
         // its NUL, plus CR LF, 4602 in total. The s suffix is needed because "\0\x01" as a plain
         // C string would be empty.
         std::string line;
         for (int i = 0; i < 2300; ++i) line += "\0\x01"s;
         return line + "\r\n";
       }()},
  };
  ScratchDirectory scratch;
  std::string all_lines;
  // Stays open through the loop and gathers the lines of all cases, while ONE.XRF is created anew
  // for each case. The one checks a line by itself, the other that neighbouring records neither
  // overlap nor leave a gap.
  BoundFile all(scratch / "ALL.XRF", XRF_RECORD_LENGTH);
  open_text_output(all.file());
  ASSERT_EQ("00", all.status());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoundFile one(scratch / "ONE.XRF", XRF_RECORD_LENGTH);
    open_text_output(one.file());
    ASSERT_EQ("00", one.status());
    one.set_record(c.record);
    write_text_record(one.file());
    EXPECT_EQ("00", one.status());
    close_text_file(one.file());
    EXPECT_EQ("00", one.status());
    EXPECT_EQ(c.line, read_file(scratch / "ONE.XRF"));

    all.set_record(c.record);
    write_text_record(all.file());
    EXPECT_EQ("00", all.status());
    all_lines += c.line;
  }
  close_text_file(all.file());
  EXPECT_EQ("00", all.status());
  // No end-of-file byte: the file is its lines and nothing more.
  EXPECT_EQ(all_lines, read_file(scratch / "ALL.XRF"));
}

TEST(WriteTextRecord, ManyRecordsBeyondTheByteBufferArriveInOrder) {
  ScratchDirectory scratch;
  BoundFile out(scratch / "BIG.XRF", XRF_RECORD_LENGTH);
  open_text_output(out.file());
  ASSERT_EQ("00", out.status());
  std::string expected;
  for (int n = 0; expected.size() < 5 * BYTE_BUFFER_SIZE; ++n) {
    std::string text = "LINE " + std::to_string(n) + ",";
    text += std::string(static_cast<std::size_t>(n * 37 % 2290), 'a' + n % 26);
    // For n of up to five digits the text has at most 11 + 2289 = 2300 characters. The cut matters
    // beyond that: set_record drops what does not fit the buffer, and `expected` must not hold
    // more than the record did.
    text.resize(text.size() < XRF_RECORD_LENGTH ? text.size()
                                                : XRF_RECORD_LENGTH);
    out.set_record(text);
    write_text_record(out.file());
    ASSERT_EQ("00", out.status()) << "record " << n;
    expected += text + "\r\n";
  }
  close_text_file(out.file());
  EXPECT_EQ("00", out.status());
  const std::string written = read_file(scratch / "BIG.XRF");
  ASSERT_EQ(expected.size(), written.size());
  // EXPECT_EQ would print both strings on a mismatch, each of them over 600,000 bytes long.
  EXPECT_TRUE(expected == written) << "the bytes differ";
}

TEST(WriteTextRecord, RecordsReadBackAsWritten) {
  // What the writer escapes, the reader takes back as data, so every
  // record of the reader's width survives a write and a read unchanged.
  std::mt19937 random(7);
  std::vector<std::string> records;
  std::size_t total = 0;
  while (total < 3 * BYTE_BUFFER_SIZE) {
    std::string record(SOURCE_LINE_LENGTH, ' ');
    const std::size_t length = random() % (SOURCE_LINE_LENGTH + 1);
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned kind = random() % 8;
      // Kind 0 gives a control byte from 0x00 to 0x1f, kind 1 a space, and the rest a byte from
      // 0x21 to 0xfe, as the remainder is at most 0xdd. Spaces that end up last are not written,
      // but the reader's padding puts them back, so the records still compare equal.
      record[i] = kind == 0   ? static_cast<char>(random() % 0x20)
                  : kind == 1 ? ' '
                              : static_cast<char>(0x21 + random() % 0xde);
    }
    records.push_back(record);
    // Counts the worst case, in which each byte needs a NUL before it, plus CR LF. The file itself
    // comes out smaller than `total`.
    total += 2 * length + 2;
  }
  ScratchDirectory scratch;
  {
    BoundFile out(scratch / "ROUND.TXT");
    open_text_output(out.file());
    ASSERT_EQ("00", out.status());
    for (const std::string& record : records) {
      out.set_record(record);
      write_text_record(out.file());
      ASSERT_EQ("00", out.status());
    }
    // Up to one batch of output is still held in the buffer here; the file is complete only once
    // the close has written it.
    close_text_file(out.file());
    ASSERT_EQ("00", out.status());
  }
  const std::vector<std::string> read_back = read_all(scratch / "ROUND.TXT");
  ASSERT_EQ(records.size(), read_back.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(records[i], read_back[i]) << "record " << i + 1;
  }
}

TEST(TextFileStatus, MissingFileInAnExistingDirectoryIs35) {
  ScratchDirectory scratch;
  BoundFile in(scratch / "NONE.CBL", SOURCE_LINE_LENGTH, 33);
  open_text_input(in.file());
  EXPECT_EQ("35", in.status());
  EXPECT_EQ(OpenMode::closed, in.mode());
  // The failed open leaves the file closed, so it opens once it exists.
  write_file(scratch / "NONE.CBL", "X\r\n");
  // Opens again with the same binding: a refused open needs neither a close nor another
  // bind_text_file before the next try.
  open_text_input(in.file());
  EXPECT_EQ("00", in.status());
  read_text_record(in.file());
  EXPECT_EQ("00", in.status());
  EXPECT_EQ(padded("X", 80), in.record());
  close_text_file(in.file());
  EXPECT_EQ("00", in.status());
}

TEST(TextFileStatus, MissingFileInTheCurrentDirectoryIs35) {
  // The name has no directory part, and the answer must still be "35" and not the status for a
  // missing directory. The test relies on no file of this name in the directory it runs in.
  BoundFile in("TABULON-NO-SUCH-FILE.CBL");
  open_text_input(in.file());
  EXPECT_EQ("35", in.status());
  EXPECT_EQ(OpenMode::closed, in.mode());
}

TEST(TextFileStatus, OpenTwiceIs41AndKeepsTheFileOpen) {
  ScratchDirectory scratch;
  write_file(scratch / "A.CBL", "FIRST\r\nSECOND\r\n");
  BoundFile in(scratch / "A.CBL");
  open_text_input(in.file());
  ASSERT_EQ("00", in.status());
  read_text_record(in.file());
  ASSERT_EQ("00", in.status());
  open_text_input(in.file());
  EXPECT_EQ("41", in.status());
  open_text_output(in.file());
  EXPECT_EQ("41", in.status());
  EXPECT_EQ(OpenMode::input, in.mode());
  read_text_record(in.file());  // neither open moved or emptied anything
  EXPECT_EQ("00", in.status());
  EXPECT_EQ(padded("SECOND", 80), in.record());
  close_text_file(in.file());
  EXPECT_EQ("00", in.status());

  BoundFile out(scratch / "B.XRF", XRF_RECORD_LENGTH);
  open_text_output(out.file());
  ASSERT_EQ("00", out.status());
  out.set_record("KEPT");
  write_text_record(out.file());
  // "KEPT" is 6 bytes and still waits in the byte buffer at this point. Finding it in the file at
  // the end shows that the refused opens did not discard pending output.
  open_text_output(out.file());
  EXPECT_EQ("41", out.status());
  open_text_input(out.file());
  EXPECT_EQ("41", out.status());
  EXPECT_EQ(OpenMode::output, out.mode());
  out.set_record("AFTER");
  write_text_record(out.file());  // a good write says so, whatever came before
  EXPECT_EQ("00", out.status());
  close_text_file(out.file());
  EXPECT_EQ("00", out.status());
  EXPECT_EQ("KEPT\r\nAFTER\r\n", read_file(scratch / "B.XRF"));
}

TEST(TextFileStatus, WrongModeAndNotOpen) {
  ScratchDirectory scratch;
  write_file(scratch / "IN.CBL", "LINE\r\n");
  BoundFile file(scratch / "IN.CBL");

  // The close answers "42" for a file that is not open, while a read and a write answer "47" and
  // "48" whether the file is closed or open in the other mode.
  close_text_file(file.file());
  EXPECT_EQ("42", file.status()) << "close before any open";
  read_text_record(file.file());
  EXPECT_EQ("47", file.status()) << "read before any open";
  write_text_record(file.file());
  EXPECT_EQ("48", file.status()) << "write before any open";

  open_text_input(file.file());
  ASSERT_EQ("00", file.status());
  file.set_record("NOT WRITTEN");
  write_text_record(file.file());
  EXPECT_EQ("48", file.status()) << "write on input";
  close_text_file(file.file());
  EXPECT_EQ("00", file.status());
  EXPECT_EQ("LINE\r\n", read_file(scratch / "IN.CBL"));

  close_text_file(file.file());
  EXPECT_EQ("42", file.status()) << "close after close";
  read_text_record(file.file());
  EXPECT_EQ("47", file.status()) << "read after close";
  write_text_record(file.file());
  EXPECT_EQ("48", file.status()) << "write after close";

  open_text_output(file.file());
  ASSERT_EQ("00", file.status());
  read_text_record(file.file());
  EXPECT_EQ("47", file.status()) << "read on output";
  close_text_file(file.file());
  EXPECT_EQ("00", file.status());
}

enum class Direction { input, output };

void open_in(BoundFile& bound, Direction direction) {
  if (direction == Direction::input) {
    open_text_input(bound.file());
  } else {
    open_text_output(bound.file());
  }
}

// The "9" status of a refused open, which must leave the file closed.
std::string refused_open(const std::string& name, Direction direction,
                         std::size_t name_width = 0) {
  // Callers pass a name_width so that a blank name becomes a field of spaces rather than an empty
  // field.
  BoundFile bound(name, SOURCE_LINE_LENGTH, name_width);
  open_in(bound, direction);
  EXPECT_EQ(OpenMode::closed, bound.mode());
  const std::string status = bound.status();
  // The cast is required: isprint is undefined for a negative char other than EOF.
  EXPECT_TRUE(std::isprint(static_cast<unsigned char>(status[1])))
      << "second byte " << static_cast<int>(status[1]);
  return status;
}

// Fails the test if the calling process is still here after some seconds:
// an open that waits for a FIFO's other end would never return.
class Deadline {
 public:
  // SIGALRM is not caught here, so after 20 seconds its default action ends the whole test
  // program, not just the one test.
  Deadline() { ::alarm(20); }
  // Cancels the pending alarm; otherwise it would strike during some later test.
  ~Deadline() { ::alarm(0); }
};

TEST(TextFileStatus, SystemRefusalsGiveNineAndAPrintableByte) {
  ScratchDirectory scratch;
  write_file(scratch / "PLAIN.CBL", "X\r\n");
  ASSERT_EQ(0, ::mkdir((scratch / "DIR.CBL").c_str(), 0755));
  ASSERT_EQ(0, ::mkfifo((scratch / "FIFO.CBL").c_str(), 0644));
  // Makes a name one character over the limit: with a scratch path of 20 characters, "/" and 97 -
  // 20 - 1 = 76 letters give 97. The scratch path must itself be shorter than the limit, as the
  // subtraction is unsigned and would wrap.
  const std::string too_long =
      scratch /
      std::string(FILE_NAME_LIMIT + 1 - scratch.path().size() - 1, 'L');
  ASSERT_EQ(FILE_NAME_LIMIT + 1, too_long.size());
  write_file(too_long, "EXISTS\r\n");  // refused even though it exists

  struct Case {
    const char* what;
    std::string name;
    Direction direction;
    FileStatus status;
  };
  // Inputs and outputs are paired because an output open could do damage that an input open
  // cannot: create a file, or empty one. ENOENT alone does not cover a missing directory, since a
  // plain file used as a directory fails with ENOTDIR and must give the same status.
  const Case cases[] = {
      {"missing directory", scratch / "NODIR/A.CBL", Direction::input,
       STATUS_NO_SUCH_DIRECTORY},
      {"output in a missing directory", scratch / "NODIR/A.XRF",
       Direction::output, STATUS_NO_SUCH_DIRECTORY},
      {"a file as a directory", scratch / "PLAIN.CBL/A.CBL", Direction::input,
       STATUS_NO_SUCH_DIRECTORY},
      {"output under a file", scratch / "PLAIN.CBL/A.XRF", Direction::output,
       STATUS_NO_SUCH_DIRECTORY},
      {"a directory", scratch / "DIR.CBL", Direction::input, STATUS_NOT_A_FILE},
      {"a directory for output", scratch / "DIR.CBL", Direction::output,
       STATUS_NOT_A_FILE},
      {"a FIFO for input", scratch / "FIFO.CBL", Direction::input,
       STATUS_NOT_A_FILE},
      {"a FIFO for output", scratch / "FIFO.CBL", Direction::output,
       STATUS_NOT_A_FILE},
      {"a device for input", "/dev/null", Direction::input, STATUS_NOT_A_FILE},
      {"a device for output", "/dev/null", Direction::output,
       STATUS_NOT_A_FILE},
      {"a name too long", too_long, Direction::input, STATUS_BAD_NAME},
      {"a name too long for output", too_long, Direction::output,
       STATUS_BAD_NAME},
      {"a blank name", "", Direction::input, STATUS_BAD_NAME},
      {"a blank name for output", "", Direction::output, STATUS_BAD_NAME},
  };
  const Deadline deadline;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(status_text(c.status), refused_open(c.name, c.direction, 33));
  }
  // Nothing refused was touched.
  EXPECT_EQ("EXISTS\r\n", read_file(too_long));
  // Checks that the FIFO was not replaced by a regular file, which an output open that removed and
  // recreated the name would have done.
  struct stat info {};
  ASSERT_EQ(0, ::stat((scratch / "FIFO.CBL").c_str(), &info));
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_FALSE(testing::file_exists(scratch / "NODIR"));
}

// Marks the accepted side of the limit: 96 characters open for output and for input, while the 97
// of the test before are refused.
TEST(TextFileStatus, NameOfTheFullLimitOpens) {
  ScratchDirectory scratch;
  const std::string name =
      scratch / std::string(FILE_NAME_LIMIT - scratch.path().size() - 1, 'N');
  ASSERT_EQ(FILE_NAME_LIMIT, name.size());
  BoundFile out(name, XRF_RECORD_LENGTH);
  open_text_output(out.file());
  ASSERT_EQ("00", out.status());
  out.set_record("FULL");
  write_text_record(out.file());
  close_text_file(out.file());
  EXPECT_EQ("00", out.status());
  EXPECT_EQ("FULL\r\n", read_file(name));
  EXPECT_EQ(padded_all({"FULL"}), read_all(name));
}

// Runs `body` in a child process as an unprivileged user and returns its
// exit status, or -1 when no such user can be had.
template <typename Body>
int run_unprivileged(Body body) {
  uid_t user = ::geteuid();
  gid_t group = ::getegid();
  // Root passes permission checks regardless of a file's mode, so a test run as root needs another
  // user to switch to. A run that is not root keeps its own ids.
  if (user == 0 && !testing::unprivileged_user(user, group)) return -1;
  const pid_t child = ::fork();
  // The child leaves through _exit, so it runs neither the test program's exit handlers nor the
  // destructors of objects it shares by copy with the parent.
  if (child == 0) {
    // The groups must go before the user: once setuid has given up root, setgroups and setgid
    // would no longer be permitted.
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 ||
                            ::setgid(group) != 0 || ::setuid(user) != 0)) {
      ::_exit(100);
    }
    ::_exit(body());
  }
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  // 100 stands for a failed change of user and 101 for a child that did not exit normally, such as
  // one ended by a signal.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 101;
}

// A status as an exit status: the second byte of a "9" status, else 1.
int encode(const FileStatus& status) {
  // An exit status carries 8 bits, too few for both characters. The second bytes of the "9"
  // statuses run from 'A' (65) to 'X' (88), so they cannot be confused with 1, 99, 100 or 101.
  return is_system_error(status) ? status.code[1] : 1;
}

TEST(TextFileStatus, NoAccessIsNineA) {
  ScratchDirectory scratch;
  write_file(scratch / "SECRET.CBL", "X\r\n");
  write_file(scratch / "LOCKED.XRF", "OLD\r\n");
  ASSERT_EQ(0, ::chmod((scratch / "SECRET.CBL").c_str(), 0));
  ASSERT_EQ(0, ::chmod((scratch / "LOCKED.XRF").c_str(), 0444));
  auto status_of = [](const std::string& name, Direction direction) {
    // Returns a closure with its own copy of the name, to be called later in the child. Its 99
    // means that the open succeeded where it had to be refused.
    return [name, direction] {
      BoundFile bound(name);
      open_in(bound, direction);
      if (bound.mode() != OpenMode::closed) return 99;
      return encode(bound.file().status);
    };
  };
  const int input =
      run_unprivileged(status_of(scratch / "SECRET.CBL", Direction::input));
  if (input == -1) GTEST_SKIP() << "running as root without a plain user";
  EXPECT_EQ(encode(STATUS_NO_ACCESS), input);
  EXPECT_EQ(
      encode(STATUS_NO_ACCESS),
      run_unprivileged(status_of(scratch / "LOCKED.XRF", Direction::output)));
  ASSERT_EQ(0, ::chmod((scratch / "LOCKED.XRF").c_str(), 0644));
  EXPECT_EQ("OLD\r\n", read_file(scratch / "LOCKED.XRF"));
}

TEST(TextFileName, TakesTheTextBeforeTheFirstSpaceOrNul) {
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "SUB").c_str(), 0755));
  write_file(scratch / "PROG1.CBL", "PROG1\r\n");
  // A decoy whose name is the whole field of the second case. A reader that did not stop at the
  // space would open it and deliver "WHOLE FIELD" instead of "PROG1".
  write_file(scratch / "PROG1.CBL B.CBL", "WHOLE FIELD\r\n");
  write_file(scratch / "SUB/X.CBL", "SUBX\r\n");
  struct Case {
    const char* what;
    std::string field;
    std::string first_record;
  };
  const Case cases[] = {
      {"trailing spaces", padded(scratch / "PROG1.CBL", 90), "PROG1"},
      {"an embedded space", scratch / "PROG1.CBL B.CBL", "PROG1"},
      {"a NUL", scratch / "PROG1.CBL\0B.CBL"s, "PROG1"},
      {"backslashes", scratch.path() + "\\SUB\\X.CBL", "SUBX"},
      {"backslash and slash", scratch / "SUB\\X.CBL", "SUBX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoundFile in(c.field);
    open_text_input(in.file());
    ASSERT_EQ("00", in.status());
    read_text_record(in.file());
    EXPECT_EQ(padded(c.first_record, 80), in.record());
    close_text_file(in.file());
  }
}

TEST(TextFileName, OutputNameEndsAtTheFirstSpace) {
  ScratchDirectory scratch;
  BoundFile out(scratch / "OUT.XRF EXTRA", XRF_RECORD_LENGTH, 80);
  open_text_output(out.file());
  ASSERT_EQ("00", out.status());
  out.set_record("X");
  write_text_record(out.file());
  close_text_file(out.file());
  EXPECT_EQ("X\r\n", read_file(scratch / "OUT.XRF"));
  EXPECT_FALSE(testing::file_exists(scratch / "OUT.XRF EXTRA"));
}

TEST(OpenTextOutput, EmptiesAnExistingFileAtOnce) {
  ScratchDirectory scratch;
  write_file(scratch / "OLD.XRF", std::string(100000, 'o') + "\r\n");
  BoundFile out(scratch / "OLD.XRF", XRF_RECORD_LENGTH, 32);
  open_text_output(out.file());
  ASSERT_EQ("00", out.status());
  // Looks at the file between the open and the first write, so the emptying must have happened in
  // the open itself and not with the first batch of output.
  EXPECT_EQ("", read_file(scratch / "OLD.XRF"));
  out.set_record("NEW");
  write_text_record(out.file());
  close_text_file(out.file());
  EXPECT_EQ("00", out.status());
  EXPECT_EQ("NEW\r\n", read_file(scratch / "OLD.XRF"));
}

bool descriptor_is_closed(int descriptor) {
  // Must be asked right after the call under test: the system hands out the lowest free number, so
  // the next open could take this one and make it look open again.
  return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

// The descriptor, not a name, says where the records go: the file is
// renamed after the open, and the name field names no file at all.
TEST(OpenTextOutputDescriptor, WritesWhereTheDescriptorStandsAndClosesIt) {
  ScratchDirectory scratch;
  write_file(scratch / "TAKEN.XRF", "HEAD\r\n");
  // O_APPEND keeps "HEAD" in place. Without it the descriptor would stand at offset 0, and the 5
  // bytes of "NEW" and CR LF would overwrite the first 5 of the 6 already there.
  const int descriptor =
      ::open((scratch / "TAKEN.XRF").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(descriptor, 0);
  BoundFile out(scratch / "UNUSED.XRF", XRF_RECORD_LENGTH, 80);
  open_text_output_descriptor(out.file(), descriptor);
  ASSERT_EQ("00", out.status());
  EXPECT_EQ(OpenMode::output, out.mode());
  ASSERT_EQ(0, ::rename((scratch / "TAKEN.XRF").c_str(),
                        (scratch / "MOVED.XRF").c_str()));
  out.set_record("NEW");
  write_text_record(out.file());
  close_text_file(out.file());
  EXPECT_EQ("00", out.status());
  EXPECT_TRUE(descriptor_is_closed(descriptor));
  EXPECT_EQ("HEAD\r\nNEW\r\n", read_file(scratch / "MOVED.XRF"));
  EXPECT_FALSE(testing::file_exists(scratch / "UNUSED.XRF"));
  EXPECT_FALSE(testing::file_exists(scratch / "TAKEN.XRF"));
}

TEST(OpenTextOutputDescriptor, ARefusedDescriptorIsClosed) {
  ScratchDirectory scratch;
  write_file(scratch / "IN.CBL", "A\n");
  {  // a pipe is no regular file
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    BoundFile out(scratch / "OUT.XRF", XRF_RECORD_LENGTH, 80);
    // The refused write end is closed by the call, so the test itself closes just the read end.
    open_text_output_descriptor(out.file(), ends[1]);
    EXPECT_EQ("9F", out.status());
    EXPECT_EQ(OpenMode::closed, out.mode());
    EXPECT_TRUE(descriptor_is_closed(ends[1]));
    ::close(ends[0]);
  }
  {  // a file already open stays as it was
    // A regular file open for writing, which would be accepted by a closed TextFile; the one
    // reason left to refuse it is that the TextFile is already open.
    const int descriptor =
        ::open((scratch / "SPARE.XRF").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(descriptor, 0);
    BoundFile in(scratch / "IN.CBL", SOURCE_LINE_LENGTH, 80);
    open_text_input(in.file());
    ASSERT_EQ("00", in.status());
    open_text_output_descriptor(in.file(), descriptor);
    EXPECT_EQ("41", in.status());
    EXPECT_EQ(OpenMode::input, in.mode());
    EXPECT_TRUE(descriptor_is_closed(descriptor));
    read_text_record(in.file());
    EXPECT_EQ("00", in.status());
    EXPECT_EQ(padded("A", SOURCE_LINE_LENGTH), in.record());
    close_text_file(in.file());
  }
}

TEST(TextFileLifecycle, ReopensAfterCloseFromTheStart) {
  ScratchDirectory scratch;
  write_file(scratch / "A.CBL",
             "A1\r\nA2\x1a"
             "A3\r\n");
  write_file(scratch / "B.CBL", "B1\r\n");
  std::string name(33, ' ');
  std::string record(SOURCE_LINE_LENGTH, ' ');
  auto file = std::make_unique<TextFile>();
  bind_text_file(*file, name, record);
  // The name and the record are copied into place: the file is bound to
  // their buffers.
  auto set_name = [&](const std::string& path) {
    // The field has a fixed 33 characters and padded cuts what is longer, so the scratch path and
    // file name together must fit in 33.
    const std::string field = padded(path, 33);
    std::copy(field.begin(), field.end(), name.begin());
  };
  auto open_named = [&](const std::string& path) {
    set_name(path);
    open_text_input(*file);
    // A failed ASSERT returns from this lambda only; the test goes on with the next step.
    ASSERT_EQ("00", status_text(file->status));
  };
  auto read_expect = [&](const char* status, const std::string& text) {
    read_text_record(*file);
    EXPECT_EQ(status, status_text(file->status));
    EXPECT_EQ(padded(text, 80), record);
  };
  open_named(scratch / "A.CBL");
  read_expect("00", "A1");
  read_expect("00", "A2");
  read_expect("10", "");  // Ctrl-Z
  close_text_file(*file);
  ASSERT_EQ("00", status_text(file->status));
  EXPECT_EQ(OpenMode::closed, file->mode);

  open_named(scratch / "A.CBL");  // the end of data is forgotten
  read_expect("00", "A1");
  close_text_file(*file);  // closed in the middle: nothing carries over

  open_named(scratch / "B.CBL");
  read_expect("00", "B1");
  read_expect("10", "");
  close_text_file(*file);

  // The same TextFile writes after reading, and after a write reads again.
  set_name(scratch / "C.XRF");
  open_text_output(*file);
  ASSERT_EQ("00", status_text(file->status));
  const std::string c1 = padded("C1", 80);
  std::copy(c1.begin(), c1.end(), record.begin());
  write_text_record(*file);
  close_text_file(*file);
  EXPECT_EQ("C1\r\n", read_file(scratch / "C.XRF"));
  open_named(scratch / "C.XRF");
  read_expect("00", "C1");
  read_expect("10", "");
  close_text_file(*file);
}

// Runs `body` in a child process whose files may grow to `limit` bytes,
// with SIGXFSZ ignored so that a write past it fails instead of killing.
template <typename Body>
int run_with_file_size_limit(rlim_t limit, Body body) {
  // The limit is set in the child because lowering the hard limit cannot be undone without
  // privileges, and it would otherwise hold for all later tests.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) ::_exit(100);
    ::_exit(body());
  }
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 101;
}

TEST(WriteTextRecord, FailedWriteLeavesNineAndCloseReportsIt) {
  ScratchDirectory scratch;
  // Exit status of the child: 0 when every expectation held, else the
  // number of the one that failed.
  auto write_records = [&](int record_count, bool write_fails) {
    // The closure outlives the call that makes it, so the count and the flag are captured by copy.
    // The scratch directory belongs to the test and may be captured by reference.
    return [&scratch, record_count, write_fails] {
      BoundFile out(scratch / "FULL.XRF", SOURCE_LINE_LENGTH);
      open_text_output(out.file());
      if (out.status() != "00") return 1;
      out.set_record(std::string(80, 'F'));
      bool failed = false;
      // Goes on writing after a failure on purpose: each later write must again leave either "00"
      // or a "9" status with a printable second byte.
      for (int i = 0; i < record_count; ++i) {
        write_text_record(out.file());
        const FileStatus status = out.file().status;
        if (is_system_error(status)) {
          if (!std::isprint(static_cast<unsigned char>(status.code[1]))) {
            return 2;
          }
          failed = true;
        } else if (status != STATUS_OK) {
          return 3;
        }
      }
      if (failed != write_fails) return 4;
      close_text_file(out.file());
      const FileStatus status = out.file().status;
      // The close must report a failure in both runs, whether it makes the first write that fails
      // or follows earlier failures, and must still leave the file closed.
      if (!is_system_error(status)) return 5;
      if (!std::isprint(static_cast<unsigned char>(status.code[1]))) return 6;
      if (out.mode() != OpenMode::closed) return 7;
      return 0;
    };
  };
  // More bytes than the limit but fewer than one output batch: only the
  // close writes, and fails.
  static_assert(60 * 82 > 4096 && 60 * 82 < OUTPUT_BATCH_SIZE);
  // 60 records of 80 characters and CR LF are 4920 bytes, over the limit of 4096 but under a batch
  // of 8192, so no write_text_record fails. The 2000 records below make 164,000 bytes, about 20
  // batches, and the first one already crosses the limit.
  EXPECT_EQ(0, run_with_file_size_limit(4096, write_records(60, false)));
  // Many batches: a write fails, and the bytes still pending at the close
  // fail again.
  EXPECT_EQ(0, run_with_file_size_limit(4096, write_records(2000, true)));
}

}  // namespace
}  // namespace tabulon
