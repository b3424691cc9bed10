// lexer/lexer.cc: words, separators and the dispatch of every token (see
// lexer/lexer.h).
//
// The cursor over pieces and lines is lexer/line_cursor.h, the token text
// that cannot view its piece lexer/text_run.h, literals lexer/literal.h
// and the comment-entry rule lexer/comment_entry.h.
#include "lexer/lexer.h"

#include <array>
#include <cstring>

#include "lexer/comment_entry.h"
#include "lexer/line_cursor.h"
#include "lexer/literal.h"
#include "lexer/text_run.h"
#include "lexer/word_bytes.h"
#include "source/text_bytes.h"

namespace tabulon {
namespace {

// The first letters of the words that the comment-entry rules look at
// outside an IDENTIFICATION DIVISION (ID..., DATA, DIVISION, ENVIRONMENT,
// PROCEDURE, PROGRAM-ID).
constexpr std::array<bool, 256> make_noted_first_bytes() {
  std::array<bool, 256> noted{};
  for (const char c : {'I', 'D', 'E', 'P', 'i', 'd', 'e', 'p'}) {
    noted[static_cast<unsigned char>(c)] = true;
  }
  return noted;
}

constexpr std::array<bool, 256> NOTED_FIRST_BYTES = make_noted_first_bytes();

// A period is a separator before these; `=` for pseudo-text that ends in
// a period (==CALL 'X'.==).
inline bool ends_period(char c) { return is_blank(c) || c == '='; }

// The texts of the tokens that are no view into a piece.
constexpr std::string_view PERIOD_TEXT = ".";
constexpr std::string_view OPEN_TEXT = "(";
constexpr std::string_view CLOSE_TEXT = ")";
constexpr std::string_view EQUAL_TEXT = "=";
constexpr std::string_view DELIMITER_TEXT = "==";

bool emit_period(Lexer& lexer, Token& token, const SourcePosition& at) {
  token.kind = TokenKind::period;
  token.cut = false;
  token.text = PERIOD_TEXT;
  token.position = at;
  if (lexer.last_word == COMMENT_PARAGRAPH && lexer.identification) {
    lexer.comment_entry = true;
    drop_rest_of_line(lexer);
  }
  lexer.last_word = OTHER_WORD;
  return true;
}

void start_token(Lexer& lexer, Token& token, TokenKind kind, const char* at) {
  token.kind = kind;
  token.cut = false;
  token.text = {};
  token.position = position_at(lexer, at);
}

// The rest of a word whose text so far is `run`, up to the cursor.
bool lex_word_rest(Lexer& lexer, Token& token, TextRun run) {
  for (;;) {
    const char* q =
        word_end(lexer.input.search, lexer.p, lexer.end, lexer.readable);
    lexer.p = q;
    if (q == lexer.end) {
      // The text read so far is kept before another piece or line
      // takes the place of this one.
      keep_run(lexer, token, run, q);
      if (!more(lexer)) {
        if (continues_on_next_line(lexer)) {
          run.from = lexer.p;
          continue;
        }
        token.text = lexer.stored.view();
        break;
      }
      run.from = lexer.p;
    }
    const char c = *lexer.p;
    const std::uint8_t kind = byte_class(c);
    if (kind == WORD) continue;  // the word goes on in the next piece
    if (kind == PERIOD || kind == STAR) {
      const SourcePosition at = position_at(lexer, lexer.p);
      const char* mark = lexer.p;
      ++lexer.p;
      const bool kept = lexer.p == lexer.end && !lexer.piece_last;
      if (kept) keep_run(lexer, token, run, mark);
      const bool next = more(lexer);
      const bool ends = (kind == PERIOD && (!next || ends_period(*lexer.p))) ||
                        (kind == STAR && next && *lexer.p == '>');
      if (ends) {
        if (kind == PERIOD) {
          lexer.pending_period = true;
          lexer.period_position = at;
        } else {
          drop_rest_of_line(lexer);
        }
        if (kept) {
          token.text = lexer.stored.view();
        } else {
          end_run(lexer, token, run, mark);
        }
        break;
      }
      if (kept) {  // the byte is part of the word, in the new piece
        store_bounded(lexer, token, &c, 1);
        run.from = lexer.p;
      }
      continue;
    }
    end_run(lexer, token, run, lexer.p);
    if (kind == QUOTE && other_literal_prefix(token.text)) {
      token.kind = TokenKind::other_literal;
      token.text = {};
      ++lexer.p;
      return lex_literal(lexer, token, c);
    }
    break;  // a blank, quote, parenthesis or `=` ends the word
  }
  note_word(lexer, token);
  return true;
}

}  // namespace

void start_lexer(Lexer& lexer, SourceFormat format, bool debug_lines,
                 WordClassifier word_class, std::uint32_t file,
                 std::uint32_t chain, std::vector<Warning>& warnings,
                 const std::string& display) {
  start_source_lines(lexer.source, format, debug_lines);
  lexer.word_class = word_class;
  lexer.file = file;
  lexer.chain = chain;
  lexer.warnings = &warnings;
  lexer.display = &display;
  lexer.p = lexer.end = lexer.piece_start = lexer.readable = nullptr;
  lexer.piece_last = true;
}

namespace {

// The word whose first byte is at `p`, in the current piece. The common
// word, which ends inside the piece at a blank, a parenthesis or a period
// before a blank, or at the end of its line, is read here with the cursor
// in registers: every write into the token's text could alias the
// lexer's fields, so lex_word_rest reloads them often.
[[gnu::always_inline]] inline bool lex_word(Lexer& lexer, Token& token,
                                            const char* p) {
  const char* const end = lexer.end;
  const char* q = word_end(lexer.input.search, p + 1, end, lexer.readable);
  const std::size_t size = static_cast<std::size_t>(q - p);
  if (q < end && size <= TOKEN_TEXT_LIMIT) {
    const std::uint8_t stop = byte_class(*q);
    const bool period =
        stop == PERIOD && (q + 1 < end ? ends_period(q[1]) : lexer.piece_last);
    if (stop == BLANK || stop == OPEN || stop == CLOSE || stop == EQUAL ||
        period) {
      token.kind = TokenKind::word;
      token.cut = false;
      token.position = position_at(lexer, p);
      if (period) {
        lexer.pending_period = true;
        lexer.period_position = position_at(lexer, q);
        ++q;
      }
      lexer.p = q;
      token.text = {p, size};
      if (NOTED_FIRST_BYTES[static_cast<unsigned char>(*p)] ||
          lexer.identification) {
        note_word(lexer, token);
      } else {
        lexer.last_word = OTHER_WORD;
      }
      return true;
    }
  }
  if (q == end && lexer.piece_last && size <= TOKEN_TEXT_LIMIT) {
    // A word that ends its line: it is whole unless the next line with
    // text continues it.
    token.kind = TokenKind::word;
    token.cut = false;
    token.position = position_at(lexer, p);
    lexer.p = q;
    if (lines_continue(lexer.source.format)) {
      // Looking for a continuation line reads the next lines, which may
      // move this one's bytes.
      token.cut = !assign_text(lexer.stored, {p, size});
      token.text = lexer.stored.view();
      if (continues_on_next_line(lexer)) {
        return lex_word_rest(lexer, token, TextRun{lexer.p, true});
      }
    } else {
      token.text = {p, size};
    }
    note_word(lexer, token);
    return true;
  }
  lexer.p = p;
  start_token(lexer, token, TokenKind::word, p);
  return lex_word_rest(lexer, token, TextRun{p, false});
}

// lex_token but for the word's class.
bool lex_text(Lexer& lexer, Token& token) {
  if (lexer.pending_period) {
    lexer.pending_period = false;
    return emit_period(lexer, token, lexer.period_position);
  }
  for (;;) {
    const char* p = skip_spaces(lexer.p, lexer.end);
    if (p < lexer.end && byte_class(*p) == WORD)
      return lex_word(lexer, token, p);
    lexer.p = p;
    if (!more(lexer)) {
      if (!load_line(lexer)) return false;
      continue;
    }
    const char* at = lexer.p;
    const char c = *at;
    const std::uint8_t kind = byte_class(c);
    switch (kind) {
      case BLANK:
        ++lexer.p;
        continue;
      case WORD:
        return lex_word(lexer, token, at);
      case QUOTE:
        start_token(lexer, token, TokenKind::literal, at);
        ++lexer.p;
        return lex_literal(lexer, token, c);
      case OPEN:
      case CLOSE:
        start_token(lexer, token,
                    c == '(' ? TokenKind::open_parenthesis
                             : TokenKind::close_parenthesis,
                    at);
        token.text = c == '(' ? OPEN_TEXT : CLOSE_TEXT;
        ++lexer.p;
        lexer.last_word = OTHER_WORD;
        return true;
      case EQUAL:
        start_token(lexer, token, TokenKind::word, at);
        ++lexer.p;
        if (more(lexer) && *lexer.p == '=') {
          ++lexer.p;
          token.text = DELIMITER_TEXT;
        } else {
          token.text = EQUAL_TEXT;
        }
        lexer.last_word = OTHER_WORD;
        return true;
      case PERIOD:
      case STAR: {
        start_token(lexer, token, TokenKind::word, at);
        ++lexer.p;
        // The byte starts a word unless it proves a separator; when the
        // piece ends behind it, it is kept before the next one comes.
        const bool kept = lexer.p == lexer.end && !lexer.piece_last;
        if (kept) token.cut = !assign_text(lexer.stored, {&c, 1});
        const bool next = more(lexer);
        if (c == '.' && (!next || ends_period(*lexer.p))) {
          return emit_period(lexer, token, token.position);
        }
        if (c == '*' && next && *lexer.p == '>') {
          drop_rest_of_line(lexer);
          continue;
        }
        return lex_word_rest(
            lexer, token, kept ? TextRun{lexer.p, true} : TextRun{at, false});
      }
      default:
        ++lexer.p;
        continue;
    }
  }
}

}  // namespace

bool lex_token(Lexer& lexer, Token& token) {
  if (!lex_text(lexer, token)) return false;
  token.word_class =
      token.kind == TokenKind::word && lexer.word_class != nullptr
          ? lexer.word_class(token.text)
          : 0;
  return true;
}

}  // namespace tabulon
