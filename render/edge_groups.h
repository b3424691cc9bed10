// render/edge_groups.h: the calls of a selection grouped into edges.
//
// An edge is the calls of one caller to one callee of one kind: a row of
// `edges` and an arrow of dot. Owns their order and what an edge tells of
// its calls (how many, which first). No list of edges is kept: they are
// visited one at a time from a sorted copy of the calls' pointers, so a
// tree's edges cost the memory of their calls' pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "callgraph/call_graph.h"

namespace tabulon {

struct Edge {
  std::uint32_t caller = 0;
  std::uint32_t callee = 0;
  std::uint32_t count = 0;
  CallKind kind = CallKind::call;
  const GraphCall* first = nullptr;  // first of its calls in graph order
};

// Calls `visit` with each edge of `calls` (pointers into one graph's
// calls) in turn: sorted by the nodes' indices, which follow their names,
// then by the kind's name, as a reader sorting the CSV would. Stops at
// the first edge for which `visit` returns false.
void for_each_edge(const std::vector<const GraphCall*>& calls,
                   const std::function<bool(const Edge&)>& visit);

}  // namespace tabulon
