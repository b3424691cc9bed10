// csd/record_lines.h: a text file read as the card-image records that
// z/OS utilities read.
//
// Owns the one way the batch-job and resource-definition readers (jcl/,
// csd/) turn bytes into numbered lines: LF ends a line, a CR before it is
// dropped, a last line with no LF still counts. Only the first
// RECORD_KEEP bytes of a line are handed on (every rule of those readers
// stops at column 80), so that a line of any length, and a file of any
// size, costs the same memory. Reads files only through the file-system
// layer (filesystem/file_system.h); prints nothing; leaves what the lines
// mean to its callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "filesystem/file_system.h"

namespace tabulon {

// Bytes of a line handed on: more than the 80 columns of a card, so that
// a reader can tell a longer line apart.
inline constexpr std::size_t RECORD_KEEP = 96;

// Bytes looked at for NUL bytes before any line is handed on.
inline constexpr std::size_t RECORD_BINARY_PROBE = 4096;

// One line: its text (at most RECORD_KEEP bytes, no CR or LF), its
// 1-based number, and whether bytes past RECORD_KEEP were dropped.
struct RecordLine {
  std::string_view text;
  std::uint32_t number = 0;
  bool cut = false;
};

using RecordHandler = std::function<void(const RecordLine& line)>;

// Splits bytes into lines as they arrive in chunks of any size. The
// splitter owns at most RECORD_KEEP bytes of a line at a time.
struct RecordSplitter {
  std::string partial;        // the kept start of the line not yet ended
  std::size_t dropped = 0;    // its bytes past RECORD_KEEP
  bool last_cr = false;       // its last byte so far is a CR
  bool partial_open = false;  // bytes of an unended line have arrived
  std::uint32_t line_count = 0;
};

// Hands every line that `chunk` ends to `handler`, in order.
void split_records(RecordSplitter& splitter, std::string_view chunk,
                   const RecordHandler& handler);

// Hands on the last line when the bytes ended without an LF.
void finish_records(RecordSplitter& splitter, const RecordHandler& handler);

// Whether bytes look like a binary file (a NUL among the first
// RECORD_BINARY_PROBE bytes), as the COBOL reader decides it.
[[nodiscard]] bool looks_binary(std::string_view start);

// How reading a whole file went.
struct RecordFileStatus {
  bool opened = false;
  bool read_failed = false;  // not opened, or a read refused midway
  bool binary = false;       // NUL bytes at its start: no line handed on
  bool not_regular = false;  // a directory, FIFO, device: not read
  // Held more at its end than when it was opened: only `size` bytes read.
  bool grew = false;
  std::uint64_t size = 0;
  int error = 0;  // errno of the failure, 0 when none
  std::uint32_t line_count = 0;
};

// Reads `path` (opened as given, any length) from start to end through
// `files` and hands on each line. A binary file hands on nothing. Reads
// in blocks of 64 KiB, so memory stays the same whatever the size of the
// file.
[[nodiscard]] RecordFileStatus read_record_file(FileSystem& files,
                                                const std::string& path,
                                                const RecordHandler& handler);

// The warning for a file that `status` says was not read, as the COBOL
// reader words it ("cannot open: ...", "binary file, not read"); "" when
// the file was read.
std::string record_file_problem(const RecordFileStatus& status);

// The warning for a file that grew while it was read, as the COBOL reader
// words it.
std::string record_file_growth(const RecordFileStatus& status);

// The same rules on bytes already in memory, for tests and fuzzers.
RecordFileStatus split_record_text(std::string_view text,
                                   const RecordHandler& handler);

}  // namespace tabulon
