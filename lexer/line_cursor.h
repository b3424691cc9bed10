// lexer/line_cursor.h: the lexer's place in its file's lines.
//
// A line comes from source/line_input.h in pieces; the cursor
// (Lexer::p, end, piece_start, piece_column, piece_last) walks the
// current piece, takes the next piece of the same line when it is used
// up, and takes the next line that holds text (source/source_format.h
// says which do) when the line is. Positions are 1-based columns of the
// line as written, tabs expanded where the line had one, and saturate at
// the largest 32-bit number. Internal to lexer/.
#pragma once

#include <cstdint>
#include <limits>

#include "lexer/lexer.h"

namespace tabulon {

inline std::uint32_t saturated(std::uint64_t value) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value < top ? value : top);
}

// The position of `at` on a line whose tabs were expanded.
SourcePosition expanded_position_at(const Lexer& lexer, const char* at);

// The position of `at`, a byte of the current piece.
[[gnu::always_inline]] inline SourcePosition position_at(const Lexer& lexer,
                                                         const char* at) {
  if (lexer.source.expanded_line) return expanded_position_at(lexer, at);
  return {lexer.file, lexer.line,
          saturated(lexer.piece_column +
                    static_cast<std::uint64_t>(at - lexer.piece_start) + 1),
          lexer.chain};
}

// Takes the next piece of the current line when the current one is used
// up; false when the line has no more.
bool next_piece_of_line(Lexer& lexer);

// True while text is left in the current line.
[[gnu::always_inline]] inline bool more(Lexer& lexer) {
  return lexer.p < lexer.end || next_piece_of_line(lexer);
}

// Drops what is left of the current line (a comment, the sequence area).
inline void drop_rest_of_line(Lexer& lexer) {
  lexer.p = lexer.end;
  lexer.piece_last = true;
}

// Takes the next physical line that holds text to read (skipping the
// rest of a comment-entry); false at the end of the file.
[[nodiscard]] bool load_line(Lexer& lexer);

// At the end of a fixed-format line with a token still open: takes the
// next line that holds text and says whether it continues that token,
// with the text at its first byte that is not blank.
[[nodiscard]] bool continues_on_next_line(Lexer& lexer);

}  // namespace tabulon
