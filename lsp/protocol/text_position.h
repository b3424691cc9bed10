// lsp/protocol/text_position.h: positions in a document as the protocol
// counts them.
//
// Owns the mapping between byte offsets of a text and protocol positions
// (a 0-based line and a 0-based character in the negotiated encoding:
// UTF-16 code units by default, or bytes for `utf-8`), and the applying
// of a content change to a text. Line ends are LF, CR LF and a lone CR,
// as the protocol says. Bytes that are not valid UTF-8 count as one code
// unit each, so every byte offset has a position and back. Never
// allocates except for a LineIndex and an edited text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

enum class PositionEncoding : std::uint8_t { utf16, utf8 };

struct TextPosition {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  auto operator<=>(const TextPosition&) const = default;
};

struct TextRange {
  TextPosition start;
  TextPosition end;
  auto operator<=>(const TextRange&) const = default;
};

// Where each line of a text starts, its line ends excluded.
struct LineIndex {
  std::vector<std::size_t> starts;  // starts[0] is 0; one per line
  std::vector<std::size_t> ends;    // offset of each line's end
};

[[nodiscard]] LineIndex index_lines(std::string_view text);

// How many code units of `encoding` the bytes `line` take.
[[nodiscard]] std::uint32_t code_units(std::string_view line,
                                       PositionEncoding encoding);

// The byte offset in `line` of `character` code units; past the end of
// the line gives the line's size (the protocol's rule for a character
// past the end); inside a character (half of a surrogate pair) gives the
// start of the next one.
[[nodiscard]] std::size_t byte_of_character(std::string_view line,
                                            std::uint32_t character,
                                            PositionEncoding encoding);

// The byte offset of `position` in `text`: a line past the last gives the
// end of the text, a character past its line's end gives that line's end.
[[nodiscard]] std::size_t offset_of(std::string_view text,
                                    const LineIndex& lines,
                                    TextPosition position,
                                    PositionEncoding encoding);

// The position of byte offset `offset` (clamped to the text's size).
[[nodiscard]] TextPosition position_of(std::string_view text,
                                       const LineIndex& lines,
                                       std::size_t offset,
                                       PositionEncoding encoding);

// Replaces `range` of `text` with `replacement` (an incremental content
// change); a range whose end comes before its start replaces nothing at
// its start.
void apply_change(std::string& text, TextRange range,
                  std::string_view replacement, PositionEncoding encoding);

}  // namespace tabulon
