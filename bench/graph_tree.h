// bench/graph_tree.h: the seeded COBOL source tree of the graph benchmark.
//
// A tree of `programs` programs and the copybooks they use, each file's
// bytes made from the seed, the shape of the tree and the file's own
// number alone: the same shape always gives the same tree, whatever the
// order or the number of threads that write it. The random numbers come
// from a splitmix64 generator of our own, since the distributions of
// <random> differ between standard libraries.
//
// The layout, relative to the tree's root:
//   copy/                 the shared copybooks (the run's -I directory)
//   SYSNNN/batch/         batch programs of one system of about 250
//   SYSNNN/online/        CICS programs of that system
//   SYSNNN/jcl/           its batch jobs, its PROC and its CICS
//                         transactions (DFHCSDUP input)
// where SYS is a two-letter code (ac, cu, ln, ...). Each program directory
// also holds a few copybooks of its own, found beside the source.
//
// What a program holds, at rates a reader meets in a real estate:
//   - fixed format mostly (sequence numbers in half, an identification
//     area in columns 73-80 in some, `D` lines, `/` lines, continued
//     literals); about one in eight free format, half of them with a
//     `>>SOURCE` directive (or `$SET SOURCEFORMAT"FREE"`) and half
//     recognisable only from their first lines; a few fixed programs that
//     switch to free format before their PROCEDURE DIVISION;
//   - comment lines and `*>` comments, lower-case programs, CR LF line
//     ends in a few, lines of 40 to 200 bytes;
//   - COPY of shared and local copybooks, nested, with `REPLACING
//     ==:TAG:== BY ==...==`, with word operands and LEADING, `COPY 'name'`,
//     `OF library`, EXEC SQL INCLUDE (SQLCA among them), a PROCEDURE
//     DIVISION header from a copybook, and a copybook that exists nowhere
//     in one program of several hundred;
//   - on about one line in 150: CALL of a literal (also in lower case,
//     with the target on the next line, inside IF and AT END, with ON
//     EXCEPTION ... END-CALL), CALL of a data name resolved by its VALUE,
//     by MOVE of a literal and by MOVE of a constant, dynamic calls that
//     resolve to nothing, EXEC CICS LINK and XCTL with PROGRAM(...) among
//     other options in varying order over several lines;
//   - decoys: END-CALL, CALL-nnnn paragraphs, CALL in literals and in
//     comments, WS-CALL-COUNT, EXEC CICS HANDLE ABEND PROGRAM(...);
//   - nested programs, ENTRY names, END PROGRAM in most programs;
//   - a paragraph for every name a PERFORM gives, the ones no other
//     paragraph holds at the end of the PROCEDURE DIVISION as EXIT
//     paragraphs, so that the values analysis follows every unit in order.
// The calls name programs of the same system mostly, programs anywhere in
// the tree, and a few names that are no program of the tree.
//
// The jobs of a system run each of its batch programs once, ten steps a
// job: by EXEC PGM=, through the system's PROC with the program as an
// override, by RUN PROGRAM in the SYSTSIN data of an IKJEFT01 step, or as
// a BMP of DFSRRC00; statements continued over lines, comments, and
// in-stream data that holds EXEC text. Its .csd file defines one
// transaction for each online program, over two lines with a comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tabulon {

struct TreeShape {
  unsigned programs = 5000;
  unsigned average_lines = 4000;  // of a program, its copybooks not counted
  std::uint64_t seed = 1;
};

// The directories of the tree, relative to its root, parents first.
std::vector<std::string> tree_directories(const TreeShape& shape);

// The files of the tree, each generated on its own: the programs first,
// then the shared copybooks, then the local ones.
std::size_t tree_file_count(const TreeShape& shape);

// Replaces `path` (relative to the root) and `text` with file `index`
// (0-based, below tree_file_count) of the tree. Returns its line count.
std::size_t generate_tree_file(const TreeShape& shape, std::size_t index,
                               std::string& path, std::string& text);

}  // namespace tabulon
