#include "cobol/text_lexer.h"

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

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
  for (int c = 0; c < 256; ++c) classes[c] = c < 0x20 ? BLANK : WORD;
  classes[' '] = BLANK;
  classes[','] = BLANK;
  classes[';'] = BLANK;
  classes[0x7f] = BLANK;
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
inline bool is_blank(char c) { return byte_class(c) == BLANK; }
// A period is a separator before these; `=` for pseudo-text that ends in
// a period (==CALL 'X'.==).
inline bool ends_period(char c) { return is_blank(c) || c == '='; }
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }
inline char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// Letters, digits, hyphen and underscore: the characters of a COBOL word
// as the format rules and directives look at them.
inline bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_';
}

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

// The word at `s` (name characters only), up to `e`.
std::string_view name_at(const char* s, const char* e) {
  const char* q = s;
  while (q < e && is_name_char(*q)) ++q;
  return {s, static_cast<std::size_t>(q - s)};
}

// Past a run of blanks; spaces go eight bytes at a time: the first byte
// that is not a space is the lowest non-zero byte of the word XOR eight
// spaces.
const char* skip_long_spaces(const char* s, const char* e) {
  constexpr std::uint64_t SPACES = 0x2020202020202020ULL;
  if constexpr (std::endian::native == std::endian::little) {
    while (e - s >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s, 8);
      const std::uint64_t other = word ^ SPACES;
      if (other != 0) {
        s += std::countr_zero(other) / 8;
        break;
      }
      s += 8;
    }
  }
  while (s < e && is_blank(*s)) ++s;
  return s;
}

// Past the blanks at `s`. Most runs are one or two bytes; longer ones are
// the indentation of fixed-format code.
[[gnu::always_inline]] inline const char* skip_spaces(const char* s,
                                                      const char* e) {
  if (s == e || !is_blank(*s)) return s;
  ++s;
  if (s == e || !is_blank(*s)) return s;
  return skip_long_spaces(s + 1, e);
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
  const auto column = static_cast<std::size_t>(at - lexer.expanded.data());
  return {lexer.file, lexer.line,
          lexer.expanded_bytes[column < FIXED_TEXT_END ? column
                                                       : FIXED_TEXT_END - 1] +
              1,
          lexer.chain};
}

[[gnu::always_inline]] inline SourcePosition position_at(const Lexer& lexer,
                                                         const char* at) {
  if (lexer.expanded_line) return expanded_position_at(lexer, at);
  return {lexer.file, lexer.line,
          saturated(lexer.piece_column +
                    static_cast<std::uint64_t>(at - lexer.piece_start) + 1),
          lexer.chain};
}

