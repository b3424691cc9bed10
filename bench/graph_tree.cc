/*
 * Turns one running file index into the path and text of a tree file. The index covers the
 * programs, the shared copybooks, the local copybooks and the JCL files in that order, and
 * generate_tree_file finds the range by subtracting the size of each one it has passed.
 * tree_file_count adds up the same ranges, so a change to their sizes or order has to be made in
 * both.
 */
#include "bench/graph_tree.h"

#include "bench/graph_tree_files.h"
#include "bench/graph_tree_layout.h"
#include "bench/source_writer.h"

namespace tabulon {

// The public functions map a file's index to its generator and its path;
// what they call is the generator's own, in tree_gen.
using namespace tree_gen;

std::vector<std::string> tree_directories(const TreeShape& shape) {
  std::vector<std::string> directories{"copy"};
  for (unsigned system = 0; system < system_count(shape); ++system) {
    // A system's own directory precedes its subdirectories because the tool that creates them
    // makes one level at a time.
    directories.push_back(system_directory(system));
    directories.push_back(program_directory(system * 2));
    directories.push_back(program_directory(system * 2 + 1));
    directories.push_back(system_directory(system) + "/jcl");
  }
  return directories;
}

std::size_t tree_file_count(const TreeShape& shape) {
  return std::size_t{shape.programs} + shared_copybook_count(shape) +
         std::size_t{system_count(shape)} *
             (2 * LOCAL_COPYBOOKS + JCL_FILES_PER_SYSTEM);
}

std::size_t generate_tree_file(const TreeShape& shape, std::size_t index,
                               std::string& path, std::string& text) {
  text.clear();
  if (index < shape.programs) {
    const auto number = static_cast<unsigned>(index);
    path = program_file(number);
    return generate_program(shape, number, text);
  }
  // Seeded while the index still counts from the start of the tree; after the subtractions below,
  // copybook 0 would get the seed of program 0.
  Random rng(file_seed(shape, index));
  SourceWriter w(text, rng);
  index -= shape.programs;
  const unsigned shared = shared_copybook_count(shape);
  if (index < shared) {
    const auto number = static_cast<unsigned>(index);
    path = "copy/" + shared_copybook_file(number);
    // A copybook in free format, told apart by its first line.
    if (number % 31 == 7 && shared_kind(number) == CopyKind::record) {
      w.free = true;
      w.raw("*> free-format copybook");
    }
    // Free format has no sequence area, so a free copybook goes without numbers even when its own
    // number is a multiple of 3.
    w.sequence_numbers = !w.free && number % 3 == 0;
    generate_copybook(shape, shared_kind(number), shared_copybook_name(number),
                      number % 2 == 1, w, rng);
    if (number % 17 == 4) text = lower(text);
    return w.line_count;
  }
  index -= shared;
  const std::size_t local = std::size_t{system_count(shape)} * 2 *
                            LOCAL_COPYBOOKS;
  if (index >= local) {
    // What remains counts JCL files system by system: the quotient is the system, the remainder
    // the file within it.
    index -= local;
    return generate_jcl_file(shape,
                             static_cast<unsigned>(index / JCL_FILES_PER_SYSTEM),
                             static_cast<unsigned>(index % JCL_FILES_PER_SYSTEM),
                             path, text, rng);
  }
  // Two directories per system, the odd one online, which is why the parity is passed on below.
  const auto directory = static_cast<unsigned>(index / LOCAL_COPYBOOKS);
  const auto k = static_cast<unsigned>(index % LOCAL_COPYBOOKS);
  const std::string name = local_copybook_name(directory, k);
  path = program_directory(directory) + "/" + name + ".cpy";
  const CopyKind kind = k < 2    ? CopyKind::record
                        : k == 2 ? CopyKind::tagged
                                 : CopyKind::procedure;
  generate_copybook(shape, kind, name, directory % 2 == 1, w, rng);
  return w.line_count;
}

}  // namespace tabulon
