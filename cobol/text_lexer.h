// cobol/text_lexer.h: the tokens of one file, before COPY is applied.
//
// Owns the physical reading of one file (a source through a fixed buffer,
// or a copybook's text in memory) and everything a single file decides on
// its own: the source format and its switches, comment lines, `*>`
// comments, debugging lines, continuation lines, the comment-entries of
// the IDENTIFICATION DIVISION, words, literals and separators. Leaves COPY,
// EXEC SQL INCLUDE and REPLACING to the token reader, which stacks one
// lexer per file it has open. Used by cobol/ only.
//
// Pseudo-text delimiters come out as the word "==": the lexer always
// separates them from the words around them, so the COPY parser can trust
// that a word "==" is one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cobol/token.h"
#include "cobol/token_reader.h"
#include "filesystem/file_system.h"

namespace tabulon {

// Bytes read from a source at a time. A line longer than this passes in
// pieces of this size.
inline constexpr std::size_t SOURCE_BUFFER_SIZE = 64 * 1024;
// Lines whose text decides the format of a file that names none.
inline constexpr int FORMAT_SAMPLE_LINES = 5;
// Fixed format: the last column of the text area, and area A's columns.
inline constexpr std::size_t FIXED_TEXT_END = 72;
inline constexpr std::size_t TAB_COLUMNS = 8;

// Physical lines from a file open for reading (read through a buffer of
// SOURCE_BUFFER_SIZE, never past the size the file had when it was
// opened) or from text in memory. Owns the file.
struct LineInput {
  LineInput() = default;
  ~LineInput();
  LineInput(const LineInput&) = delete;
  LineInput& operator=(const LineInput&) = delete;

  std::unique_ptr<SequentialFile> file;  // nullptr: `data` holds the text
  std::unique_ptr<char[]> storage;
  const char* data = nullptr;
  std::size_t begin = 0;  // first byte not yet delivered
  std::size_t end = 0;    // one past the last byte held
  bool at_eof = false;
  bool in_line = false;  // the last piece delivered did not end its line
  int error = 0;         // errno of a failed read; reading stops there
};

// One piece of a physical line, without its line end (LF, or CR LF).
struct LinePiece {
  const char* data = nullptr;
  std::size_t size = 0;
  bool first = false;  // the piece starts a physical line
  bool last = false;   // the piece ends it
  bool tab = false;    // a tab stands in it
};

// Where the line that starts at `text` ends: the index of its first LF,
// `size` when it holds none; and whether a tab stands before that.
struct LineEnd {
  std::size_t end = 0;
  bool tab = false;
};
// Both look at the bytes once; the second is the reference, a byte at a
// time, that the first (16 bytes at a time where the machine has SSE2)
// must agree with.
LineEnd find_line_end(const char* text, std::size_t size);
LineEnd find_line_end_portable(const char* text, std::size_t size);

// Makes `input` read from `file`, which it then owns.
void bind_file_input(LineInput& input, std::unique_ptr<SequentialFile> file);
// Makes `input` read `text`, which must outlive it, after a UTF-8 byte
// order mark at its start.
void bind_memory_input(LineInput& input, std::string_view text);
// Fills the buffer from the start of the file (once, before any piece is
// taken) and returns what it holds after a UTF-8 byte order mark at its
// start, which no piece delivers: the first block of the file, by which a
// binary file and the format are known.
std::string_view fill_first_block(LineInput& input);
// The next piece; false when nothing is left. The first piece of a line
// holds min(line length, SOURCE_BUFFER_SIZE) bytes at least.
[[nodiscard]] bool next_line_piece(LineInput& input, LinePiece& piece);

// The format of a file that names none, from the first FORMAT_SAMPLE_LINES
// lines of `first_block` that are not blank (see the rule in
// cobol/token_reader.h).
SourceFormat detect_source_format(std::string_view first_block);

struct Lexer {
  LineInput input;
  SourceFormat format = SourceFormat::fixed;  // never automatic
  bool debug_lines = false;
  WordClassifier word_class = nullptr;  // for Token::word_class
  std::uint32_t file = 0;  // what the tokens carry in their position
  std::uint32_t chain = 0;
  // Where warnings go, and the display path they name.
  std::vector<Warning>* warnings = nullptr;
  std::string display;

  std::uint64_t line_number = 0;  // of the line being read
  std::uint32_t line = 0;         // the same, as positions give it
  const char* p = nullptr;        // next byte of the text to read
  const char* end = nullptr;      // end of the current piece's text
  const char* piece_start = nullptr;
  std::uint64_t piece_column = 0;  // bytes of the line before piece_start
  bool piece_last = true;          // no more text of this line follows
  bool piece_tab = false;          // a tab stands in the current piece
  bool continuation = false;       // fixed: the line has `-` in column 7
  std::size_t text_stop = 0;       // fixed: index past the line's text

  // Fixed format: a line with a tab in its first FIXED_TEXT_END bytes is
  // read expanded, with tab stops every TAB_COLUMNS columns, so that its
  // areas stand where an editor shows them; `expanded_bytes` maps each
  // column back to its byte, which positions give.
  std::array<char, FIXED_TEXT_END> expanded{};
  std::array<std::uint32_t, FIXED_TEXT_END> expanded_bytes{};
  bool expanded_line = false;

  // The text of a token that cannot view the piece it stands in: one
  // that goes on in another piece or line, a literal with a doubled quote
  // or a continued one.
  TokenText stored;

  bool pending_period = false;
  SourcePosition period_position;
  bool identification = false;  // inside an IDENTIFICATION DIVISION
  bool comment_entry = false;   // skipping a comment-entry
  std::uint8_t last_word = 0;   // what the previous word was, for the above
};

// Sets up `lexer` to read `input`'s text; format is fixed or free.
void start_lexer(Lexer& lexer, SourceFormat format, bool debug_lines,
                 WordClassifier word_class, std::uint32_t file,
                 std::uint32_t chain, std::vector<Warning>& warnings,
                 std::string display);

// The next token of the file into `token`; false at the end of the
// file's text. Warns of an unterminated literal. The token's text views
// the current piece, the lexer's `stored` or a constant, and stays valid
// until the next call on the lexer, or its end.
[[nodiscard]] bool lex_token(Lexer& lexer, Token& token);

// True when `text` equals `upper` (an upper-case ASCII keyword) ignoring
// ASCII case.
bool same_word(std::string_view text, std::string_view upper);

// True when `a` and `b` are the same bytes but for ASCII case.
bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace tabulon
