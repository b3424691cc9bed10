/*
 * Cuts bytes into records of a fixed width, taking them one at a time. The place in the data and
 * the end mark live in the caller's reader, so each call goes on where the last one stopped, and
 * reference_records repeats the call until nothing is delivered.
 */
#include "tests/reference_line_reader.h"

#include "textio/text_file.h"

namespace tabulon::testing {
namespace {

constexpr unsigned char LF = 0x0A;
constexpr unsigned char CR = 0x0D;
constexpr unsigned char TAB = 0x09;
constexpr unsigned char NUL = 0x00;
constexpr unsigned char CTRL_Z = 0x1A;

}  // namespace

bool read_reference_record(ReferenceLineReader& reader,
                           std::span<char> record) {
  for (char& c : record) c = ' ';
  const std::span<const unsigned char> bytes = reader.bytes;
  std::size_t& at = reader.position;
  const std::size_t width = record.size();
  std::size_t used = 0;
  bool stored = false;
  while (!reader.end_of_data) {
    if (at == bytes.size()) {
      reader.end_of_data = true;
      break;
    }
    // Tested before another byte is taken. At width 3, "ABC" and LF make one record, while "ABCDE"
    // and LF make "ABC" and "DE ". The width must be at least 1, or the record would be full
    // before it took anything.
    if (used == width) {
      if (bytes[at] == LF) {
        at += 1;
      } else if (bytes[at] == CR && at + 1 < bytes.size() &&
                 bytes[at + 1] == LF) {
        at += 2;
      }
      return true;
    }
    const unsigned char byte = bytes[at];
    if (byte == LF) {
      ++at;
      return true;
    }
    if (byte == CR) {
      ++at;
    } else if (byte == TAB) {
      ++at;
      do {
        record[used++] = ' ';
      } while (used % TAB_STOP_WIDTH != 0 && used < width);
      if (used == width) return true;
      stored = true;
    } else if (byte == NUL) {
      if (at + 1 == bytes.size()) {
        at = bytes.size();
        reader.end_of_data = true;
      } else {
        // The byte after NUL is stored without being looked at, so even an LF becomes data.
        record[used++] = static_cast<char>(bytes[at + 1]);
        at += 2;
        stored = true;
      }
    } else if (byte == CTRL_Z) {
      reader.end_of_data = true;
    } else {
      record[used++] = static_cast<char>(byte);
      ++at;
      stored = true;
    }
  }
  // A last line without LF counts only if it stored something.
  return stored;
}

std::vector<std::string> reference_records(std::string_view bytes,
                                           std::size_t width) {
  ReferenceLineReader reader{std::span<const unsigned char>(
      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())};
  std::vector<std::string> records;
  std::string record(width, ' ');
  while (read_reference_record(reader, record)) records.push_back(record);
  return records;
}

}  // namespace tabulon::testing
