/*
 * Answers questions about a whole graph by scanning its nodes and sites, leaving the graph
 * unchanged. Both queries index their marks by node, so those vectors need an entry for each node.
 * The first also reads started_by, so mark_called must have run.
 */
#include "callgraph/graph_queries.h"

namespace tabulon {

std::vector<std::uint32_t> sites_that_could_reach(
    const CallGraph& graph, const std::vector<bool>& targets) {
  bool program = false;
  bool by_transaction = false;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    if (!targets[i] || graph.nodes[i].kind != NodeKind::program) continue;
    program = true;
    for (const std::uint32_t starter : graph.nodes[i].started_by) {
      // started_by can hold job steps too, and those alone don't make transaction sites count.
      if (graph.nodes[starter].kind == NodeKind::transaction) {
        by_transaction = true;
      }
    }
  }
  std::vector<std::uint32_t> sites;
  if (!program) return sites;
  for (std::size_t i = 0; i < graph.sites.size(); ++i) {
    const GraphSite& site = graph.sites[i];
    if (!target_not_known(site.known) || site.kind == CallKind::malformed) {
      continue;
    }
    const NodeKind callee = kind_row(site.kind).callee;
    if (callee == NodeKind::program ||
        (by_transaction && callee == NodeKind::transaction)) {
      sites.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return sites;
}

std::vector<bool> nodes_linked(const CallGraph& graph,
                               const std::vector<bool>& from, CallKind kind,
                               bool backwards) {
  std::vector<bool> linked(graph.nodes.size(), false);
  for (const GraphSite& site : graph.sites) {
    if (site.kind != kind) continue;
    // Going forwards, an unmarked caller rules out the whole site; backwards, each row's callee
    // must be checked. Links are one step, never followed further.
    if (!backwards && !from[site.caller]) continue;
    for_each_row(graph, site, [&](const CallRow& row) {
      if (!backwards) {
        linked[row.callee] = true;
      } else if (from[row.callee]) {
        linked[site.caller] = true;
      }
    });
  }
  return linked;
}

}  // namespace tabulon
