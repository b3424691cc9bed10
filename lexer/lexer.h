// lexer/lexer.h: the tokens of one file, before COPY is applied.
//
// Owns the words of a file's text: words, literals and their
// continuation over lines, separators, `*>` comments, and the
// comment-entries of the IDENTIFICATION DIVISION. Leaves the physical
// lines to source/line_input.h and what the format makes of each line to
// source/source_format.h; leaves COPY, EXEC SQL INCLUDE and REPLACING to
// the token reader (copy/token_reader.h), which stacks one lexer per file
// it has open.
//
// Pseudo-text delimiters come out as the word "==": the lexer always
// separates them from the words around them, so the COPY parser can trust
// that a word "==" is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "source/line_input.h"
#include "source/source_format.h"
#include "source/warning.h"

namespace tabulon {

struct Lexer {
  LineInput input;
  SourceLines source;  // the format and what the current line said
  WordClassifier word_class = nullptr;  // for Token::word_class
  std::uint32_t file = 0;  // what the tokens carry in their position
  std::uint32_t chain = 0;
  // Where warnings go, and the display path they name (start_lexer).
  std::vector<Warning>* warnings = nullptr;
  const std::string* display = nullptr;

  std::uint64_t line_number = 0;  // of the line being read
  std::uint32_t line = 0;         // the same, as positions give it
  // The cursor's fields are taken from a LinePiece or a LineText just
  // written field by field. p and end stand apart, and so do piece_last
  // and piece_tab, so that the compiler never copies them as one wide
  // pair: a wide load of bytes stored in parts waits until the stores are
  // done, at every line.
  const char* p = nullptr;  // next byte of the text to read
  const char* piece_start = nullptr;
  const char* end = nullptr;  // end of the current piece's text
  // Bytes from the cursor up to here may be loaded, past `end` too: the
  // rest of what the input holds, or of the line's expansion.
  const char* readable = nullptr;
  bool piece_last = true;          // no more text of this line follows
  std::uint64_t piece_column = 0;  // bytes of the line before piece_start
  bool piece_tab = false;          // a tab stands in the current piece

  // The text of a token that cannot view the piece it stands in: one
  // that goes on in another piece or line, a literal with a doubled quote
  // or a continued one.
  TokenText stored;

  // Set by a caller that keeps tokens' texts over several lex_token calls
  // (LineInput::pin): the pinned bytes that a read had to move, copied
  // here, and where they stood. `pinned_moves` counts the copies.
  std::string pinned_text;
  const char* pinned_from = nullptr;
  std::uint64_t pinned_moves = 0;

  bool pending_period = false;
  SourcePosition period_position;
  bool identification = false;  // inside an IDENTIFICATION DIVISION
  bool comment_entry = false;   // skipping a comment-entry
  std::uint8_t last_word = 0;   // what the previous word was, for the above
};

// Sets up `lexer` to read `input`'s text; format is fixed or free.
// `warnings` and `display` must outlive the lexer: a copybook is read at
// every COPY, so its display path is not copied each time.
void start_lexer(Lexer& lexer, SourceFormat format, bool debug_lines,
                 WordClassifier word_class, std::uint32_t file,
                 std::uint32_t chain, std::vector<Warning>& warnings,
                 const std::string& display);

// The next token of the file into `token`; false at the end of the
// file's text. Warns of an unterminated literal. The token's text views
// the current piece, the lexer's `stored` or a constant, and stays valid
// until the next call on the lexer, or its end.
[[nodiscard]] bool lex_token(Lexer& lexer, Token& token);

}  // namespace tabulon