// Takes `piece` as the current text, without a CR before the line end.
void take_piece(Lexer& lexer, const LinePiece& piece) {
  std::size_t size = piece.size;
  if (piece.last && size > 0 && piece.data[size - 1] == '\r') --size;
  lexer.piece_start = piece.data;
  lexer.p = piece.data;
  lexer.end = piece.data + size;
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

// `>>SOURCE [FORMAT] [IS] FREE|FIXED` once `s` is past `>>`.
void read_source_directive(Lexer& lexer, const char* s, const char* e) {
  s = skip_spaces(s, e);
  std::string_view word = name_at(s, e);
  if (same_word(word, "FORMAT")) {
    s = skip_spaces(s + word.size(), e);
    word = name_at(s, e);
  }
  if (same_word(word, "IS")) {
    s = skip_spaces(s + word.size(), e);
    word = name_at(s, e);
  }
  if (same_word(word, "FREE")) lexer.format = SourceFormat::free;
  if (same_word(word, "FIXED")) lexer.format = SourceFormat::fixed;
}

// SOURCEFORMAT"FREE" (or "FIXED", or in parentheses) anywhere in a SET
// directive.
void read_set_directive(Lexer& lexer, const char* s, const char* e) {
  constexpr std::string_view key = "SOURCEFORMAT";
  for (; s + key.size() <= e; ++s) {
    if (!same_word({s, key.size()}, key)) continue;
    const char* v = s + key.size();
    while (v < e && (is_space(*v) || *v == '"' || *v == '\'' || *v == '(' ||
                     *v == '=')) {
      ++v;
    }
    const std::string_view word = name_at(v, e);
    if (same_word(word, "FREE")) lexer.format = SourceFormat::free;
    if (same_word(word, "FIXED")) lexer.format = SourceFormat::fixed;
    return;
  }
}

enum class LineKind { skip, code };

// A directive line starting at `s` (at `>>` or `$`). Sets the text to the
// code of a debugging line that is read as code; otherwise the line is
// skipped.
LineKind read_directive(Lexer& lexer, const char* s, const char* e) {
  if (*s == '$') {
    const std::string_view word = name_at(s + 1, e);
    if (same_word(word, "SET")) read_set_directive(lexer, s + 4, e);
    return LineKind::skip;
  }
  const char* w = skip_spaces(s + 2, e);
  const std::string_view word = name_at(w, e);
  if (same_word(word, "D")) {
    if (!lexer.debug_lines) return LineKind::skip;
    lexer.p = w + 1;
    lexer.end = e;
    return LineKind::code;
  }
  if (same_word(word, "SOURCE")) read_source_directive(lexer, w + 6, e);
  if (same_word(word, "SET")) read_set_directive(lexer, w + 3, e);
  return LineKind::skip;
}

bool starts_directive(const char* s, const char* e) {
  if (e - s >= 2 && s[0] == '>' && s[1] == '>') return true;
  return e - s >= 4 && s[0] == '$' && same_word({s + 1, 3}, "SET");
}

// Sets the text of a fixed-format line from its first piece.
LineKind classify_fixed_line(Lexer& lexer, const char* s, const char* e) {
  const std::size_t size = static_cast<std::size_t>(e - s);
  const char* first = s;
  while (first < e && first < s + 6 && *first == ' ') ++first;
  if (first < s + 6 && first < e &&
      (*first == '>' || *first == '$' || *first == '*')) {
    // A directive or a `*>` comment in the sequence area: a sequence
    // number never starts with either.
    if (starts_directive(first, e)) return read_directive(lexer, first, e);
    if (e - first >= 2 && first[0] == '*' && first[1] == '>') {
      return LineKind::skip;
    }
  }
  const char indicator = size > 6 ? s[6] : ' ';
  if (indicator == '*' || indicator == '/') return LineKind::skip;
  if ((indicator == 'D' || indicator == 'd') && !lexer.debug_lines) {
    return LineKind::skip;
  }
  if (indicator == '$') return read_directive(lexer, s + 6, e);
  const std::size_t stop = size < FIXED_TEXT_END ? size : FIXED_TEXT_END;
  const std::size_t start = size < 7 ? size : 7;
  lexer.p = s + start;
  lexer.end = s + stop;
  lexer.piece_last = true;  // columns 73 on are never read
  lexer.text_stop = stop;
  lexer.continuation = indicator == '-';
  lexer.p = skip_spaces(lexer.p, lexer.end);
  if (lexer.p < lexer.end && (*lexer.p == '>' || *lexer.p == '$') &&
      starts_directive(lexer.p, lexer.end)) {
    return read_directive(lexer, lexer.p, lexer.end);
  }
  return LineKind::code;
}

LineKind classify_free_line(Lexer& lexer, const char* e) {
  lexer.continuation = false;
  const char* first = skip_spaces(lexer.p, e);
  if (starts_directive(first, e)) return read_directive(lexer, first, e);
  return LineKind::code;
}

// A comment-entry goes on until a line that shows the next paragraph or
// division: in fixed format any text in area A, and nothing else, since
// an entry's own text in area B may start with any word (END OF DAY); in
// free format, which has no areas, a line that starts with an
// IDENTIFICATION DIVISION paragraph name, PROGRAM-ID, END (of END
// PROGRAM), COPY, or a division or section header.
bool ends_comment_entry(const Lexer& lexer, const char* line_start) {
  if (lexer.format == SourceFormat::fixed) {
    const char* area_a = line_start + 7;
    const char* area_b =
        line_start + 11 < lexer.end ? line_start + 11 : lexer.end;
    for (const char* q = area_a; q < area_b; ++q) {
      if (!is_blank(*q)) return true;
    }
    return false;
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

// A fixed-format line with tabs, read from its expansion.
void expand_tabs(Lexer& lexer) {
  const std::size_t size = static_cast<std::size_t>(lexer.end - lexer.p);
  const std::size_t head = size < FIXED_TEXT_END ? size : FIXED_TEXT_END;
  if (!lexer.piece_tab || std::memchr(lexer.p, '\t', head) == nullptr) return;
  std::size_t column = 0;
  for (std::size_t i = 0; i < size && column < FIXED_TEXT_END; ++i) {
    const char c = lexer.p[i];
    do {
      lexer.expanded[column] = c == '\t' ? ' ' : c;
      lexer.expanded_bytes[column] = static_cast<std::uint32_t>(i);
      ++column;
    } while (c == '\t' && column % TAB_COLUMNS != 0 && column < FIXED_TEXT_END);
  }
  lexer.expanded_line = true;
  lexer.piece_start = lexer.expanded.data();
  lexer.p = lexer.expanded.data();
  lexer.end = lexer.p + column;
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
    lexer.expanded_line = false;
    if (lexer.format == SourceFormat::fixed) expand_tabs(lexer);
    const char* line_start = lexer.p;
    const LineKind kind = lexer.format == SourceFormat::fixed
                              ? classify_fixed_line(lexer, lexer.p, lexer.end)
                              : classify_free_line(lexer, lexer.end);
    if (kind == LineKind::skip) continue;
    if (lexer.comment_entry) {
      if (!ends_comment_entry(lexer, line_start)) continue;
      lexer.comment_entry = false;
    }
    return true;
  }
}

// At the end of a fixed-format line with a token still open: takes the
// next line that holds text and says whether it continues that token,
// with the text at its first byte that is not blank.
bool continues_on_next_line(Lexer& lexer) {
  if (lexer.format != SourceFormat::fixed) return false;
  for (;;) {
    if (!load_line(lexer)) return false;
    lexer.p = skip_spaces(lexer.p, lexer.end);
    if (lexer.p < lexer.end) return lexer.continuation;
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
      const std::size_t pad = FIXED_TEXT_END - lexer.text_stop;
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
bool lex_word(Lexer& lexer, Token& token, TextRun run) {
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

namespace {

// The read buffer of the source a thread read last, kept for its next
// one: a buffer of this size given back to the C library at the end of
// every file makes it merge its free lists each time.
thread_local std::unique_ptr<char[]> spare_buffer;

}  // namespace

LineInput::~LineInput() {
  if (storage != nullptr && spare_buffer == nullptr) {
    spare_buffer = std::move(storage);
  }
}

namespace {

// A UTF-8 byte order mark, which some editors write at the start of a
// file and then never show: it is not text, and columns count after it.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

std::size_t byte_order_mark_size(std::string_view text) {
  return text.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
}

}  // namespace

void bind_file_input(LineInput& input, std::unique_ptr<SequentialFile> file) {
  input.file = std::move(file);
  // Not value-initialised: only bytes that a read filled are ever looked
  // at.
  if (input.storage == nullptr) input.storage = std::move(spare_buffer);
  if (input.storage == nullptr)
    input.storage.reset(new char[SOURCE_BUFFER_SIZE]);
  input.data = input.storage.get();
  input.begin = 0;
  input.end = 0;
  input.at_eof = false;
  input.in_line = false;
  input.error = 0;
}

void bind_memory_input(LineInput& input, std::string_view text) {
  input.file.reset();
  input.storage.reset();
  input.data = text.data();
  input.begin = byte_order_mark_size(text);
  input.end = text.size();
  input.at_eof = true;
  input.in_line = false;
  input.error = 0;
}

namespace {

// Reads into the free end of the buffer; false when nothing more comes.
bool read_more(LineInput& input) {
  if (input.at_eof) return false;
  char* buffer = input.storage.get();
  const std::size_t got = input.file->read(
      {buffer + input.end, SOURCE_BUFFER_SIZE - input.end});
  if (got > 0) {
    input.end += got;
    return true;
  }
  input.error = input.file->error;
  input.at_eof = true;
  return false;
}

}  // namespace

std::string_view fill_first_block(LineInput& input) {
  if (input.file != nullptr) {
    while (input.end < SOURCE_BUFFER_SIZE && read_more(input)) {
    }
  }
  const std::size_t size = input.file != nullptr || input.end < SOURCE_BUFFER_SIZE
                               ? input.end
                               : SOURCE_BUFFER_SIZE;
  if (input.begin == 0) input.begin = byte_order_mark_size({input.data, size});
  return {input.data + input.begin, size - input.begin};
}

bool next_line_piece(LineInput& input, LinePiece& piece) {
  for (;;) {
    const char* start = input.data + input.begin;
    const std::size_t held = input.end - input.begin;
    const LineEnd line_end = find_line_end(start, held);
    if (line_end.end < held) {
      piece = {start, line_end.end, !input.in_line, true, line_end.tab};
      input.begin += line_end.end + 1;
      input.in_line = false;
      return true;
    }
    if (input.file == nullptr || input.at_eof) {
      if (held == 0 && !input.in_line) return false;
      piece = {start, held, !input.in_line, true, line_end.tab};
      input.begin = input.end;
      input.in_line = false;
      return true;
    }
    if (input.begin > 0) {
      std::memmove(input.storage.get(), start, held);
      input.begin = 0;
      input.end = held;
    }
    if (input.end == SOURCE_BUFFER_SIZE) {  // a line longer than the buffer
      piece = {input.data, input.end, !input.in_line, false, line_end.tab};
      input.begin = input.end;
      input.in_line = true;
      return true;
    }
    read_more(input);
  }
}

LineEnd find_line_end_portable(const char* text, std::size_t size) {
  bool tab = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\n') return {i, tab};
    tab = tab || text[i] == '\t';
  }
  return {size, tab};
}

LineEnd find_line_end(const char* text, std::size_t size) {
#if defined(__SSE2__)
  const __m128i line_feeds = _mm_set1_epi8('\n');
  const __m128i tabs = _mm_set1_epi8('\t');
  bool tab = false;
  std::size_t at = 0;
  for (; size - at >= 16; at += 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const auto ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feeds)));
    const auto tab_bits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs)));
    if (ends != 0) {
      const unsigned end = static_cast<unsigned>(std::countr_zero(ends));
      tab = tab || (tab_bits & ((1U << end) - 1)) != 0;
      return {at + end, tab};
    }
    tab = tab || tab_bits != 0;
  }
  const LineEnd rest = find_line_end_portable(text + at, size - at);
  return {at + rest.end, tab || rest.tab};
