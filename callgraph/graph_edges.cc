#include "callgraph/graph_edges.h"

#include <algorithm>
#include <tuple>

namespace tabulon {
namespace {

// A site through a data name, for its group: sites that share their
// caller, kind and value set give the same value rows, so each group's
// set is expanded once.
struct GroupedSite {
  std::uint32_t values = 0;
  CallKind kind = CallKind::call;
  std::uint32_t index = 0;  // in CallGraph::sites
};

auto edge_order(const GraphEdge& e) {
  return std::make_tuple(e.caller, e.callee, kind_order(e.kind));
}

// Sorts `edges` by caller, callee and kind_order, and makes the rows of
// one edge (from several sites or groups, or twice from one set: two
// values that name one node) one edge whose count is theirs together and
// whose first site is the first of them all.
void merge_edges(std::vector<GraphEdge>& edges) {
  std::sort(edges.begin(), edges.end(),
            [](const GraphEdge& a, const GraphEdge& b) {
              const auto oa = edge_order(a);
              const auto ob = edge_order(b);
              return oa != ob ? oa < ob : a.first_site < b.first_site;
            });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (kept > 0 && edge_order(edges[kept - 1]) == edge_order(edges[i])) {
      edges[kept - 1].count += edges[i].count;
      continue;
    }
    edges[kept++] = edges[i];
  }
  edges.resize(kept);
}

}  // namespace

std::vector<GraphEdge> graph_edges(const CallGraph& graph,
                                   const RowFilter& keep) {
  // The sites come in place order, so the sites of one caller stand in
  // runs. Each run's rows are merged on their own, and only the merged
  // edges are kept: what waits is one row per edge, plus one run's rows,
  // never one per site and value of the whole graph.
  std::vector<GraphEdge> edges;
  std::vector<GraphEdge> rows;
  std::vector<GroupedSite> grouped;
  bool in_order = true;
  const std::vector<GraphSite>& sites = graph.sites;
  for (std::size_t begin = 0; begin < sites.size();) {
    const std::uint32_t caller = sites[begin].caller;
    rows.clear();
    grouped.clear();
    std::size_t end = begin;
    for (; end < sites.size() && sites[end].caller == caller; ++end) {
      const GraphSite& site = sites[end];
      const auto index = static_cast<std::uint32_t>(end);
      if (site.values != 0 && (site.known == TargetKnown::resolved ||
                               site.known == TargetKnown::open)) {
        grouped.push_back({site.values, site.kind, index});
      }
      // The one row of a literal or unknown site, or the unknown part of
      // an open one, counts on its own.
      if (site.known != TargetKnown::resolved) {
        const CallRow row{&site, site.callee, site.target, 0,
                          site.known != TargetKnown::literal};
        if (keep(row))
          rows.push_back({caller, site.callee, index, site.kind, 1});
      }
    }
    std::sort(grouped.begin(), grouped.end(),
              [](const GroupedSite& a, const GroupedSite& b) {
                return std::tie(a.values, a.kind, a.index) <
                       std::tie(b.values, b.kind, b.index);
              });
    for (std::size_t g = 0; g < grouped.size();) {
      std::size_t next = g + 1;
      while (next < grouped.size() &&
             grouped[next].values == grouped[g].values &&
             grouped[next].kind == grouped[g].kind) {
        ++next;
      }
      // The group's first site, the one its rows show, is its first in
      // the graph's order.
      const GraphSite& site = sites[grouped[g].index];
      for (const GraphValue& value : graph.value_sets[site.values]) {
        const CallRow row{&site, value.callee, value.target, value.from, false};
        if (!keep(row)) continue;
        rows.push_back(
            {caller, value.callee, grouped[g].index, site.kind, next - g});
      }
      g = next;
    }
    merge_edges(rows);
    if (!rows.empty()) {
      if (!edges.empty() && edge_order(edges.back()) >= edge_order(rows[0])) {
        in_order = false;
      }
      edges.insert(edges.end(), rows.begin(), rows.end());
    }
    begin = end;
  }
  // A caller whose sites stand in several runs (units of one name in
  // several files), or callers whose runs are not in node order, leave
  // rows of one edge apart: they meet here.
  if (!in_order) merge_edges(edges);
  return edges;
}

}  // namespace tabulon
