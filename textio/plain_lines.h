// textio/plain_lines.h: finding the lines that need no exact reading.
//
// For a key of four bytes and a record width, a plain line is one that
// read_text_record delivers as one record and in which the key cannot
// stand: it ends in LF; no four of its bytes in a row equal the key; its
// only control bytes are TABs and a CR right before the LF; and its
// columns (TABs taken to their stops, that CR not counted) stay below the
// record width. Its record then holds its bytes as they stand, TABs turned
// to spaces, so no word of that record holds the key either.
//
// find_plain_lines measures the run of plain lines at the start of bytes
// already read; skip_plain_records (textio/text_file.h) moves a file past
// them. The search has a portable version, the reference, and versions
// for SSE2 and AVX2 where the processor offers them: every version gives
// the same result for the same bytes. Nothing here reads a file,
// allocates or keeps state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tabulon {

inline constexpr std::size_t PLAIN_KEY_LENGTH = 4;
// How many bytes past the end of its range find_plain_lines may load. It
// never lets their values change its result.
inline constexpr std::size_t PLAIN_LINES_OVERRUN = 64 + PLAIN_KEY_LENGTH - 1;

enum class PlainLineSearch : std::uint8_t { portable, sse2, avx2 };

// Whether this processor runs `search`.
[[nodiscard]] bool can_run(PlainLineSearch search);

// The fastest search that this processor runs.
[[nodiscard]] PlainLineSearch fastest_plain_line_search();

struct PlainLines {
  std::size_t byte_count = 0;  // the lines' bytes, their LFs included
  std::size_t line_count = 0;
};

// The plain lines at the start of bytes[0, size), up to the first line
// that is not plain or does not end before `size`. Needs a `search` that
// can_run allows, a width of at least 1, and PLAIN_LINES_OVERRUN bytes
// after the range that may be read. Reads nothing else, writes nothing.
[[nodiscard]] PlainLines find_plain_lines(
    PlainLineSearch search, const unsigned char* bytes, std::size_t size,
    std::span<const char, PLAIN_KEY_LENGTH> key, std::size_t width);

}  // namespace tabulon
