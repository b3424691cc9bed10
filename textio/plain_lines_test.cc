/*
 * Tests that skipping plain lines changes nothing about the records a file delivers, and that the
 * search versions agree with the portable one. The file tests go through read_with_skips, which
 * writes the bytes to a scratch file, alternates skip_plain_records with read_text_record and
 * checks both against reference_records. One test calls find_plain_lines directly on ranges in
 * memory, and one skips on a file that was never opened. Searches that the processor cannot run
 * are left out, so a pass tells nothing about them.
 */
#include "textio/plain_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/reference_line_reader.h"
#include "tests/test_support.h"
#include "textio/text_file.h"

namespace tabulon {
namespace {

using namespace std::string_literals;
using testing::reference_records;
using testing::ScratchDirectory;
using testing::write_file;

constexpr std::array<char, PLAIN_KEY_LENGTH> CALL_KEY{'C', 'A', 'L', 'L'};
constexpr std::array<char, PLAIN_KEY_LENGTH> PROC_KEY{'P', 'R', 'O', 'C'};

const char* name_of(PlainLineSearch search) {
  switch (search) {
    case PlainLineSearch::portable:
      return "portable";
    case PlainLineSearch::sse2:
      return "SSE2";
    case PlainLineSearch::avx2:
      return "AVX2";
  }
  // Reached only by a value outside the enumerators, for which the function must still return
  // something.
  return "?";
}

// Every search that this processor runs; the portable one always.
std::vector<PlainLineSearch> runnable_searches() {
  std::vector<PlainLineSearch> searches;
  for (const PlainLineSearch search :
       {PlainLineSearch::portable, PlainLineSearch::sse2,
        PlainLineSearch::avx2}) {
    if (can_run(search)) searches.push_back(search);
  }
  return searches;
}

bool holds_key(std::string_view record,
               const std::array<char, PLAIN_KEY_LENGTH>& key) {
  // The key array has no terminating NUL, so the view takes its length from the array.
  return record.find(std::string_view(key.data(), key.size())) !=
         std::string_view::npos;
}

// How a file reads when every read_text_record is preceded by a skip:
// the records that the skips passed over must be records that the
// reference reader makes and in which the key does not stand, and every
// record read must be the reference reader's next one. Returns the counts
// that the skips returned, in order.
std::vector<std::size_t> read_with_skips(
    std::string_view bytes, PlainLineSearch search,
    const std::array<char, PLAIN_KEY_LENGTH>& key,
    std::size_t width = SOURCE_LINE_LENGTH) {
  const std::vector<std::string> expected = reference_records(bytes, width);
  ScratchDirectory scratch;
  const std::string path = scratch / "IN.CBL";
  write_file(path, bytes);
  std::string name_field = path;
  // The file holds a span of this string and reads write through it, so the string must not be
  // reallocated while the file is bound. The later assign calls keep its size at `width` and so
  // its storage.
  std::string record(width, '#');
  auto file = std::make_unique<TextFile>();
  bind_text_file(*file, name_field, record);
  EXPECT_EQ(fastest_plain_line_search(), file->plain_line_search);
  // Has to follow bind_text_file, which sets the fastest search and would overwrite this choice.
  file->plain_line_search = search;
  open_text_input(*file);
  EXPECT_EQ(STATUS_OK, file->status);

  std::vector<std::size_t> skips;
  std::size_t next = 0;  // the reference record that comes next
  // Each round that does not break delivers at least one record, so with n expected records the
  // end is met by round n. The bound only keeps a reader that never reports the end from looping
  // forever.
  for (std::size_t round = 0; round <= expected.size() + 1; ++round) {
    // The '#' fill serves two checks: a skip that touches the record shows at once, and a read
    // that fails to pad a short line with spaces leaves '#' behind and differs from the reference.
    record.assign(width, '#');
    const std::size_t skipped =
        skip_plain_records(*file, std::span<const char, PLAIN_KEY_LENGTH>(key));
    EXPECT_EQ(std::string(width, '#'), record) << "the skip wrote the record";
    skips.push_back(skipped);
    // The subtraction cannot wrap: `next` grows by `skipped` only after this check, and by one
    // only after the test against expected.size() below. Leaving here also keeps the loop that
    // follows from indexing past the last expected record.
    if (skipped > expected.size() - next) {
      ADD_FAILURE() << "skipped " << skipped << " records, only "
                    << expected.size() - next << " were left";
      break;
    }
    // Only the absence of the key is checked for skipped records. Whether the count itself was
    // right shows in the next read, which must deliver expected[next] after `next` has moved on.
    for (std::size_t i = next; i < next + skipped; ++i) {
      EXPECT_FALSE(holds_key(expected[i], key))
          << "record " << i + 1 << " was skipped: " << expected[i];
    }
    next += skipped;
    read_text_record(*file);
    if (file->status == STATUS_END_OF_FILE) {
      EXPECT_EQ(expected.size(), next) << "the end came early";
      break;
    }
    EXPECT_EQ(STATUS_OK, file->status);
    if (next == expected.size()) {
      ADD_FAILURE() << "a record past the reference reader's last";
      break;
    }
    EXPECT_EQ(expected[next], record) << "record " << next + 1;
    ++next;
  }
  // At the end nothing is left to skip, however often it is asked.
  EXPECT_EQ(0u, skip_plain_records(
                    *file, std::span<const char, PLAIN_KEY_LENGTH>(key)));
  close_text_file(*file);
  return skips;
}

const std::string A79(79, 'A');
const std::string A80(80, 'A');

TEST(SkipPlainRecords, PassesExactlyTheLinesThatCannotMatter) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t first_skip;  // what the first skip of the file returns
  };
  // With TAB stops every eight columns, 71 characters and a TAB reach column 72 and leave room for
  // the Z, while 72 characters and a TAB reach 80, too wide to be plain. A CR inside CA, LL is
  // dropped by the exact reader, which yields CALL, so that line must not be skipped; a TAB there
  // becomes spaces and keeps the halves apart. The s suffix keeps embedded NULs, and literals are
  // split after \x1a and \x01 because the D would be read as another hex digit.
  const Case cases[] = {
      {"plain LF lines", "AB\nCD\n\nEF\n", 4},
      {"plain CR LF lines", "AB\r\nCD\r\n\r\n", 3},
      {"a last line without LF is read", "AB\nCD", 1},
      {"79 characters", A79 + "\nX\n", 2},
      {"79 characters and CR LF", A79 + "\r\nX\n", 2},
      {"80 characters take the exact path", A80 + "\nX\n", 0},
      {"80 characters and CR LF", "X\n" + A80 + "\r\nY\n", 1},
      {"TABs within 79 columns",
       "\tA\tB\n" + std::string(71, 'T') + "\tZ\n" + std::string(72, 'T') +
           "\tZ\n",
       2},
      {"a TAB that reaches column 80", std::string(72, 'T') + "\t\nX\n", 0},
      {"a TAB that ends in column 79", std::string(70, 'T') + "\tZ\nX\n", 2},
      {"many TABs in short lines", "\t\t\tA\n\t\t\tB\n\t\t\t\t\t\t\t\t\t\tC\n",
       2},
      {"the key", "AB\n       CALL 'X'.\nCD\n", 1},
      {"the key anywhere in the line", "AB\nX CALL\nCD\n", 1},
      {"the key at the start of a line", "AB\nCALL\n", 1},
      {"the key split by a TAB stays apart", "CA\tLL\nCAL\nALL\n", 3},
      {"the key split by a CR", "AB\nCA\rLL\n", 1},
      {"lower case is no key", "call 'X'\nCall\n", 2},
      {"the key's first bytes alone", "CA\nCAL\nXCALXL\n", 3},
      {"a bare CR", "AB\nC\rD\nEF\n", 1},
      {"CR CR LF", "AB\nCD\r\r\nEF\n", 1},
      {"a NUL", "AB\nC\0D\nEF\n"s, 1},
      {"a NUL before LF", "AB\nCD\0\nEF\n"s, 1},
      {"Ctrl-Z",
       "AB\nC\x1a"
       "D\nEF\n",
       1},
      {"other control bytes",
       "AB\nC\x01"
       "D\nE\x1f\n",
       1},
      {"bytes above 0x7F are plain", "A\x80\xff\x7f\n", 1},
      {"an empty file", "", 0},
  };
  for (const PlainLineSearch search : runnable_searches()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << name_of(search) << ": " << c.what);
      const std::vector<std::size_t> skips =
          read_with_skips(c.bytes, search, CALL_KEY);
      // front() on an empty vector is undefined, so the test stops here first.
      ASSERT_FALSE(skips.empty());
      EXPECT_EQ(c.first_skip, skips.front());
    }
  }
}

