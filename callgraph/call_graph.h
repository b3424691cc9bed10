// callgraph/call_graph.h: the call graph of a whole tree.
//
// Joins the FileResults of a run into one graph: program names matched
// case-insensitively (trailing blanks dropped) against every unit and
// ENTRY name of the tree, each name shown as its unit spells it or else as
// its first call spells it, a name defined in several places kept as one
// node with all its definitions. Everything is sorted, so the graph does
// not depend on the order in which files were read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "callmodel/file_result.h"

namespace tabulon {

struct ProgramNode {
  std::string name;                     // display spelling
  std::vector<FilePlace> definitions;   // empty: no program of the tree
  bool called = false;                  // some call of the tree targets it
};

struct GraphCall {
  std::size_t caller = 0;  // index into CallGraph::programs
  // Index into CallGraph::programs; for unresolved and malformed calls the
  // index of a node named after the data name (or "" for malformed) that
  // has no definition.
  std::size_t callee = 0;
  CallRecord record;
};

struct CallGraph {
  std::vector<ProgramNode> programs;  // sorted by name, case-insensitively
  std::vector<GraphCall> calls;       // sorted by file, line, column, callee
  // "program NAME defined more than once" and the like, sorted.
  std::vector<Warning> warnings;
};

// Takes the results in any order.
CallGraph build_call_graph(std::vector<FileResult> results);

}  // namespace tabulon
