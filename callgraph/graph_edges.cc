#include "callgraph/graph_edges.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <unordered_map>

namespace tabulon {
namespace {

// Sites through a data name that share their caller, kind and value set
// give the same value rows: each such group's set is expanded once.
struct GroupKey {
  std::uint32_t caller = 0;
  std::uint32_t values = 0;
  CallKind kind = CallKind::call;
  bool operator==(const GroupKey&) const = default;
};

struct GroupHash {
  std::size_t operator()(const GroupKey& key) const {
    return std::hash<std::uint64_t>{}(
        (std::uint64_t{key.caller} << 32 | key.values) * 31 +
        static_cast<std::uint64_t>(key.kind));
  }
};

struct Group {
  std::uint64_t sites = 0;
  std::uint32_t first = 0;
};

}  // namespace

std::vector<GraphEdge> graph_edges(const CallGraph& graph,
                                   const RowFilter& keep) {
  std::vector<GraphEdge> edges;
  std::unordered_map<GroupKey, Group, GroupHash> groups;
  for (std::size_t i = 0; i < graph.sites.size(); ++i) {
    const GraphSite& site = graph.sites[i];
    const auto index = static_cast<std::uint32_t>(i);
    if (site.values != 0 && (site.known == TargetKnown::resolved ||
                             site.known == TargetKnown::open)) {
      const auto [found, added] =
          groups.try_emplace(GroupKey{site.caller, site.values, site.kind});
      if (added) found->second.first = index;
      ++found->second.sites;
    }
    // The one row of a literal or unknown site, or the unknown part of an
    // open one, counts on its own.
    if (site.known != TargetKnown::resolved) {
      const CallRow row{&site, site.callee, site.target, 0,
                        site.known != TargetKnown::literal};
      if (keep(row)) edges.push_back({site.caller, site.callee, site.kind, 1,
                                      index});
    }
  }
  for (const auto& entry : groups) {
    const Group& group = entry.second;
    const GraphSite& site = graph.sites[group.first];
    for (const GraphValue& value : graph.value_sets[site.values]) {
      const CallRow row{&site, value.callee, value.target, value.from, false};
      if (!keep(row)) continue;
      edges.push_back(
          {site.caller, value.callee, site.kind, group.sites, group.first});
    }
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
  // Rows of one edge from several sites or groups, or twice from one set
  // (two values that name one node), become one edge whose first site is
  // the first of them all.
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
