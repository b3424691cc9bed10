#include "callgraph/graph_edges.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace tabulon {

std::vector<GraphEdge> graph_edges(const CallGraph& graph,
                                   const RowFilter& keep) {
  // Sites that give the same rows, apart from their texts: the callee of
  // a resolved site is unused and so left out of its key.
  using GroupKey =
      std::tuple<std::uint32_t, CallKind, TargetKnown, std::uint32_t,
                 std::uint32_t>;
  struct Group {
    std::uint64_t sites = 0;
    std::uint32_t first = 0;
  };
  std::map<GroupKey, Group> groups;
  for (std::size_t i = 0; i < graph.sites.size(); ++i) {
    const GraphSite& site = graph.sites[i];
    const std::uint32_t callee =
        site.known == TargetKnown::resolved ? 0 : site.callee;
    const auto [found, added] = groups.try_emplace(
        GroupKey{site.caller, site.kind, site.known, site.values, callee});
    if (added) found->second.first = static_cast<std::uint32_t>(i);
    ++found->second.sites;
  }
  std::vector<GraphEdge> edges;
  for (const auto& entry : groups) {
    const Group& group = entry.second;
    for_each_row(graph, graph.sites[group.first], [&](const CallRow& row) {
      if (!keep(row)) return;
      edges.push_back({row.site->caller, row.callee, row.site->kind,
                       group.sites, group.first});
    });
  }
  const auto order = [](const GraphEdge& e) {
    return std::make_tuple(e.caller, e.callee, kind_order(e.kind));
  };
  std::sort(edges.begin(), edges.end(),
            [&](const GraphEdge& a, const GraphEdge& b) {
              const auto oa = order(a);
              const auto ob = order(b);
              return oa != ob ? oa < ob : a.first_site < b.first_site;
            });
  // Rows of one edge from several groups, or twice from one set (two
  // values that name one node), become one edge.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (kept > 0 && order(edges[kept - 1]) == order(edges[i])) {
      edges[kept - 1].count += edges[i].count;
      continue;
    }
    edges[kept++] = edges[i];
  }
  edges.resize(kept);
  return edges;
}

}  // namespace tabulon
