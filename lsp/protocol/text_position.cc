/*
 * Converts between byte offsets and line and character positions, and edits text by such
 * positions. index_lines records the start and end of each line; offset_of and position_of use
 * that index to find the line, then count code units within it. In UTF-16 mode the counting walks
 * the line sequence by sequence through sequence_size, while in UTF-8 mode units are simply bytes.
 * An index fits only the text it was built from, so it must be rebuilt after an edit.
 */
#include "lsp/protocol/text_position.h"

#include <algorithm>

namespace tabulon {
namespace {

// The size of the UTF-8 sequence starting with `lead` at `at` in `text`
// when it is valid there, else 1; with its UTF-16 size in `units`.
std::size_t sequence_size(std::string_view text, std::size_t at,
                          std::uint32_t& units) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  units = 1;
  std::size_t size = 1;
  if (lead < 0x80) return 1;
  // Continuation bytes and the leads C0, C1 and F5 upward start no valid sequence, so they fall
  // through to the last branch and count as one byte, one unit.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
  } else {
    return 1;
  }
  // A sequence cut off by the end of the text counts its lead alone; the caller then meets the
  // remaining bytes one at a time.
  if (at + size > text.size()) return 1;
  for (std::size_t i = 1; i < size; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 1;
  }
  // Code points that take four bytes lie above U+FFFF and need a surrogate pair in UTF-16.
  if (size == 4) units = 2;
  return size;
}

}  // namespace

LineIndex index_lines(std::string_view text) {
  LineIndex lines;
  lines.starts.push_back(0);
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\n' || c == '\r') {
      lines.ends.push_back(at);
      // CR LF is stepped over as one line end; taken singly it would add an empty line between the
      // two.
      at += (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
      lines.starts.push_back(at);
      continue;
    }
    // Most bytes are neither: find the next line end in one call.
    const std::size_t next = text.find_first_of("\r\n", at);
    at = next == std::string_view::npos ? text.size() : next;
  }
  // Closes the last line, which has no line end, and keeps both vectors the same length. The text
  // "a\n" gives starts 0, 2 and ends 1, 2: its second line is empty.
  lines.ends.push_back(text.size());
  return lines;
}

std::uint32_t code_units(std::string_view line, PositionEncoding encoding) {
  if (encoding == PositionEncoding::utf8) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(line.size(), UINT32_MAX));
  }
  std::uint64_t count = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    std::uint32_t units = 1;
    at += sequence_size(line, at, units);
    count += units;
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX));
}

std::size_t byte_of_character(std::string_view line, std::uint32_t character,
                              PositionEncoding encoding) {
  if (encoding == PositionEncoding::utf8) {
    return std::min<std::size_t>(character, line.size());
  }
  std::uint64_t count = 0;
  std::size_t at = 0;
  // The count may jump past the target: with a four-byte character first and character 1 asked
  // for, one turn makes the count 2 and the result byte 4.
  while (at < line.size() && count < character) {
    std::uint32_t units = 1;
    at += sequence_size(line, at, units);
    count += units;
  }
  return at;
}

std::size_t offset_of(std::string_view text, const LineIndex& lines,
                      TextPosition position, PositionEncoding encoding) {
  if (position.line >= lines.starts.size()) return text.size();
  const std::size_t start = lines.starts[position.line];
  const std::size_t end = lines.ends[position.line];
  return start + byte_of_character(text.substr(start, end - start),
                                   position.character, encoding);
}

TextPosition position_of(std::string_view text, const LineIndex& lines,
                         std::size_t offset, PositionEncoding encoding) {
  offset = std::min(offset, text.size());
  // Finds the first line starting after the offset; the one before it holds the offset. As
  // starts[0] is 0, there is always one before.
  const auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
  const std::size_t line = static_cast<std::size_t>(after - lines.starts.begin()) - 1;
  const std::size_t start = lines.starts[line];
  // An offset inside a line end counts as the end of its line.
  const std::size_t end = std::min(offset, lines.ends[line]);
  return TextPosition{static_cast<std::uint32_t>(line),
                      code_units(text.substr(start, end - start), encoding)};
}

void apply_change(std::string& text, TextRange range,
                  std::string_view replacement, PositionEncoding encoding) {
  // Indexed afresh on each call, so in a series of changes each range is read against the text the
  // earlier ones left.
  const LineIndex lines = index_lines(text);
  const std::size_t start = offset_of(text, lines, range.start, encoding);
  // Keeps the unsigned subtraction below from wrapping when the range runs backwards.
  const std::size_t end =
      std::max(start, offset_of(text, lines, range.end, encoding));
  text.replace(start, end - start, replacement);
}

}  // namespace tabulon
