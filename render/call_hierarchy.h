// render/call_hierarchy.h: who calls a program, and who calls those.
//
// Owns the transitive reading of --callers and --callees with --depth
// (render/render.h states it for the user): the nodes within a number of
// steps of the named ones, going toward callers or toward callees, and
// the edges a hierarchy is drawn from. Every node is followed at most
// once, so that a cycle or a node reached along many paths costs its
// edges once, never the number of paths.
#pragma once

#include <cstdint>
#include <vector>

#include "callgraph/call_graph.h"
#include "callgraph/graph_edges.h"
#include "render/render.h"

namespace tabulon {

enum class HierarchyDirection : std::uint8_t {
  callers,  // from a node to the nodes that call it
  callees,  // from a node to the nodes it calls
};

// The edges of every row whose kind --kind keeps (all without it), as
// callgraph/graph_edges.h counts and sorts them. A hierarchy steps along
// GraphEdges: the rows of one caller to one callee of one kind are one
// step, with their count and their first site.
[[nodiscard]] std::vector<GraphEdge> hierarchy_edges(
    const CallGraph& graph, const OutputOptions& options);

// By node index: the nodes from which a node of `roots` is reached in at
// most depth - 1 steps along `edges` going `direction` (the roots
// themselves included), so that the calls into (callers) or out of
// (callees) those nodes are the hierarchy's edges down to `depth`. A depth
// of 0 has no bound. `roots` has one entry per node.
[[nodiscard]] std::vector<bool> nodes_within(
    const std::vector<GraphEdge>& edges, const std::vector<bool>& roots,
    HierarchyDirection direction, unsigned depth);

// The edges leaving each node in `direction`, by node index: for callers,
// the edges into the node; for callees, the edges out of it; each list in
// the order of `edges`. Holds indices into `edges`.
[[nodiscard]] std::vector<std::vector<std::uint32_t>> edges_by_node(
    const std::vector<GraphEdge>& edges, std::size_t node_count,
    HierarchyDirection direction);

// The node an edge leads to when followed in `direction`.
constexpr std::uint32_t far_end(const GraphEdge& edge,
                                HierarchyDirection direction) {
  return direction == HierarchyDirection::callers ? edge.caller : edge.callee;
}

}  // namespace tabulon