TEST(SkipPlainRecords, KeyOfTheHeaderBeforeIt) {
  const std::string bytes =
      "       IDENTIFICATION DIVISION.\r\n"
      "       CALL 'EARLY'.\r\n"
      "       PROCEDURE DIVISION.\r\n"
      "       CALL 'LATE'.\r\n";
  for (const PlainLineSearch search : runnable_searches()) {
    SCOPED_TRACE(name_of(search));
    // The same bytes give different counts by key: PROC lets the first CALL line pass and stops at
    // PROCEDURE, whereas CALL stops one line earlier.
    EXPECT_EQ(2u, read_with_skips(bytes, search, PROC_KEY).front());
    EXPECT_EQ(1u, read_with_skips(bytes, search, CALL_KEY).front());
  }
}

// Lines of mostly plain text near the record width, with the bytes that
// decide whether a line is plain mixed in at a low rate.
std::string near_plain_text(std::mt19937& random, std::size_t size) {
  const std::string plain = "ABCLPRO 0129-.'\"*\x7f\x80\xff";
  auto pick = [&](std::size_t n) {
    // The standard fixes the output of mt19937 but not that of its distributions, so the plain
    // remainder gives the same text for a seed with every library. `n` must not be 0.
    return static_cast<std::size_t>(random() % static_cast<unsigned>(n));
  };
  std::string bytes;
  while (bytes.size() < size) {
    const std::size_t lengths[] = {0,  7,  40, 62, 63, 64,
                                   65, 72, 78, 79, 80, 81};
    const std::size_t length = pick(3) == 0 ? lengths[pick(12)] : pick(90);
    std::string line;
    // Length counts bytes, not columns, and a key adds four at once, so a line may end up to three
    // bytes over `length`.
    while (line.size() < length) {
      switch (pick(40)) {
        case 0:
          line += '\t';
          break;
        case 1:
          line += pick(2) == 0 ? "CALL" : "PROC";
          break;
        case 2:
          if (pick(8) == 0) {
            // No Ctrl-Z: it would end the data early.
            const char controls[] = {'\0', '\r', 0x01, 0x1f};
            // A NUL drawn as the last byte of a line escapes the CR or LF after it, so lines and
            // records need not match in number.
            line += controls[pick(sizeof controls)];
          } else {
            line += plain[pick(plain.size())];
          }
          break;
        default:
          line += plain[pick(plain.size())];
          break;
      }
    }
    bytes += line;
    bytes += pick(2) == 0 ? "\r\n" : "\n";
  }
  return bytes;
}