#else
  return find_line_end_portable(text, size);
#endif
}

SourceFormat detect_source_format(std::string_view block) {
  int seen = 0;
  std::size_t at = byte_order_mark_size(block);
  while (at < block.size() && seen < FORMAT_SAMPLE_LINES) {
    std::size_t stop = block.find('\n', at);
    if (stop == std::string_view::npos) stop = block.size();
    const std::string_view line = block.substr(at, stop - at);
    at = stop + 1;
    const char* s = line.data();
    const char* e = s + line.size();
    const char* first = skip_spaces(s, e);
    if (first == e) continue;
    ++seen;
    if (line.size() >= 2 && s[0] == '*' && s[1] == '>') {
      return SourceFormat::free;
    }
    std::size_t column = 0;  // tabs stop every TAB_COLUMNS columns
    for (const char* q = s; q < first; ++q) {
      column =
          *q == '\t' ? (column / TAB_COLUMNS + 1) * TAB_COLUMNS : column + 1;
    }
    if (column >= 6 || !is_name_char(*first)) continue;
    const std::string_view word = name_at(first, e);
    if (column + word.size() <= 6) continue;  // ends inside columns 1-6
    // A sequence number, or a sequence field followed by a `-` or `D`
    // indicator, runs into column 7 without being a word.
    bool digits = true;
    for (std::size_t i = 0; i < 6 && i < line.size(); ++i) {
      digits = digits && s[i] >= '0' && s[i] <= '9';
    }
    if (digits) continue;
    const char indicator = s[6];
    if (column == 0 && word.size() == 7 &&
        (indicator == '-' || indicator == 'D' || indicator == 'd')) {
      continue;
    }
    return SourceFormat::free;
  }
  return SourceFormat::fixed;
}

