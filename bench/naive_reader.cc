// bench/naive_reader.cc: the plain way to find CALL lines, as a baseline.
//
// What anyone would write first: read the whole file, take its 80-column
// records one by one with the reference reading of the line rules
// (tests/reference_line_reader.h: a byte at a time), skip comment lines
// and count the records whose first word after the indicator is CALL. It
// prints that count per file, so the work cannot be optimised away. No
// tables, no XRF file: the tool's throughput is measured against this
// loop.
//
// Usage: naive_reader FILE...

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/reference_line_reader.h"

namespace {

constexpr std::size_t RECORD_LENGTH = 80;
constexpr std::size_t CHUNK_SIZE = 64 * 1024;
constexpr std::size_t LAST_COLUMN = 72;

bool ends_word(char c) { return c == ' ' || c == '.'; }

// Column 7 starts the indicator word; the first word follows it.
bool first_word_is_call(const std::array<char, RECORD_LENGTH>& record) {
  if (record[6] == '*') return false;
  std::size_t i = 6;
  while (i < LAST_COLUMN && !ends_word(record[i])) ++i;
  if (i < LAST_COLUMN && record[i] == ' ') {
    while (i < LAST_COLUMN && record[i] == ' ') ++i;
  } else if (i < LAST_COLUMN) {
    ++i;
  }
  if (i + 4 > LAST_COLUMN || std::memcmp(record.data() + i, "CALL", 4) != 0) {
    return false;
  }
  return i + 4 == LAST_COLUMN || ends_word(record[i + 4]);
}

struct Counts {
  unsigned long records = 0;
  unsigned long calls = 0;
};

// False when a read fails.
bool read_whole_file(int descriptor, std::vector<unsigned char>& bytes) {
  bytes.clear();
  for (;;) {
    const std::size_t held = bytes.size();
    bytes.resize(held + CHUNK_SIZE);
    const ssize_t got = read(descriptor, bytes.data() + held, CHUNK_SIZE);
    if (got < 0) return false;
    bytes.resize(held + static_cast<std::size_t>(got));
    if (got == 0) return true;
  }
}

void count_records(const std::vector<unsigned char>& bytes, Counts& counts) {
  tabulon::testing::ReferenceLineReader reader{bytes};
  std::array<char, RECORD_LENGTH> record;
  while (tabulon::testing::read_reference_record(reader, record)) {
    ++counts.records;
    if (first_word_is_call(record)) ++counts.calls;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  std::vector<unsigned char> bytes;
  for (int i = 1; i < argc; ++i) {
    const int descriptor = open(argv[i], O_RDONLY);
    Counts counts;
    if (descriptor < 0 || !read_whole_file(descriptor, bytes)) {
      std::perror(argv[i]);
      status = 1;
    } else {
      count_records(bytes, counts);
    }
    if (descriptor >= 0) close(descriptor);
    std::printf("%s: %lu records, %lu CALL lines\n", argv[i], counts.records,
                counts.calls);
  }
  return status;
}
