// fuzz/fuzz_record_reader.cc: arbitrary bytes read as a line-sequential
// text file.
//
// The bytes go into a file that open_text_input opens by name, and are
// read to the end with read_text_record into an 80-character record:
// first alone, then with a skip of the plain lines before every read, for
// each search of the skip that the processor runs. Each record is compared
// with the reference reading of the same bytes
// (tests/reference_line_reader.h), which applies the line rules a byte at
// a time, and no skipped record may hold the key. Besides: every status is "00", "10" or "9" and a printable
// byte, the record's neighbours are never written, the reads end, and
// after "10" every further read says "10" again.
//
// An input whose first byte has its high bit set is a mode byte, not data:
// the file then starts with a filler of plain lines, so that the rest of
// the input straddles the end of the reader's first byte buffer.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tests/reference_line_reader.h"
#include "textio/text_file.h"

namespace {

using tabulon::FileStatus;
using tabulon::SOURCE_LINE_LENGTH;

constexpr std::size_t GUARD = 16;
constexpr unsigned char GUARD_BYTE = 0xA5;

[[noreturn]] void fail(const char* what, std::size_t record_number) {
  std::fprintf(stderr, "record %zu:\n", record_number);
  tabulon::fuzzing::fail("fuzz_record_reader", what);
}

bool is_valid_status(FileStatus status) {
  if (status == tabulon::STATUS_OK || status == tabulon::STATUS_END_OF_FILE) {
    return true;
  }
  const unsigned char code = static_cast<unsigned char>(status.code[1]);
  return status.code[0] == '9' && code > 0x20 && code < 0x7F;
}

// Plain lines of 1 to 79 characters with CR LF or LF, so that the reader's
// fast path is taken up to the fuzzed bytes.
std::string filler(std::size_t size) {
  std::string text;
  text.reserve(size);
  std::size_t line = 0;
  while (text.size() < size) {
    const std::size_t length = 1 + (line * 37) % 79;
    for (std::size_t i = 0; i < length && text.size() < size; ++i) {
      text += static_cast<char>('A' + (line + i) % 26);
    }
    if (line % 2 == 0 && text.size() < size) text += '\r';
    if (text.size() < size) text += '\n';
    ++line;
  }
  return text;
}

using Key = std::array<char, tabulon::PLAIN_KEY_LENGTH>;
constexpr Key CALL_KEY{'C', 'A', 'L', 'L'};
constexpr Key PROC_KEY{'P', 'R', 'O', 'C'};

bool holds_key(const std::array<char, SOURCE_LINE_LENGTH>& record,
               const Key& key) {
  return std::string_view(record.data(), record.size())
             .find(std::string_view(key.data(), key.size())) !=
         std::string_view::npos;
}

// Reads the file to its end and holds every record to the reference
// reading. With a key, each read follows a skip of the plain lines, whose
// records the reference reader takes in its place: none may hold the key.
void read_through(const std::string& bytes,
                  const std::array<char, 32>& name_field, const Key* key,
                  tabulon::PlainLineSearch search) {
  // The record with guard bytes on both sides.
  std::array<unsigned char, GUARD + SOURCE_LINE_LENGTH + GUARD> area;
  area.fill(GUARD_BYTE);
  char* const record = reinterpret_cast<char*>(area.data() + GUARD);

  static tabulon::TextFile file;  // its byte buffer is large
  tabulon::bind_text_file(file, name_field,
                          std::span<char>(record, SOURCE_LINE_LENGTH));
  file.plain_line_search = search;
  tabulon::open_text_input(file);
  if (file.status != tabulon::STATUS_OK) fail("open failed", 0);

  tabulon::testing::ReferenceLineReader reference{
      std::span<const unsigned char>(
          reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())};
  std::array<char, SOURCE_LINE_LENGTH> expected;
  // Every record but the last takes at least one byte of the file.
  const std::size_t read_limit = bytes.size() + 2;
  std::size_t reads = 0;
  bool ended = false;
  for (;;) {
    if (key != nullptr) {
      std::size_t skipped = tabulon::skip_plain_records(
          file, std::span<const char, tabulon::PLAIN_KEY_LENGTH>(*key));
      for (; skipped > 0; --skipped) {
        if (++reads > read_limit + 1) fail("the skips do not end", reads);
        if (!tabulon::testing::read_reference_record(reference, expected)) {
          fail("a skip passed more records than the file has", reads);
        }
        if (holds_key(expected, *key)) fail("a skip passed the key", reads);
      }
    }
    if (++reads > read_limit + 1) fail("the reads do not end", reads);
    tabulon::read_text_record(file);
    if (!is_valid_status(file.status)) fail("status out of range", reads);
    for (std::size_t i = 0; i < GUARD; ++i) {
      if (area[i] != GUARD_BYTE ||
          area[GUARD + SOURCE_LINE_LENGTH + i] != GUARD_BYTE) {
        fail("a byte next to the record was written", reads);
      }
    }
    const bool delivered =
        tabulon::testing::read_reference_record(reference, expected);
    if (ended && file.status != tabulon::STATUS_END_OF_FILE) {
      fail("a read after \"10\" did not say \"10\"", reads);
    }
    if (delivered != (file.status == tabulon::STATUS_OK)) {
      fail(delivered ? "a record was not delivered" : "an extra record", reads);
    }
    if (std::memcmp(expected.data(), record, SOURCE_LINE_LENGTH) != 0) {
      fail("the record differs from the line rules", reads);
    }
    if (ended) break;
    if (file.status == tabulon::STATUS_END_OF_FILE) ended = true;
  }
  tabulon::close_text_file(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static tabulon::fuzzing::InputFile input;
  std::string bytes;
  if (size > 0 && (data[0] & 0x80) != 0) {
    // Ends 64 bytes before the end of the first byte buffer, or up to 63
    // bytes after it.
    const std::size_t filler_size =
        tabulon::BYTE_BUFFER_SIZE - 64 + (data[0] & 0x7F);
    bytes = filler(filler_size);
    bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    bytes.assign(reinterpret_cast<const char*>(data), size);
  }
  input.put(bytes);

  const std::array<char, 32> name_field = input.name_field<32>();
  // Once with every record read, then once for each search of the
  // plain-line skip that the processor runs, with a skip before each
  // read; the portable search also with the other key.
  read_through(bytes, name_field, nullptr, tabulon::PlainLineSearch::portable);
  for (const tabulon::PlainLineSearch search :
       {tabulon::PlainLineSearch::portable, tabulon::PlainLineSearch::sse2,
        tabulon::PlainLineSearch::avx2}) {
    if (tabulon::can_run(search))
      read_through(bytes, name_field, &CALL_KEY, search);
  }
  read_through(bytes, name_field, &PROC_KEY,
               tabulon::PlainLineSearch::portable);
  return 0;
}
