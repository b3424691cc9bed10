// render/selection.h: what the filters keep of a graph.
//
// Owns the filters' meaning (render/render.h states it for the user):
// which rows a document is about and which nodes a document that draws
// nodes shows. Every format works on one Selection, so that the filters
// read the same in all of them. Rows are never listed: a format visits
// the rows kept one at a time (for_each_kept_row) or the edges they make
// (for_each_kept_edge, kept_edges), so that N values at M sites cost N + M here too. Leaves
// the writing to the formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "callgraph/call_graph.h"
#include "callgraph/graph_edges.h"
#include "render/render.h"

namespace tabulon {

struct Selection {
  const CallGraph& graph;
  const OutputOptions& options;
  // By node index: whether --callers (callee_named) or --callees
  // (caller_named) keeps rows to or from it; all true without the option.
  std::vector<bool> callee_named;
  std::vector<bool> caller_named;
  // By node index: whether a document that draws nodes shows it. Without
  // filters, every program of the tree and every end of a row; with
  // filters, the ends of the rows kept; with --uncalled, the programs of
  // the tree that no other program calls (with --unstarted, that nothing
  // starts either); with --unused-copybooks, the copybooks that have a
  // file no COPY read.
  std::vector<bool> shown;
};

// The selection `options` makes of `graph`; both must outlive it.
[[nodiscard]] Selection select_calls(const CallGraph& graph,
                                     const OutputOptions& options);

// Whether the filters keep `row`; never in a list of nodes (lists_nodes). Decides on what
// graph_edges lets a filter see: the row's callee and its site's caller,
// kind and known.
[[nodiscard]] bool row_kept(const Selection& selection, const CallRow& row);

// Calls visit(const CallRow&) for each row kept, in the graph's order,
// until it returns false (a write failed); returns whether it never did.
template <typename Visit>
bool for_each_kept_row(const Selection& selection, Visit&& visit) {
  if (lists_nodes(selection.options)) return true;
  bool going = true;
  for (const GraphSite& site : selection.graph.sites) {
    for_each_row(selection.graph, site, [&](const CallRow& row) {
      if (going && row_kept(selection, row)) going = visit(row);
    });
    if (!going) return false;
  }
  return true;
}

// The edges of the rows kept (callgraph/graph_edges.h).
[[nodiscard]] std::vector<GraphEdge> kept_edges(const Selection& selection);

// Calls `visit` for each edge of the rows kept, in kept_edges' order, until
// it returns false; returns whether it never did. For a format that writes
// each edge as it comes and so need not hold them all.
[[nodiscard]] bool for_each_kept_edge(const Selection& selection,
                                      const EdgeVisit& visit);

// By node index: whether the node answers to one of `names` (its own name
// or an ENTRY name, as names compare); every node when there are none.
[[nodiscard]] std::vector<bool> nodes_named(
    const CallGraph& graph, const std::vector<std::string>& names);

// The place that stands for node `node` where a document shows one place
// of it: with --unused-copybooks its first unused file, else its first
// definition; nullptr when it has none.
[[nodiscard]] const FilePlace* node_place(const Selection& selection,
                                          std::uint32_t node);

// A node that is called but no program of the tree and no unknown target.
[[nodiscard]] bool is_missing(const GraphNode& node);

// For --callers, the programs named; for --uncalled, the programs listed:
// the open and unknown sites that could reach one of them
// (callgraph/graph_queries.h), in graph order. Empty for other documents.
[[nodiscard]] std::vector<std::uint32_t> sites_could_reach(
    const Selection& selection);

}  // namespace tabulon
