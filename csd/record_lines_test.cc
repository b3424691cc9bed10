/*
 * Checks how bytes become lines, how binary input is refused and how unread files are reported.
 * The splitting table runs each text through several chunk sizes and expects the same lines every
 * time, which exercises the state the splitter keeps between chunks. The file tests use the real
 * file system.
 */
#include "csd/record_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabulon {
namespace {

struct Seen {
  std::string text;
  std::uint32_t number;
  bool cut;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> split_in_chunks(std::string_view text, std::size_t chunk) {
  std::vector<Seen> seen;
  const RecordHandler handler = [&seen](const RecordLine& line) {
    // The text is copied because the view points into the splitter's buffer, which is reused for
    // the next line.
    seen.push_back(Seen{std::string(line.text), line.number, line.cut});
  };
  RecordSplitter splitter;
  for (std::size_t at = 0; at < text.size(); at += chunk) {
    split_records(splitter, text.substr(at, chunk), handler);
  }
  finish_records(splitter, handler);
  return seen;
}

TEST(SplitRecords, EndsLinesAtLfWhateverTheChunks) {
  const std::string long_line(RECORD_KEEP + 5, 'x');
  const std::string exact(RECORD_KEEP, 'y');
  struct Case {
    std::string text;
    std::vector<Seen> lines;
  };
  const std::vector<Case> cases = {
      {"A\nB\n", {{"A", 1, false}, {"B", 2, false}}},
      {"A\r\nB", {{"A", 1, false}, {"B", 2, false}}},  // last line, no LF
      {"\n\n", {{"", 1, false}, {"", 2, false}}},
      {"A\rB\n", {{"A\rB", 1, false}}},  // a lone CR is part of the line
      {long_line + "\nZ\n",
       {{long_line.substr(0, RECORD_KEEP), 1, true}, {"Z", 2, false}}},
      // The CR of a full-width line falls past the kept bytes but is no
      // part of the line: nothing was cut.
      {exact + "\r\n", {{exact, 1, false}}},
      {exact + "x\r\n", {{exact, 1, true}}},
  };
  for (const Case& c : cases) {
    // Chunks of 1 byte part every CR from its LF and let a line outgrow RECORD_KEEP byte by byte;
    // 4096 takes each of these texts whole.
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
      SCOPED_TRACE(testing::Message()
                   << c.text.size() << " bytes, chunk " << chunk);
      EXPECT_EQ(c.lines, split_in_chunks(c.text, chunk));
    }
  }
}

TEST(SplitRecordText, HandsOnNothingOfABinaryFile) {
  int lines = 0;
  // The length 10 is given because a view built from the bare literal would stop at the NUL, after
  // 8 bytes, and the text would no longer look binary.
  const RecordFileStatus status =
      split_record_text(std::string_view("//J JOB\n\0\n", 10),
                        [&lines](const RecordLine&) { ++lines; });
  EXPECT_TRUE(status.binary);
  EXPECT_EQ(0, lines);
  EXPECT_EQ("binary file, not read", record_file_problem(status));
}

TEST(ReadRecordFile, SaysWhyAFileIsNotRead) {
  const RecordFileStatus missing =
      read_record_file(real_file_system(), "/nonexistent/tabulon/x.jcl",
                       [](const RecordLine&) {});
  EXPECT_TRUE(missing.read_failed);
  EXPECT_EQ("cannot open: No such file or directory",
            record_file_problem(missing));
  // The root directory exists, so this reaches the check for regular files and not the failure to
  // open.
  const RecordFileStatus directory =
      read_record_file(real_file_system(), "/", [](const RecordLine&) {});
  EXPECT_EQ("not a regular file, not read", record_file_problem(directory));
}

}  // namespace
}  // namespace tabulon
