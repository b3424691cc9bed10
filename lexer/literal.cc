// lexer/literal.cc: reading a literal (see lexer/literal.h).
#include "lexer/literal.h"

#include <cstring>

#include "lexer/comment_entry.h"
#include "lexer/line_cursor.h"
#include "lexer/text_run.h"
#include "source/text_bytes.h"

namespace tabulon {

bool other_literal_prefix(std::string_view text) {
  if (text.size() == 1) {
    const char c = upper(text[0]);
    return c == 'X' || c == 'Z' || c == 'N' || c == 'G' || c == 'B' || c == 'U';
  }
  return text.size() == 2 && (same_word(text, "NX") || same_word(text, "BX") ||
                              same_word(text, "UX") || same_word(text, "NC"));
}

// The rest of a literal whose opening quote `quote` is behind `lexer.p`.
bool lex_literal(Lexer& lexer, Token& token, char quote) {
  TextRun run{lexer.p, false};
  for (;;) {
    const std::size_t left = static_cast<std::size_t>(lexer.end - lexer.p);
    const char* q = static_cast<const char*>(std::memchr(lexer.p, quote, left));
    if (q == nullptr) {
      lexer.p = lexer.end;
      keep_run(lexer, token, run, lexer.end);
      if (more(lexer)) {
        run.from = lexer.p;
        continue;
      }
      // The line ends inside the literal. In fixed format it runs to
      // column 72 and may go on after the first quote of a continuation
      // line.
      const std::size_t pad = FIXED_TEXT_END - lexer.source.text_stop;
      const std::uint64_t line = lexer.line_number;
      if (continues_on_next_line(lexer)) {
        store_blanks(lexer, token, pad);
        if (*lexer.p == '"' || *lexer.p == '\'') ++lexer.p;
        run.from = lexer.p;
        continue;
      }
      if (lexer.warnings != nullptr) {
        lexer.warnings->push_back(
            {*lexer.display, saturated(line), "unterminated literal", {}});
      }
      token.text = lexer.stored.view();
      return true;
    }
    lexer.p = q + 1;
    if (lexer.p < lexer.end) {
      if (*lexer.p == quote) {  // a doubled quote stands for one
        keep_run(lexer, token, run, q + 1);
        ++lexer.p;
        run.from = lexer.p;
        continue;
      }
      end_run(lexer, token, run, q);
      lexer.last_word = OTHER_WORD;
      return true;
    }
    // The quote ends the piece: a doubled one may stand in the next.
    if (lexer.piece_last) {
      end_run(lexer, token, run, q);
      lexer.last_word = OTHER_WORD;
      return true;
    }
    keep_run(lexer, token, run, q);
    if (more(lexer) && *lexer.p == quote) {
      store_bounded(lexer, token, &quote, 1);
      ++lexer.p;
      run.from = lexer.p;
      continue;
    }
    token.text = lexer.stored.view();
    lexer.last_word = OTHER_WORD;
    return true;
  }
}

}  // namespace tabulon
