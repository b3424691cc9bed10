// bench/naive_reader.cc: the plain way to find CALL lines, as a baseline.
//
// What anyone would write first: read() 64 KiB at a time, build each
// 80-column record byte by byte with the line-sequential rules (LF ends a
// line, CR is dropped, TAB fills to the next multiple of 8, NUL makes the
// next byte data, Ctrl-Z ends the data, a full record takes the LF or CR
// LF that follows), skip comment lines and count the records whose first
// word after the indicator is CALL. It prints that count per file, so the
// work cannot be optimised away. No tables, no XRF file: the tool's
// throughput is measured against this loop.
//
// Usage: naive_reader FILE...

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t RECORD_LENGTH = 80;
constexpr std::size_t CHUNK_SIZE = 64 * 1024;
constexpr std::size_t TAB_STOP = 8;
constexpr std::size_t LAST_COLUMN = 72;

bool ends_word(char c) { return c == ' ' || c == '.'; }

// Column 7 starts the indicator word; the first word follows it.
bool first_word_is_call(const char (&record)[RECORD_LENGTH]) {
  if (record[6] == '*') return false;
  std::size_t i = 6;
  while (i < LAST_COLUMN && !ends_word(record[i])) ++i;
  if (i < LAST_COLUMN && record[i] == ' ') {
    while (i < LAST_COLUMN && record[i] == ' ') ++i;
  } else if (i < LAST_COLUMN) {
    ++i;
  }
  if (i + 4 > LAST_COLUMN || std::memcmp(record + i, "CALL", 4) != 0) {
    return false;
  }
  return i + 4 == LAST_COLUMN || ends_word(record[i + 4]);
}

struct Counts {
  unsigned long records = 0;
  unsigned long calls = 0;
};

// What the previous byte left to decide: a NUL escapes the next byte, and
// a record that data filled takes an LF or CR LF that follows it.
enum class Pending { none, escape, after_full, after_full_cr };

// Counts the records and CALL lines of one file. The record is built in
// place while the bytes of each chunk go by, so a line may span two
// chunks. False when a read fails.
bool count_file(int descriptor, Counts& counts) {
  static unsigned char bytes[CHUNK_SIZE];
  char record[RECORD_LENGTH];
  std::size_t length = 0;
  Pending pending = Pending::none;
  auto complete = [&] {
    std::memset(record + length, ' ', RECORD_LENGTH - length);
    ++counts.records;
    if (first_word_is_call(record)) ++counts.calls;
    length = 0;
  };
  for (;;) {
    const ssize_t got = read(descriptor, bytes, CHUNK_SIZE);
    if (got < 0) return false;
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const unsigned char c = bytes[i];
      switch (pending) {
        case Pending::escape:
          pending = Pending::none;
          record[length++] = static_cast<char>(c);
          if (length == RECORD_LENGTH) {
            complete();
            pending = Pending::after_full;
          }
          continue;
        case Pending::after_full:
          pending = Pending::none;
          if (c == '\n') continue;
          if (c == '\r') {
            pending = Pending::after_full_cr;
            continue;
          }
          break;
        case Pending::after_full_cr:
          pending = Pending::none;
          if (c == '\n') continue;
          break;
        case Pending::none:
          break;
      }
      if (c >= 0x20) {
        record[length++] = static_cast<char>(c);
        if (length == RECORD_LENGTH) {
          complete();
          pending = Pending::after_full;
        }
      } else if (c == '\n') {
        complete();
      } else if (c == '\r') {
        // dropped wherever it stands
      } else if (c == '\t') {
        do {
          record[length++] = ' ';
        } while (length % TAB_STOP != 0 && length < RECORD_LENGTH);
        // A TAB that fills the record ends it but takes no line end.
        if (length == RECORD_LENGTH) complete();
      } else if (c == 0) {
        pending = Pending::escape;
      } else if (c == 0x1A) {
        if (length > 0) complete();
        return true;  // the rest of the file is no data
      } else {
        record[length++] = static_cast<char>(c);
        if (length == RECORD_LENGTH) {
          complete();
          pending = Pending::after_full;
        }
      }
    }
  }
  if (length > 0) complete();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const int descriptor = open(argv[i], O_RDONLY);
    Counts counts;
    if (descriptor < 0 || !count_file(descriptor, counts)) {
      std::perror(argv[i]);
      status = 1;
    }
    if (descriptor >= 0) close(descriptor);
    std::printf("%s: %lu records, %lu CALL lines\n", argv[i], counts.records,
                counts.calls);
  }
  return status;
}