TEST(SkipPlainRecords, GeneratedFilesAcrossRefills) {
  struct Case {
    std::uint32_t seed;
    std::size_t size;
    std::size_t width;
    std::size_t plain_share;  // at least one record in this many is skipped
  };
  const Case cases[] = {
      {1, 3 * BYTE_BUFFER_SIZE + 17, SOURCE_LINE_LENGTH, 4},
      {2, 2 * BYTE_BUFFER_SIZE, SOURCE_LINE_LENGTH, 4},
      {3, BYTE_BUFFER_SIZE + 1, 13, 20},
      {4, BYTE_BUFFER_SIZE / 2, 64, 8},
  };
  for (const PlainLineSearch search : runnable_searches()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << name_of(search) << ", seed "
                                        << c.seed << ", width " << c.width);
      // Seeded anew for each search, so all of them read the same bytes.
      std::mt19937 random(c.seed);
      const std::string bytes = near_plain_text(random, c.size);
      std::size_t skipped = 0;
      for (const std::size_t n :
           read_with_skips(bytes, search, CALL_KEY, c.width)) {
        skipped += n;
      }
      // Most of these lines are plain: a skip that passed nothing would
      // hold too.
      EXPECT_GT(skipped * c.plain_share,
                reference_records(bytes, c.width).size());
    }
  }
}

TEST(FindPlainLines, EveryVersionAgreesWithThePortableOne) {
  std::mt19937 random(7);
  std::string text = near_plain_text(random, 64 * 1024);
  const std::size_t size = text.size();
  // The bytes after the range may be read and must not matter: first
  // zeros, then LFs and key bytes.
  for (const char filler : {'\0', '\n', 'C'}) {
    std::string bytes = text + std::string(PLAIN_LINES_OVERRUN, filler);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t start = 0; start < size; start += 1 + start % 97) {
      for (const std::size_t width : {SOURCE_LINE_LENGTH, std::size_t{13}}) {
        // The range stops a multiple of 3000 bytes before the end of the text: 7000 bytes left
        // give a length of 1000. Only starts in the last 2999 bytes run right up to the filler.
        const std::size_t length = (size - start) % 3000;
        const PlainLines expected = find_plain_lines(
            PlainLineSearch::portable, data + start, length, CALL_KEY, width);
        for (const PlainLineSearch search : runnable_searches()) {
          const PlainLines found =
              find_plain_lines(search, data + start, length, CALL_KEY, width);
          ASSERT_EQ(expected.byte_count, found.byte_count)
              << name_of(search) << " from " << start << ", width " << width;
          ASSERT_EQ(expected.line_count, found.line_count);
        }
      }
    }
  }
}

TEST(SkipPlainRecords, DoesNothingUnlessOpenForInput) {
  std::string name_field = "NOFILE.CBL";
  std::string record(SOURCE_LINE_LENGTH, ' ');
  auto file = std::make_unique<TextFile>();
  bind_text_file(*file, name_field, record);
  // bind_text_file leaves the status alone, so a known value is set here to show that the skip
  // does not change it.
  file->status = STATUS_NOT_OPEN;
  EXPECT_EQ(0u, skip_plain_records(
                    *file, std::span<const char, PLAIN_KEY_LENGTH>(CALL_KEY)));
  EXPECT_EQ(STATUS_NOT_OPEN, file->status);
}

}  // namespace
}  // namespace tabulon
