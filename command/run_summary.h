// command/run_summary.h: the two summary lines a run shows on stderr.
//
// Owns what the summary counts and how it reads. The counts come from the
// run (files, lines, sources not read, missing copybooks, time) and from
// the whole graph, before any --callers, --callees or --unresolved
// filter: the summary describes the tree, not the document. Each kind
// (model/kinds.h) and each class of how a target is known is counted
// once, under the one word that every format uses for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "callgraph/call_graph.h"
#include "model/kinds.h"
#include "render/render.h"

namespace tabulon {

struct RunCounts {
  std::size_t files = 0;           // sources read or tried
  std::uint64_t lines = 0;         // physical lines of the sources
  std::size_t files_not_read = 0;  // could not be opened or read through
  std::size_t programs = 0;        // program units of the tree
  std::size_t sites = 0;           // sites of every kind
  std::array<std::size_t, KIND_COUNT> sites_by_kind{};  // by CallKind
  // The sites that have a target (all but malformed ones), by TargetKnown.
  std::array<std::size_t, TARGET_KNOWN_NAMES.size()> sites_by_known{};
  // Called, in no file of the tree and not the runtime's.
  std::size_t missing_programs = 0;
  std::size_t missing_copybooks = 0;  // distinct names not found
  double seconds = 0;                 // wall time of the run
};

// Fills the counts that come from the graph: programs, sites by kind and
// by class, missing programs.
void count_graph(const CallGraph& graph, RunCounts& counts);

// Two lines, each starting "tabulon-graph: ", each ending with "\n":
//   tabulon-graph: 14 files, 2310 lines, 12 programs, 40 sites: 21 call,
//     7 link, 4 xctl, 0 malformed, 0 function, 0 transid, 0 exec,
//     0 starts, 8 copy
//   tabulon-graph: targets: 25 literal, 3 resolved, 1 open, 2 unknown;
//     5 missing programs, 2 missing copybooks, 0 files not read, 0.04 s
// (each on one line), every figure shown even when it is 0, the kinds in
// the order of their table, so that a script finds each at the same
// place.
std::string summary_text(const RunCounts& counts);

// With --callers or --uncalled, the line before the summary that says how
// many sites whose target is not known could reach the programs asked
// about or listed (render/selection.h, sites_could_reach):
//   tabulon-graph: 2 open or unknown sites could also call PAY, TAX
//   tabulon-graph: 2 open or unknown sites could call the programs listed
// "" for other documents.
std::string reach_text(const CallGraph& graph, const OutputOptions& options);

}  // namespace tabulon
