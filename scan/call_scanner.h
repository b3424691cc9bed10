// scan/call_scanner.h: CALL statements of one source file.
//
// scan_source_file reads a source file to its end and records, for the
// current program, every line after the first PROCEDURE DIVISION header
// whose first word is CALL. Recognition is positional, line by line, and
// byte-exact: words are taken from columns 7 to 72, the indicator word is
// dropped, a space or a period ends a word, quotes mean nothing to the
// split, keywords match in upper case only. Lines that cannot begin with
// the keyword that matters at that point (PROCEDURE before the header,
// CALL after it) are passed over by the text layer without being read
// into records, and still count in line_number. The scanner shows
// nothing of its own; the tables and the reader show their lines.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "scan/source_reader.h"
#include "tables/name_table.h"
#include "textio/console.h"

namespace tabulon {

inline constexpr std::size_t LAST_WORD_COLUMN = 72;

struct LineWords {
  std::array<char, WORD_LENGTH> word1 = blank_field<WORD_LENGTH>();
  std::array<char, WORD_LENGTH> word2 = blank_field<WORD_LENGTH>();
};

// Splits columns 7 to 72 of an 80-character line and keeps the two words
// after the indicator word, each cut to WORD_LENGTH and space padded; a
// word that the line lacks is blank.
void split_line_words(std::span<const char> line, LineWords& words);

// Takes a literal operand out of its quotes: when the word starts with a
// quotation mark or apostrophe, the word becomes the characters after it
// up to the next quote of either kind or space. Any other word stays.
void extract_call_operand(std::array<char, WORD_LENGTH>& word);

// Scans the open source file from its first line to its end for the
// current program. Closes the program's range at the end when the file
// had a CALL statement; a table overflow ends the scan at once and leaves
// the range open (empty). The file stays open.
void scan_source_file(SourceReader& reader, ProgramTable& programs,
                      NameTable& names, Console& console);

}  // namespace tabulon
