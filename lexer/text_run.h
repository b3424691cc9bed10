// lexer/text_run.h: the text of the token being read.
//
// Most tokens view the piece they stand in and are never copied; a token
// that goes on in another piece or line, or a literal with a doubled
// quote, collects its bytes in Lexer::stored, at most TOKEN_TEXT_LIMIT
// of them (Token::cut says some were left out). Inline: the lexer calls
// these in its inner loops. Internal to lexer/.
#pragma once

#include <cstddef>
#include <cstring>

#include "lexer/lexer.h"

namespace tabulon {

// The text of the token being read: the lexer's `stored` when
// `in_store`, followed by the bytes from `from` up to the cursor, all in
// the current piece. Bytes go into the store only before the cursor
// leaves their piece, so most tokens view the piece and are never copied.
struct TextRun {
  const char* from = nullptr;
  bool in_store = false;
};

inline void store_bounded(Lexer& lexer, Token& token, const char* text,
                          std::size_t size) {
  if (!append_text(lexer.stored, {text, size})) token.cut = true;
}

inline void store_blanks(Lexer& lexer, Token& token, std::size_t count) {
  TokenText& stored = lexer.stored;
  const std::size_t room = TOKEN_TEXT_LIMIT - stored.size;
  if (count > room) {
    count = room;
    token.cut = true;
  }
  std::memset(stored.bytes.data() + stored.size, ' ', count);
  stored.size += count;
}

// Moves the run's bytes up to `to` into the store; the run then starts at
// `to`.
inline void keep_run(Lexer& lexer, Token& token, TextRun& run, const char* to) {
  if (!run.in_store) {
    lexer.stored.size = 0;
    run.in_store = true;
  }
  store_bounded(lexer, token, run.from,
                static_cast<std::size_t>(to - run.from));
  run.from = to;
}

// Makes the run up to `to` the token's text: a view into the piece when
// nothing was stored, at most TOKEN_TEXT_LIMIT bytes of it.
inline void end_run(Lexer& lexer, Token& token, TextRun& run, const char* to) {
  if (run.in_store) {
    keep_run(lexer, token, run, to);
    token.text = lexer.stored.view();
    return;
  }
  std::size_t size = static_cast<std::size_t>(to - run.from);
  if (size > TOKEN_TEXT_LIMIT) {
    size = TOKEN_TEXT_LIMIT;
    token.cut = true;
  }
  token.text = {run.from, size};
}

}  // namespace tabulon
