/*
 * Picks the edges of a call graph by kind and finds which nodes a walk along them reaches.
 * edges_by_node files each edge under the node a step starts from, and nodes_within spreads from
 * the roots over that index. The index holds positions, so it is valid only with the same,
 * unchanged edge vector.
 */
#include "render/call_hierarchy.h"

namespace tabulon {

std::vector<GraphEdge> hierarchy_edges(const CallGraph& graph,
                                       const OutputOptions& options) {
  return graph_edges(graph, [&](const CallRow& row) {
    return kind_kept(options, row.site->kind);
  });
}

std::vector<std::vector<std::uint32_t>> edges_by_node(
    const std::vector<GraphEdge>& edges, std::size_t node_count,
    HierarchyDirection direction) {
  std::vector<std::vector<std::uint32_t>> by_node(node_count);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const GraphEdge& edge = edges[i];
    const std::uint32_t near =
        direction == HierarchyDirection::callers ? edge.callee : edge.caller;
    by_node[near].push_back(static_cast<std::uint32_t>(i));
  }
  return by_node;
}

std::vector<bool> nodes_within(const std::vector<GraphEdge>& edges,
                               const std::vector<bool>& roots,
                               HierarchyDirection direction, unsigned depth) {
  std::vector<bool> within = roots;
  if (depth == 1) return within;
  const std::vector<std::vector<std::uint32_t>> by_node =
      edges_by_node(edges, roots.size(), direction);
  // Breadth first, one level at a time, each node entered once.
  std::vector<std::uint32_t> level;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (roots[i]) level.push_back(static_cast<std::uint32_t>(i));
  }
  // The roots are level 1, so depth 3 runs the body for steps 1 and 2. With depth 0 only an empty
  // level ends the loop.
  for (unsigned steps = 1; !level.empty() && (depth == 0 || steps < depth);
       ++steps) {
    std::vector<std::uint32_t> next;
    for (const std::uint32_t node : level) {
      for (const std::uint32_t e : by_node[node]) {
        const std::uint32_t end = far_end(edges[e], direction);
        if (!within[end]) {
          // Marked when found, not when followed, so that two edges into one node do not queue it
          // twice.
          within[end] = true;
          next.push_back(end);
        }
      }
    }
    level.swap(next);
  }
  return within;
}

}  // namespace tabulon
