// report/xrf_writer.h: the XRF file.
//
// Writes the product of a run from the ordered tables: a summary line, a
// heading line of the called names, one matrix row per program and, on
// request, one TAG Jump line per program. Lines are assembled in the XRF
// TextFile's 2300-character record and cut there; the text-file layer
// drops trailing blanks and adds CR LF. Only reads the tables.
//
// The file is replaced whole or not at all (textio/file_replacement.h): a
// file that cannot be created, written, closed or renamed into place is
// reported on the console, and whatever the name held before stays as it
// was.
#pragma once

#include <cstddef>
#include <span>

#include "tables/name_table.h"
#include "textio/console.h"
#include "textio/file_replacement.h"
#include "textio/text_file.h"

namespace tabulon {

inline constexpr std::size_t MATRIX_COLUMN_LIMIT = 500;
inline constexpr std::size_t MATRIX_LABEL_WIDTH = 8;
inline constexpr std::size_t MATRIX_CELL_WIDTH = 2;
inline constexpr std::size_t TAG_JUMP_LABEL_WIDTH = 15;
inline constexpr std::size_t TAG_JUMP_CELL_WIDTH = 6;

inline constexpr std::string_view HEADING_ERROR_MESSAGE{
    "Internal Error Occure at Search"};

// What the report is made of, besides the tables.
struct XrfRequest {
  // The name that the summary line and the console lines show (32
  // characters, space padded), and the name that the file is written
  // under (space padded or NUL terminated).
  std::span<const char> output_file_name;
  std::span<const char> xrf_path;
  bool tag_jump_requested = false;
  std::span<const char> date;  // YYMMDD, read when the file is written
};

// Writes every line through `xrf` (its record is the line buffer) into a
// new file that replaces the one under request.xrf_path, by way of
// `replacement`, which `xrf` stays bound to afterwards. Returns
// true when the whole file was written and took the name. When the new
// file cannot be created (or the name holds something other than a
// regular file), shows ">>>>> Output File(NAME) is not OPEN (ss)-"; when
// a write, the close or the rename fails, shows "... is not WRITTEN
// (ss)-". Either way nothing under the name has changed and the result is
// false.
[[nodiscard]] bool write_xrf_file(TextFile& xrf, FileReplacement& replacement,
                                  const XrfRequest& request,
                                  const ProgramTable& programs,
                                  const NameTable& names, Console& console);

// The line builders below fill `record` (XRF_RECORD_LENGTH characters)
// with one line, blank padded; they write nothing to a file. A name or
// label that holds a comma or a double quote is written as a quoted CSV
// field (inner quotes doubled, a label's padding inside the quotes), and
// the cells after it follow the closing quote.

// NAME,20YYMMDD,ppp,ccc: the counts' last three digits.
void build_summary_line(std::span<char> record, const XrfRequest& request,
                        const ProgramTable& programs, const NameTable& names);

// A comma and the name of every column in order (at most
// MATRIX_COLUMN_LIMIT), cut at the record's end. Shows
// "Internal Error Occure at Search" for a column number that no entry
// carries and leaves that column out.
void build_heading_line(std::span<char> record, const NameTable& names,
                        Console& console);

// The matrix row of `program`: its 8-character base name, then ", " per
// column with the call count (1 to 9, "*" from 10) in place of the blank.
void build_matrix_row(std::span<char> record, const ProgramEntry& program,
                      const NameTable& names);

// The TAG Jump line of `program`: its 15-character file name, then
// ",     " per column with the first call's line in place of the blanks,
// cut at the record's end.
void build_tag_jump_line(std::span<char> record, const ProgramEntry& program,
                         const NameTable& names);

}  // namespace tabulon