bool same_word(std::string_view text, std::string_view upper_word) {
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upper(text[i]) != upper_word[i]) return false;
  }
  return true;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

void start_lexer(Lexer& lexer, SourceFormat format, bool debug_lines,
                 WordClassifier word_class, std::uint32_t file,
                 std::uint32_t chain, std::vector<Warning>& warnings,
                 std::string display) {
  lexer.format =
      format == SourceFormat::free ? SourceFormat::free : SourceFormat::fixed;
  lexer.debug_lines = debug_lines;
  lexer.word_class = word_class;
  lexer.file = file;
  lexer.chain = chain;
  lexer.warnings = &warnings;
  lexer.display = std::move(display);
  lexer.p = lexer.end = lexer.piece_start = nullptr;
  lexer.piece_last = true;
}

namespace {

// lex_token but for the word's class.
bool lex_text(Lexer& lexer, Token& token) {
  if (lexer.pending_period) {
    lexer.pending_period = false;
    return emit_period(lexer, token, lexer.period_position);
  }
  for (;;) {
    // The common word, which ends inside the current piece at a blank, a
    // parenthesis or a period before a blank, is read here with the
    // cursor in registers: every write into the token's string could
    // alias the lexer's fields, so the slower path reloads them often.
    const char* p = skip_spaces(lexer.p, lexer.end);
    const char* const end = lexer.end;
    if (p < end && byte_class(*p) == WORD) {
      const char* q = p + 1;
      while (q < end && byte_class(*q) == WORD) ++q;
      const std::size_t size = static_cast<std::size_t>(q - p);
      if (q < end && size <= TOKEN_TEXT_LIMIT) {
        const std::uint8_t stop = byte_class(*q);
        const bool period = stop == PERIOD && (q + 1 < end ? ends_period(q[1])
                                                           : lexer.piece_last);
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
        // A word that ends its line: it is whole unless the next line
        // with text continues it.
        token.kind = TokenKind::word;
        token.cut = false;
        token.position = position_at(lexer, p);
        lexer.p = q;
        if (lexer.format == SourceFormat::fixed) {
          // Looking for a continuation line reads the next lines, which
          // may move this one's bytes.
          token.cut = !assign_text(lexer.stored, {p, size});
          token.text = lexer.stored.view();
          if (continues_on_next_line(lexer)) {
            return lex_word(lexer, token, TextRun{lexer.p, true});
          }
        } else {
          token.text = {p, size};
        }
        note_word(lexer, token);
        return true;
      }
    }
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
        start_token(lexer, token, TokenKind::word, at);
        return lex_word(lexer, token, TextRun{at, false});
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
        return lex_word(lexer, token,
                        kept ? TextRun{lexer.p, true} : TextRun{at, false});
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
