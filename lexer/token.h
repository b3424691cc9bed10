// lexer/token.h: the unit of COBOL text that the call model reads.
//
// The reader (copy/token_reader.h) turns a source file and the copybooks
// it brings in into one stream of these tokens, with comments, sequence
// areas, comment-entries and separators (blank, comma, semicolon) gone,
// each COPY statement replaced by one copy_statement token and the
// copybook's tokens, and REPLACING already applied. Every token
// knows where it stands: the file it was read from (the source or a
// copybook), its line and byte column there, and the chain of COPY
// statements that brought that file in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tabulon {

enum class TokenKind : std::uint8_t {
  // A COBOL word, a numeric literal, a PICTURE string or any other run of
  // characters between separators. `text` is as written (case kept).
  word,
  // An alphanumeric literal in quotes or apostrophes. `text` is its value:
  // the quotes gone, doubled quotes made single, continued pieces joined.
  literal,
  // A literal that can never name a program: X'..', Z'..', N'..', G'..',
  // NX'..' and their kind. `text` is the value inside the quotes.
  other_literal,
  // A period that ends a sentence or an entry (one followed by a blank, a
  // line end or the end of the text).
  period,
  open_parenthesis,
  close_parenthesis,
  // Given by the token reader (copy/token_reader.h), never by the lexer,
  // at each COPY statement and EXEC SQL INCLUDE it reads, found or not,
  // before the copybook's own tokens: `text` is the copybook name as
  // written, the position that of the COPY (or EXEC) word, and
  // Token::copybook says which file was read.
  copy_statement,
};

// Token::copybook of a copy_statement whose copybook was not read (not
// found, or refused with a warning).
inline constexpr std::uint32_t NO_COPYBOOK = 0xFFFFFFFF;

// Where a token stands. `file` indexes the reader's file table (0 is the
// source itself), `chain` its table of COPY chains (0: read from the
// source directly, not through COPY).
struct SourcePosition {
  std::uint32_t file = 0;
  std::uint32_t line = 0;    // 1-based, as an editor counts lines
  std::uint32_t column = 0;  // 1-based byte column in that physical line
  std::uint32_t chain = 0;
};

// Longest text a token keeps. A longer word or literal keeps its first
// TOKEN_TEXT_LIMIT bytes and sets `cut`, so a line of any length costs
// bounded memory.
inline constexpr std::size_t TOKEN_TEXT_LIMIT = 4096;

// Says what a word is to the reader's caller (ReadOptions::word_class in
// copy/token_reader.h): never 0, and a function of the word's text alone.
using WordClassifier = std::uint8_t (*)(std::string_view word);

// A token does not own its text: `text` views bytes that whoever made the
// token keeps. One that next_token (copy/token_reader.h) gives views the
// reader's read buffer, a cached copybook's text or a string of the
// reader's own, and stays valid only until the next call on that reader
// (or its end): a caller that keeps a token's text longer copies it.
struct Token {
  TokenKind kind = TokenKind::word;
  bool cut = false;
  // For a word, what ReadOptions::word_class said of its text; 0 for
  // every other token, and when the reader was given no word_class.
  std::uint8_t word_class = 0;
  // For a copy_statement, the index in the reader's file table of the
  // copybook it read, or NO_COPYBOOK; meaningless for every other kind.
  std::uint32_t copybook = NO_COPYBOOK;
  std::string_view text;
  SourcePosition position;
};

// At most TOKEN_TEXT_LIMIT bytes of text held in place, for whoever must
// keep a token's text past the next read: no allocation, every write
// bounded.
struct TokenText {
  TokenText() {}  // the bytes past `size` are never read, so not cleared
  std::size_t size = 0;
  std::array<char, TOKEN_TEXT_LIMIT> bytes;

  std::string_view view() const { return {bytes.data(), size}; }
};

// Appends as much of `more` as fits; false when some of it did not.
[[nodiscard]] inline bool append_text(TokenText& text, std::string_view more) {
  const std::size_t room = TOKEN_TEXT_LIMIT - text.size;
  const bool fits = more.size() <= room;
  const std::size_t size = fits ? more.size() : room;
  if (size > 0) std::memcpy(text.bytes.data() + text.size, more.data(), size);
  text.size += size;
  return fits;
}

// Makes `text` the first TOKEN_TEXT_LIMIT bytes of `from`; false when
// that is not all of it.
[[nodiscard]] inline bool assign_text(TokenText& text, std::string_view from) {
  text.size = 0;
  return append_text(text, from);
}

}  // namespace tabulon
