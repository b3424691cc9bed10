// render/selection.h: what the filters keep of a graph.
//
// Owns the filters' meaning (render/render.h states it for the user):
// which calls a document is about and which nodes a document that draws
// nodes shows. Every format works on one Selection, so that the filters
// read the same in all of them. Leaves the writing to the formats.
#pragma once

#include <string>
#include <vector>

#include "callgraph/call_graph.h"
#include "render/render.h"

namespace tabulon {

struct Selection {
  const CallGraph& graph;
  const OutputOptions& options;
  // The calls the filters keep, in the graph's order; empty with
  // --uncalled, whose documents list programs.
  std::vector<const GraphCall*> calls;
  // By node index: whether a document that draws nodes shows it. Without
  // filters, every program of the tree and every end of a call; with
  // filters, the ends of the calls kept; with --uncalled, the programs of
  // the tree that no other program calls.
  std::vector<bool> shown;
};

// The selection `options` makes of `graph`; both must outlive it.
[[nodiscard]] Selection select_calls(const CallGraph& graph,
                                     const OutputOptions& options);

// By node index: whether the node answers to one of `names` (its own name
// or an ENTRY name, in any case); every node when there are none.
[[nodiscard]] std::vector<bool> nodes_named(
    const CallGraph& graph, const std::vector<std::string>& names);

// A node that is called but no program of the tree and no unknown target.
[[nodiscard]] bool is_missing(const ProgramNode& node);

}  // namespace tabulon
