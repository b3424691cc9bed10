#include "lexer/lexer.h"

#include <array>
#include <cstring>
#include <limits>

#include "source/text_bytes.h"

namespace tabulon {
namespace {

// What a byte does between and inside words. Every byte has a class, so
// no input can reach an unhandled case.
enum ByteClass : std::uint8_t {
  BLANK,   // space, tab, comma, semicolon, control characters
  WORD,    // part of a word
  QUOTE,   // ' or "
  OPEN,    // (
  CLOSE,   // )
  PERIOD,  // .: a separator only before a blank or the line end
  STAR,    // *: part of a word unless `*>` starts a comment
  EQUAL,   // =: `==` delimits pseudo-text, so = never joins a word
};

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) classes[c] = BLANK_BYTES[c] ? BLANK : WORD;
  classes['\''] = QUOTE;
  classes['"'] = QUOTE;
  classes['('] = OPEN;
  classes[')'] = CLOSE;
  classes['.'] = PERIOD;
  classes['*'] = STAR;
  classes['='] = EQUAL;
  return classes;
}

constexpr std::array<std::uint8_t, 256> BYTE_CLASSES = make_byte_classes();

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

inline std::uint8_t byte_class(char c) {
  return BYTE_CLASSES[static_cast<unsigned char>(c)];
}
// A period is a separator before these; `=` for pseudo-text that ends in
// a period (==CALL 'X'.==).
inline bool ends_period(char c) { return is_blank(c) || c == '='; }

// What the previous word of a file was, as far as the comment-entries
// care.
enum LastWord : std::uint8_t {
  OTHER_WORD,
  IDENTIFICATION_WORD,  // IDENTIFICATION or ID
  DIVISION_NAME,        // ENVIRONMENT, DATA or PROCEDURE
  COMMENT_PARAGRAPH,    // AUTHOR, INSTALLATION, ...
};

constexpr std::string_view COMMENT_PARAGRAPHS[] = {
    "AUTHOR",        "INSTALLATION", "DATE-WRITTEN",
    "DATE-COMPILED", "SECURITY",     "REMARKS"};

bool is_comment_paragraph(std::string_view word) {
  for (std::string_view name : COMMENT_PARAGRAPHS) {
    if (same_word(word, name)) return true;
  }
  return false;
}

std::uint32_t saturated(std::uint64_t value) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value < top ? value : top);
}

// The texts of the tokens that are no view into a piece.
constexpr std::string_view PERIOD_TEXT = ".";
constexpr std::string_view OPEN_TEXT = "(";
constexpr std::string_view CLOSE_TEXT = ")";
constexpr std::string_view EQUAL_TEXT = "=";
constexpr std::string_view DELIMITER_TEXT = "==";

// The text of the token being read: the lexer's `stored` when
// `in_store`, followed by the bytes from `from` up to the cursor, all in
// the current piece. Bytes go into the store only before the cursor
// leaves their piece, so most tokens view the piece and are never copied.
struct TextRun {
  const char* from = nullptr;
  bool in_store = false;
};

void store_bounded(Lexer& lexer, Token& token, const char* text,
                   std::size_t size) {
  if (!append_text(lexer.stored, {text, size})) token.cut = true;
}

