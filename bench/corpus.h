// bench/corpus.h: the seeded COBOL programs of the benchmark corpus.
//
// One program text per call, built from a seed and the program's number
// alone, so the same arguments always give the same bytes and a file does
// not depend on the size or number of the files before it. The random
// numbers come from a splitmix64 generator of our own: the distributions
// of <random> differ between standard libraries.
//
// What a program holds, so that a reader meets every case it has to
// handle at a realistic rate:
//   - lines of about 46 bytes on average, line end included;
//   - CR LF line ends in the odd-numbered programs, LF in the even ones;
//   - sequence numbers in columns 1-6 in half of the programs, blanks in
//     the others; the indicator in column 7 and the code from column 8;
//   - comment lines ("*" in column 7), blank lines, "D" debugging lines;
//   - TABs at the start of lines (the code then stands at column 9) and
//     between words;
//   - about 1 % of lines longer than 80 characters;
//   - CALL statements on about 3.5 % of the lines, after the PROCEDURE
//     DIVISION header: of a literal in apostrophes or quotation marks or
//     of an identifier, some after a TAB, naming a pool of a few hundred
//     programs with a skewed frequency, so that some cells count ten and
//     more;
//   - a few lines that mention CALL without being a CALL statement.
// Every program has its divisions and at least one CALL, however small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

inline constexpr unsigned DEFAULT_NAME_POOL_SIZE = 300;

// `count` distinct names of at most 8 characters: a prefix such as CUST
// or PGM and a number.
std::vector<std::string> make_name_pool(unsigned count, std::uint64_t seed);

struct ProgramShape {
  bool crlf = false;
  bool sequence_numbers = false;
};

// The shape of program `index` (from 1): CR LF when odd, sequence numbers
// in two programs of every four.
ProgramShape program_shape(unsigned index);

// Replaces `text` with program `index` of the corpus of `seed`, at least
// `size` bytes long (it ends at the first line end at or after `size`),
// calling names of `names`. Returns the number of lines.
std::size_t generate_program(std::string& text, std::string_view program_id,
                             unsigned index, std::uint64_t size,
                             std::uint64_t seed,
                             const std::vector<std::string>& names);

}  // namespace tabulon
