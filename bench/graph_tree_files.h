// bench/graph_tree_files.h: the generators of the tree's files.
//
// One function per kind of file (copybook, program, JCL or CSD), each
// appending the file's whole text to a string the caller owns and
// returning its line count. bench/graph_tree.cc maps a file's index to
// one of them and to its path; each draws its bytes from the Random it is
// given or seeds itself, so a file's text depends only on the shape and
// its index. None of them writes a file.
#pragma once

#include <cstddef>
#include <string>

#include "bench/graph_tree.h"
#include "bench/graph_tree_layout.h"
#include "bench/source_writer.h"

namespace tabulon::tree_gen {

// A copybook of kind `kind` named `name`, written through `w`; `online`
// chooses CICS over CALL in a procedure copybook.
void generate_copybook(const TreeShape& shape, CopyKind kind,
                       const std::string& name, bool online, SourceWriter& w,
                       Random& rng);

// Program `number`, seeded from file_seed(shape, number).
std::size_t generate_program(const TreeShape& shape, unsigned number,
                             std::string& text);

// File `k` of system `system`'s jcl/: a job, the PROC or the .csd file.
// Sets `path` to the file's path below the tree's root.
std::size_t generate_jcl_file(const TreeShape& shape, unsigned system,
                              unsigned k, std::string& path, std::string& text,
                              Random& rng);

}  // namespace tabulon::tree_gen