void store_blanks(Lexer& lexer, Token& token, std::size_t count) {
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
void keep_run(Lexer& lexer, Token& token, TextRun& run, const char* to) {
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
void end_run(Lexer& lexer, Token& token, TextRun& run, const char* to) {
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

SourcePosition expanded_position_at(const Lexer& lexer, const char* at) {
  return {lexer.file, lexer.line, expanded_byte(lexer.source, at) + 1,
          lexer.chain};
}

[[gnu::always_inline]] inline SourcePosition position_at(const Lexer& lexer,
                                                         const char* at) {
  if (lexer.source.expanded_line) return expanded_position_at(lexer, at);
  return {lexer.file, lexer.line,
          saturated(lexer.piece_column +
                    static_cast<std::uint64_t>(at - lexer.piece_start) + 1),
          lexer.chain};
}

// Takes `piece` as the current text.
void take_piece(Lexer& lexer, const LinePiece& piece) {
  lexer.piece_start = piece.data;
  lexer.p = piece.data;
  lexer.end = piece.data + piece.size;
  lexer.piece_last = piece.last;
  lexer.piece_tab = piece.tab;
}

// Takes the next piece of the current line when the current one is used
// up; false when the line has no more.
bool next_piece_of_line(Lexer& lexer) {
  while (lexer.p == lexer.end) {
    if (lexer.piece_last) return false;
    LinePiece piece;
    const std::uint64_t used =
        static_cast<std::uint64_t>(lexer.end - lexer.piece_start);
    if (!next_line_piece(lexer.input, piece)) {
      lexer.piece_last = true;
      return false;
    }
    lexer.piece_column += used;
    take_piece(lexer, piece);
  }
  return true;
}

// True while text is left in the current line.
[[gnu::always_inline]] inline bool more(Lexer& lexer) {
  return lexer.p < lexer.end || next_piece_of_line(lexer);
}

// Drops what is left of the current line (a comment, the sequence area).
void drop_rest_of_line(Lexer& lexer) {
  lexer.p = lexer.end;
  lexer.piece_last = true;
}

// A comment-entry goes on until a line that shows the next paragraph or
// division: in fixed format any text in area A, and nothing else, since
// an entry's own text in area B may start with any word (END OF DAY); in
// free format, which has no areas, a line that starts with an
// IDENTIFICATION DIVISION paragraph name, PROGRAM-ID, END (of END
// PROGRAM), COPY, or a division or section header.
bool ends_comment_entry(const Lexer& lexer, const LineText& line) {
  if (const std::optional<bool> area_a =
          area_a_holds_text(lexer.source, line)) {
    return *area_a;
  }
  const char* s = skip_spaces(lexer.p, lexer.end);
  const std::string_view word = name_at(s, lexer.end);
  if (word.empty()) return false;
  if (is_comment_paragraph(word) || same_word(word, "PROGRAM-ID") ||
      same_word(word, "END") || same_word(word, "COPY")) {
    return true;
  }
  const char* n = skip_spaces(s + word.size(), lexer.end);
  const std::string_view next = name_at(n, lexer.end);
  return same_word(next, "DIVISION") || same_word(next, "SECTION");
}

// Takes the next physical line that holds text to read; false at the end
// of the file.
bool load_line(Lexer& lexer) {
  LinePiece piece;
  for (;;) {
    // A skipped line leaves nothing to read, also once the file ends, so
    // that every later call finds the end again.
    drop_rest_of_line(lexer);
    while (lexer.input.in_line) {  // the unread rest of the last line
      if (!next_line_piece(lexer.input, piece)) return false;
    }
    if (!next_line_piece(lexer.input, piece)) return false;
    ++lexer.line_number;
    lexer.line = saturated(lexer.line_number);
    lexer.piece_column = 0;
    take_piece(lexer, piece);
    const LineText line =
        read_line_text(lexer.source, lexer.p, lexer.end, lexer.piece_tab);
    if (!lexer.source.note.empty()) [[unlikely]] {
      if (lexer.warnings != nullptr) {
        lexer.warnings->push_back(
            {lexer.display, lexer.line, std::move(lexer.source.note), {}});
      }
      lexer.source.note.clear();
    }
    if (lexer.source.expanded_line) lexer.piece_start = line.line_start;
    if (!line.code) continue;
    lexer.p = line.begin;
    lexer.end = line.end;
    if (line.rest_dropped) lexer.piece_last = true;
    if (lexer.comment_entry) {
      if (!ends_comment_entry(lexer, line)) continue;
      lexer.comment_entry = false;
    }
    return true;
  }
}

// At the end of a fixed-format line with a token still open: takes the
// next line that holds text and says whether it continues that token,
// with the text at its first byte that is not blank.
bool continues_on_next_line(Lexer& lexer) {
  if (!lines_continue(lexer.source.format)) return false;
  for (;;) {
    if (!load_line(lexer)) return false;
    lexer.p = skip_spaces(lexer.p, lexer.end);
    if (lexer.p < lexer.end) return lexer.source.continuation;
  }
}

// Notes a word for the comment-entry rule.
void note_word(Lexer& lexer, const Token& token) {
  const std::string_view word = token.text;
  std::uint8_t last = OTHER_WORD;
  // Most words start with none of these letters, so they cost one test.
  switch (upper(word[0])) {
    case 'I':
      if (same_word(word, "ID") || same_word(word, "IDENTIFICATION")) {
        last = IDENTIFICATION_WORD;
      }
      break;
    case 'D':
      if (same_word(word, "DATA")) last = DIVISION_NAME;
      if (same_word(word, "DIVISION")) {
        if (lexer.last_word == IDENTIFICATION_WORD) lexer.identification = true;
        if (lexer.last_word == DIVISION_NAME) lexer.identification = false;
      }
      break;
    case 'E':
      if (same_word(word, "ENVIRONMENT")) last = DIVISION_NAME;
      break;
    case 'P':
      if (same_word(word, "PROCEDURE")) last = DIVISION_NAME;
      if (same_word(word, "PROGRAM-ID")) lexer.identification = true;
      break;
    default:
      break;
  }
  if (lexer.identification && last == OTHER_WORD &&
      is_comment_paragraph(word)) {
    last = COMMENT_PARAGRAPH;
  }
  lexer.last_word = last;
}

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
            {lexer.display, saturated(line), "unterminated literal", {}});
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

// The rest of a word whose text so far is `run`, up to the cursor.
bool lex_word_rest(Lexer& lexer, Token& token, TextRun run) {
  for (;;) {
    const char* q = lexer.p;
    while (q < lexer.end && byte_class(*q) == WORD) ++q;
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
                 std::string display) {
  start_source_lines(lexer.source, format, debug_lines);
  lexer.word_class = word_class;
  lexer.file = file;
  lexer.chain = chain;
  lexer.warnings = &warnings;
  lexer.display = std::move(display);
  lexer.p = lexer.end = lexer.piece_start = nullptr;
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
  const char* q = p + 1;
  while (q < end && byte_class(*q) == WORD) ++q;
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
