// callgraph/graph_queries.h: questions asked of a whole graph.
//
// Answers that need more than one row: which sites whose target is not
// known could reach a set of programs, which copybooks a program uses and
// which programs use a copybook (through any COPY chain: every COPY read
// in a unit's text is a site of that unit), and the copybooks of the tree
// that no program uses. Each answer costs the graph's size once, never a
// product of its parts. Never prints.
#pragma once

#include <cstdint>
#include <vector>

#include "callgraph/call_graph.h"

namespace tabulon {

// The open and unknown sites (in graph order, as indices into
// CallGraph::sites) that could reach a node `targets` marks (by node
// index): every one that names a program through a data name, since its
// unknown part could be any program, and every one that names a
// transaction that way when a marked program is started by a transaction.
// Malformed sites, which name nothing, are left out.
[[nodiscard]] std::vector<std::uint32_t> sites_that_could_reach(
    const CallGraph& graph, const std::vector<bool>& targets);

// By node index: the nodes the rows of `kind` from a marked node reach
// (`from` marks them), or with `backwards` the nodes whose rows of `kind`
// reach a marked node. For kind copy: the copybooks programs use, or the
// programs that use a copybook.
[[nodiscard]] std::vector<bool> nodes_linked(const CallGraph& graph,
                                             const std::vector<bool>& from,
                                             CallKind kind, bool backwards);

}  // namespace tabulon
