// callgraph/graph_edges.h: the edges of a graph, counted from its sites.
//
// An edge is every row of one caller to one callee of one kind. Edges are
// counted from groups of sites that share their caller, kind, class and
// value set, each group's set expanded once: N values at M sites cost
// N + M, never a row per site and value. Never prints.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "callgraph/call_graph.h"

namespace tabulon {

struct GraphEdge {
  std::uint32_t caller = 0;  // index into CallGraph::nodes
  std::uint32_t callee = 0;
  // The index in CallGraph::sites of the edge's first row's site.
  std::uint32_t first_site = 0;
  CallKind kind = CallKind::call;
  std::uint64_t count = 0;  // rows
};

// Decides whether a row counts. It sees one row of each group of sites
// and so must decide on what the group shares: the row's callee and
// unknown_part and its site's caller, kind and known, nothing else.
using RowFilter = std::function<bool(const CallRow&)>;

// Takes one edge; false stops the visit (a write failed).
using EdgeVisit = std::function<bool(const GraphEdge&)>;

// Calls `visit` for each edge of the rows that `keep` keeps, sorted by
// caller, callee (node order, which is name order) and kind_order, each
// with its first site in the graph's order, until it returns false;
// returns whether it never did. Each caller's edges are made when its
// turn comes, so that the edges of the whole graph are never held at
// once: allocates an index per site and one caller's rows.
[[nodiscard]] bool for_each_edge(const CallGraph& graph, const RowFilter& keep,
                                 const EdgeVisit& visit);

// The edges for_each_edge visits, in its order, for a format that needs
// them all at once.
[[nodiscard]] std::vector<GraphEdge> graph_edges(const CallGraph& graph,
                                                 const RowFilter& keep);

}  // namespace tabulon
