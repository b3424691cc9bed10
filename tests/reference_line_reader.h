// tests/reference_line_reader.h: the line rules of read_text_record, one
// byte at a time, over a whole file held in memory.
//
// This is the reading that the record reader and the plain-line skip are
// held to: the unit tests, the record-reader fuzzer and the benchmark's
// baseline reader all compare with it. It is written for being read, not
// for speed, and shares no code with textio/text_file.cc. It never reads
// outside the bytes it is given and never writes outside the record.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::testing {

struct ReferenceLineReader {
  std::span<const unsigned char> bytes;  // the whole file
  std::size_t position = 0;              // the next byte to take
  bool end_of_data = false;              // the end or a Ctrl-Z was met
};

// Fills `record` with the next line, padded with spaces, and returns
// whether a record was delivered (the reader's "00"); false, with a record
// of spaces, once the data has ended, and on every later call. The rules:
// LF ends a line; CR is dropped wherever it stands; TAB fills with spaces
// to the next multiple of TAB_STOP_WIDTH, and a TAB that fills the record
// ends it without taking what follows; NUL makes the next byte data, and a
// NUL with no byte after it ends the data; Ctrl-Z ends the data and stays
// unread; other bytes are data. A record that the line's bytes fill takes
// an LF, or a CR LF, that follows it.
[[nodiscard]] bool read_reference_record(ReferenceLineReader& reader,
                                         std::span<char> record);

// Every record that `bytes` makes at `width` characters, each padded to
// the width, up to the read that delivers nothing.
std::vector<std::string> reference_records(std::string_view bytes,
                                           std::size_t width);

}  // namespace tabulon::testing
