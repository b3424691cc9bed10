// bench/source_writer.h: lines in a COBOL source format.
//
// A SourceWriter appends lines to a string the caller owns, in fixed
// format (sequence numbers, indicator column, identification area) or in
// free format, with LF or CR LF line ends, and counts them. It draws on
// the caller's Random only for the spelling of comment lines. It never
// writes a file and never clears the string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bench/graph_tree_layout.h"

namespace tabulon::tree_gen {

// Writes lines in the program's source format.
class SourceWriter {
 public:
  SourceWriter(std::string& text, Random& random) : out(text), rng(random) {}

  bool free = false;
  bool sequence_numbers = false;
  bool identification_area = false;
  bool crlf = false;
  std::string identification;  // columns 73-80
  std::size_t line_count = 0;

  // A fixed-format line: indicator in column 7, `text` from column 8.
  void fixed(char indicator, std::string_view text);

  // Code indented `indent` columns from area A (column 8 in fixed format,
  // column 1 or a little further in free format). A statement too long for
  // columns 8-72 goes on over several lines, broken at a blank outside
  // literals.
  void code(unsigned indent, std::string_view text);

  // A comment line: `*` or now and then `/` in column 7, or `*>` in free
  // format. Fixed-format text is cut at column 72.
  void comment(std::string_view text);

  // An empty line, or an empty fixed-format line under sequence numbers.
  void blank();

  // A debugging line: `D` in column 7, or `>>D` in free format.
  void debugging(std::string_view text);

  // DISPLAY of a literal continued on the next line (fixed format only).
  void continued_display(std::string_view first, std::string_view rest);

  // A line written as is, from column 1.
  void raw(std::string_view text);

  // Writes the >>SOURCE FORMAT IS FREE directive; later lines are free.
  void switch_to_free();

  unsigned free_margin = 0;

 private:
  void begin_fixed(char indicator);
  void end_fixed(std::size_t width);
  void emit_fixed(unsigned indent, std::string_view text);
  void end_line();

  std::string& out;
  Random& rng;
};

}  // namespace tabulon::tree_gen
