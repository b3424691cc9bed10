// source/line_input.h: the physical lines of one file.
//
// Owns the reading of a file's bytes: through a fixed buffer from a file
// open for reading (a source, never held whole), or from text in memory
// (a copybook the cache holds), cut into lines at LF, CR LF or a CR
// alone (the line end of old Macintosh files). A UTF-8 byte order
// mark at the start of the text is not text. Leaves what the bytes of a
// line mean (the source format) to source/source_format.h. Never prints
// or allocates.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "filesystem/file_system.h"
#include "source/line_end.h"

namespace tabulon {

// Bytes read from a source at a time. A line longer than this passes in
// pieces of this size.
inline constexpr std::size_t SOURCE_BUFFER_SIZE = 64 * 1024;

// LineInput::pin when nothing is pinned.
inline constexpr std::size_t NO_PIN = static_cast<std::size_t>(-1);

// Physical lines from a file open for reading (read through a buffer of
// SOURCE_BUFFER_SIZE, never past the size the file had when it was
// opened) or from text in memory. Owns the file; the buffer is the
// caller's.
struct LineInput {
  std::unique_ptr<SequentialFile> file;  // nullptr: `data` holds the text
  char* buffer = nullptr;  // SOURCE_BUFFER_SIZE bytes, while `file` is read
  const char* data = nullptr;
  std::size_t begin = 0;  // first byte not yet delivered
  std::size_t end = 0;    // one past the last byte held
  bool at_eof = false;
  bool in_line = false;  // the last piece delivered did not end its line
  int error = 0;         // errno of a failed read; reading stops there
  // While `pin` is set, the caller still views the bytes delivered from
  // data[pin] on: next_line_piece never moves the held bytes over them
  // (bytes from `begin` on move with the pin).
  // Where it would, it says false with `blocked` set, having moved
  // nothing; the caller keeps what it needs of [pin, begin), clears the pin and
  // asks again.
  std::size_t pin = NO_PIN;
  bool blocked = false;
  // How line ends are found: the fastest way this processor has, unless
  // a test asks for another.
  LineEndSearch search = fastest_line_end_search();
};

// One piece of a physical line, without its line end (LF, CR LF, or a
// CR alone).
struct LinePiece {
  const char* data = nullptr;
  std::size_t size = 0;
  bool first = false;  // the piece starts a physical line
  bool last = false;   // the piece ends it
  bool tab = false;    // a tab stands in it
};

// Makes `input` read from `file`, which it then owns, through `buffer`
// (SOURCE_BUFFER_SIZE bytes), which must outlive the reading and is used
// by nothing else meanwhile.
void bind_file_input(LineInput& input, std::unique_ptr<SequentialFile> file,
                     char* buffer);
// Makes `input` read `text`, which must outlive it, after a UTF-8 byte
// order mark at its start.
void bind_memory_input(LineInput& input, std::string_view text);
// Fills the buffer from the start of the file (once, before any piece is
// taken) and returns what it holds after a UTF-8 byte order mark at its
// start, which no piece delivers: the first block of the file, by which a
// binary file and the format are known.
std::string_view fill_first_block(LineInput& input);
// The next piece; false when nothing is left, or with `blocked` set when
// taking it would move bytes that `pin` holds. The first piece of a line
// holds min(line length, SOURCE_BUFFER_SIZE) bytes at least. Pieces stay
// where they were delivered until a later call moves the held bytes to
// the start of the buffer, which happens only where no line end is held.
[[nodiscard]] bool next_line_piece(LineInput& input, LinePiece& piece);

// The size of a UTF-8 byte order mark at the start of `text`: 3 or 0.
std::size_t byte_order_mark_size(std::string_view text);

}  // namespace tabulon
