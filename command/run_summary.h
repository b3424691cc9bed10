// command/run_summary.h: the two summary lines a run shows on stderr.
//
// Owns what the summary counts and how it reads. The counts come from the
// run (files, lines, sources not read, missing copybooks, time) and from
// the whole call graph, before any --callers, --callees or --unresolved
// filter: the summary describes the tree, not the document.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "callgraph/call_graph.h"

namespace tabulon {

struct RunCounts {
  std::size_t files = 0;           // sources read or tried
  std::uint64_t lines = 0;         // physical lines of the sources
  std::size_t files_not_read = 0;  // could not be opened or read through
  std::size_t programs = 0;        // program units of the tree
  std::size_t calls = 0;           // rows of the calls format
  // Calls by CallKind, in the order of its values.
  std::array<std::size_t, 6> calls_by_kind{};
  std::size_t unknown_targets = 0;    // calls whose target is not known
  std::size_t missing_programs = 0;   // called, in no file of the tree
  std::size_t missing_copybooks = 0;  // distinct names not found
  double seconds = 0;                 // wall time of the run
};

// Fills the counts that come from the graph: programs, calls, calls by
// kind, unknown targets (target_unknown, malformed calls apart: they have
// a kind of their own) and missing programs.
void count_graph(const CallGraph& graph, RunCounts& counts);

// Two lines, each starting "tabulon-graph: ", each ending with "\n":
//   tabulon-graph: 14 files, 2310 lines, 12 programs, 40 calls: 21 call,
//     6 dynamic, 2 unresolved, 7 link, 4 xctl, 0 malformed
//   tabulon-graph: 3 targets unknown, 5 missing programs, 2 missing
//     copybooks, 0 files not read, 0.04 s
// (each on one line), every figure shown even when it is 0, so that a
// script finds each at the same place.
std::string summary_text(const RunCounts& counts);

}  // namespace tabulon
