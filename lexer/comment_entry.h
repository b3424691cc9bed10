// lexer/comment_entry.h: the comment-entries of the IDENTIFICATION
// DIVISION.
//
// After AUTHOR., INSTALLATION., DATE-WRITTEN., DATE-COMPILED., SECURITY.
// or REMARKS. in an IDENTIFICATION DIVISION, the text up to the next
// paragraph or division is a comment, whatever it holds. The lexer notes
// the words that open and close the division (Lexer::identification,
// Lexer::last_word) and sets Lexer::comment_entry at the period after a
// comment paragraph's name; load_line (lexer/line_cursor.h) then skips
// lines until one ends the entry. Internal to lexer/.
#pragma once

#include <cstdint>

#include "lexer/lexer.h"
#include "source/source_format.h"

namespace tabulon {

// What the previous word of a file was, as far as the comment-entries
// care.
enum LastWord : std::uint8_t {
  OTHER_WORD,
  IDENTIFICATION_WORD,  // IDENTIFICATION or ID
  DIVISION_NAME,        // ENVIRONMENT, DATA or PROCEDURE
  COMMENT_PARAGRAPH,    // AUTHOR, INSTALLATION, ...
};

// Notes the word `token` for the comment-entry rule: sets last_word, and
// identification at the start or the end of the division.
void note_word(Lexer& lexer, const Token& token);

// A comment-entry goes on until a line that shows the next paragraph or
// division: in fixed format any text in area A, and nothing else, since
// an entry's own text in area B may start with any word (END OF DAY); in
// free format, which has no areas, a line that starts with an
// IDENTIFICATION DIVISION paragraph name, PROGRAM-ID, END (of END
// PROGRAM), COPY, or a division or section header.
bool ends_comment_entry(const Lexer& lexer, const LineText& line);

}  // namespace tabulon
