// textio/text_file.h: line-sequential text files.
//
// A TextFile moves one line at a time between a file and a record buffer
// that the caller owns. No operation returns a value. Each one leaves a
// two-character status in `file.status`: "00" done, "10" no more lines,
// "35" no such file (its directory exists), "41" already open, "42" not
// open, "47"/"48" wrong mode, or "9" plus a printable letter when the
// system refuses (see the STATUS_* constants below). No operation prints,
// allocates or ends the run; the caller decides what a status means.
//
// Bytes move through a byte buffer inside the TextFile, so a line costs no
// system call of its own. A reader that needs only some of the lines can
// pass over the others without their records being built
// (skip_plain_records); read_text_record alone applies the line rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "textio/plain_lines.h"

namespace tabulon {

struct FileStatus {
  std::array<char, 2> code{' ', ' '};
  // Two characters, compared as two characters: a status is compared
  // after every record read.
  friend constexpr bool operator==(const FileStatus& a, const FileStatus& b) {
    return a.code[0] == b.code[0] && a.code[1] == b.code[1];
  }
};

inline constexpr FileStatus STATUS_OK{{'0', '0'}};
inline constexpr FileStatus STATUS_END_OF_FILE{{'1', '0'}};
inline constexpr FileStatus STATUS_NO_SUCH_FILE{{'3', '5'}};
inline constexpr FileStatus STATUS_ALREADY_OPEN{{'4', '1'}};
inline constexpr FileStatus STATUS_NOT_OPEN{{'4', '2'}};
inline constexpr FileStatus STATUS_NOT_INPUT{{'4', '7'}};
inline constexpr FileStatus STATUS_NOT_OUTPUT{{'4', '8'}};
// "9" statuses: the second byte names the kind of failure.
inline constexpr FileStatus STATUS_NO_ACCESS{{'9', 'A'}};
inline constexpr FileStatus STATUS_NO_SUCH_DIRECTORY{{'9', 'D'}};
inline constexpr FileStatus STATUS_NOT_A_FILE{{'9', 'F'}};
inline constexpr FileStatus STATUS_TOO_MANY_FILES{{'9', 'M'}};
inline constexpr FileStatus STATUS_BAD_NAME{{'9', 'N'}};
inline constexpr FileStatus STATUS_READ_ERROR{{'9', 'R'}};
inline constexpr FileStatus STATUS_DISK_FULL{{'9', 'S'}};
inline constexpr FileStatus STATUS_WRITE_ERROR{{'9', 'W'}};
inline constexpr FileStatus STATUS_SYSTEM_ERROR{{'9', 'X'}};

constexpr bool is_end_of_file(FileStatus s) { return s.code[0] == '1'; }
constexpr bool is_system_error(FileStatus s) { return s.code[0] == '9'; }

// The "9" status for a system call on a file that failed with `error` (an
// errno value): an open, a create, a stat, a rename. A write's failure has
// statuses of its own (STATUS_DISK_FULL, STATUS_WRITE_ERROR).
[[nodiscard]] FileStatus status_of_system_error(int error);

// The bytes that the line rules treat apart; the bytes below
// FIRST_PLAIN_BYTE are the control bytes.
namespace text_bytes {
inline constexpr unsigned char LF = 0x0A;
inline constexpr unsigned char CR = 0x0D;
inline constexpr unsigned char TAB = 0x09;
inline constexpr unsigned char NUL = 0x00;
inline constexpr unsigned char CTRL_Z = 0x1A;
inline constexpr unsigned char FIRST_PLAIN_BYTE = 0x20;
}  // namespace text_bytes

inline constexpr std::size_t SOURCE_LINE_LENGTH = 80;
inline constexpr std::size_t XRF_RECORD_LENGTH = 2300;
inline constexpr std::size_t TAB_STOP_WIDTH = 8;

// The column that a TAB in `column` (counted from 0) fills up to: the next
// multiple of TAB_STOP_WIDTH, at least one column on.
constexpr std::size_t next_tab_stop(std::size_t column) {
  return (column / TAB_STOP_WIDTH + 1) * TAB_STOP_WIDTH;
}
// The longest name taken from a name field. It covers the widest field the
// tool has (a directory of 50 characters, "/", a name of 31), so no name is
// ever opened cut.
inline constexpr std::size_t FILE_NAME_LIMIT = 96;
// Reads take the byte buffer whole. With the plain lines skipped, the
// system calls and their copies are a good part of a big run: 128 KiB
// makes a quarter of the calls of 32 KiB, and still fits the processor's
// second-level cache, where the skip finds the bytes just read. A small
// run touches only the buffer's first pages, so its memory stays as it
// was.
inline constexpr std::size_t BYTE_BUFFER_SIZE = 128 * 1024;
// Output is written once this much is held: an XRF file is small, and a
// larger batch would only touch more pages.
inline constexpr std::size_t OUTPUT_BATCH_SIZE = 8 * 1024;
inline constexpr std::size_t LOAD_OVERRUN = PLAIN_LINES_OVERRUN;

// A file's name as the system takes it, NUL terminated.
using FilePath = std::array<char, FILE_NAME_LIMIT + 1>;

// Forms the name that a name field holds: its text up to the first space
// or NUL, with "\" taken as "/". Returns false, and leaves `path`
// unspecified, for an empty name or one longer than FILE_NAME_LIMIT: a
// name is refused rather than cut, since a cut name can be the name of
// some other file.
[[nodiscard]] bool form_file_path(std::span<const char> field, FilePath& path);

enum class OpenMode : std::uint8_t { closed, input, output };

struct TextFile {
  FileStatus status;
  OpenMode mode = OpenMode::closed;
  std::span<const char> name_field;
  std::span<char> record;
  int descriptor = -1;
  bool end_of_data = false;
  // Input: the size the file had when it was opened, the bytes read since,
  // and whether a read has reached that size with less than it asked for.
  // Then the next refill needs no read of its own to learn of the end. A
  // short read alone is no proof of the end: some file systems, and files
  // that report no size, deliver less than asked in the middle.
  std::uint64_t opened_size = 0;
  std::uint64_t bytes_read = 0;
  bool at_file_end = false;
  // Input: bytes[position, filled) are read but not yet delivered.
  // Output: bytes[0, filled) are produced but not yet written.
  std::size_t position = 0;
  std::size_t filled = 0;
  // Input: how skip_plain_records searches, the fastest one the processor
  // runs unless a test chose another.
  PlainLineSearch plain_line_search = PlainLineSearch::portable;
  // Each refill sets the LOAD_OVERRUN bytes after `filled`, so that the
  // block loads of the plain-line search may run past it. Left unset at
  // construction: a page that a small run never reaches costs it nothing.
  alignas(64) std::array<unsigned char, BYTE_BUFFER_SIZE + LOAD_OVERRUN> bytes;
};

// Binds `file` to a space-padded name field and a record buffer. Both must
// outlive every later call on `file`. Nothing is opened yet. Sets the
// fastest plain-line search that the processor runs.
void bind_text_file(TextFile& file, std::span<const char> name_field,
                    std::span<char> record);

// Opens the file named by the name field for reading: the text up to its
// first space or NUL, at most FILE_NAME_LIMIT characters, with "\" taken as
// "/". A name longer than that leaves STATUS_BAD_NAME: it is never opened
// cut. Only a regular file opens; anything else leaves STATUS_NOT_A_FILE,
// and opening never waits (a FIFO is refused without blocking). On failure
// the file stays closed.
void open_text_input(TextFile& file);

// Creates the named file, or empties it if it exists, and opens it for
// writing; the name is formed as for open_text_input. Only a regular file
// is written: a directory, FIFO or device of that name leaves a "9" status
// and is not touched. On failure the file stays closed.
void open_text_output(TextFile& file);

// Makes `descriptor`, open for writing on a regular file, the output of
// `file`, which must be closed. The name field is not looked at and
// nothing is emptied: records go where the descriptor stands. The
// descriptor is the file's from then on, whatever the outcome:
// close_text_file closes it, and a failure closes it at once and leaves
// the file closed (STATUS_ALREADY_OPEN, or STATUS_NOT_A_FILE for a
// descriptor of anything but a regular file).
void open_text_output_descriptor(TextFile& file, int descriptor);

// Fills the record with the next line, padded with spaces. LF ends a line;
// CR is dropped wherever it stands; TAB becomes spaces up to the next
// multiple of TAB_STOP_WIDTH; NUL makes the next byte plain data; Ctrl-Z
// ends the data and stays unread; other control bytes are data. A line
// longer than the record arrives as several records; one that exactly
// fills it also takes the LF or CR LF that follows. At end of data the
// status is "10", the record is all spaces, and every later read says "10"
// again. A failed system read leaves STATUS_READ_ERROR and the record all
// spaces.
void read_text_record(TextFile& file);

// Moves past the lines ahead that are plain for `key` and the record's
// width (textio/plain_lines.h): lines that each make one record, in which
// no word can be the key. Returns how many records they make, which is
// how many lines. Stops before the first line that is not plain, which
// read_text_record then reads, and before a last line without LF. Changes
// neither the record nor the status; a failed system read is left for the
// next read_text_record to report. Does nothing unless the file is open
// for input.
[[nodiscard]] std::size_t skip_plain_records(
    TextFile& file, std::span<const char, PLAIN_KEY_LENGTH> key);

// Writes the record up to its last non-space byte, every byte below 0x20
// preceded by NUL, then CR LF. A failed system write leaves a "9" status;
// the bytes of that record and later ones may be lost.
void write_text_record(TextFile& file);

// Writes pending output, closes the file and leaves it closed, whatever the
// outcome. A failure of the last write or of the close leaves a "9" status.
void close_text_file(TextFile& file);

}  // namespace tabulon
