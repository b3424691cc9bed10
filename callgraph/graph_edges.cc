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
  return std::make_tuple(e.callee, kind_order(e.kind));
}

// Sorts the rows of one caller by callee and kind_order, and makes the
// rows of one edge (from several sites or groups, or twice from one set:
// two values that name one node) one edge whose count is theirs together
// and whose first site is the first of them all.
void merge_rows(std::vector<GraphEdge>& rows) {
  std::sort(rows.begin(), rows.end(),
            [](const GraphEdge& a, const GraphEdge& b) {
              const auto oa = edge_order(a);
              const auto ob = edge_order(b);
              return oa != ob ? oa < ob : a.first_site < b.first_site;
            });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept > 0 && edge_order(rows[kept - 1]) == edge_order(rows[i])) {
      rows[kept - 1].count += rows[i].count;
      continue;
    }
    rows[kept++] = rows[i];
  }
  rows.resize(kept);
}

// The indices of the sites by caller, each caller's in the graph's order:
// the sites of caller c are by_caller[begin[c]] to by_caller[begin[c + 1]].
struct SitesByCaller {
  std::vector<std::uint32_t> begin;
  std::vector<std::uint32_t> by_caller;
};

SitesByCaller sites_by_caller(const CallGraph& graph) {
  SitesByCaller s;
  s.begin.assign(graph.nodes.size() + 1, 0);
  for (const GraphSite& site : graph.sites) ++s.begin[site.caller + 1];
  for (std::size_t c = 1; c < s.begin.size(); ++c) {
    s.begin[c] += s.begin[c - 1];
  }
  s.by_caller.resize(graph.sites.size());
  // Each caller's next free slot is kept in begin[c] while the sites are
  // placed, which leaves it at the caller's end: one shift puts each
  // begin back.
  for (std::size_t i = 0; i < graph.sites.size(); ++i) {
    std::uint32_t& next = s.begin[graph.sites[i].caller];
    s.by_caller[next++] = static_cast<std::uint32_t>(i);
  }
  for (std::size_t c = s.begin.size() - 1; c > 0; --c) {
    s.begin[c] = s.begin[c - 1];
  }
  s.begin[0] = 0;
  return s;
}

}  // namespace

bool for_each_edge(const CallGraph& graph, const RowFilter& keep,
                   const EdgeVisit& visit) {
  // One caller at a time, callers in node order: what waits is the index
  // of each site and one caller's rows, never one row per site and value
  // of the whole graph.
  const SitesByCaller by = sites_by_caller(graph);
  std::vector<GraphEdge> rows;
  std::vector<GroupedSite> grouped;
  const GraphSites& sites = graph.sites;
  for (std::size_t c = 0; c + 1 < by.begin.size(); ++c) {
    if (by.begin[c] == by.begin[c + 1]) continue;
    const auto caller = static_cast<std::uint32_t>(c);
    rows.clear();
    grouped.clear();
    for (std::size_t k = by.begin[c]; k < by.begin[c + 1]; ++k) {
      const std::uint32_t index = by.by_caller[k];
      const GraphSite& site = sites[index];
      const std::uint32_t values = site_values(graph, site);
      if (values != 0 && (site.known == TargetKnown::resolved ||
                          site.known == TargetKnown::open)) {
        grouped.push_back({values, site.kind, index});
      }
      // The one row of a literal or unknown site, or the unknown part of
      // an open one, counts on its own.
      if (site.known != TargetKnown::resolved) {
        const CallRow row{&site, site.callee, site.target, 0,
                          site.known != TargetKnown::literal};
        if (keep(row)) {
          rows.push_back({caller, site.callee, index, site.kind, 1});
        }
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
      for (const GraphValue& value : graph.value_sets[grouped[g].values]) {
        const CallRow row{&site, value.callee, value.target, value.from, false};
        if (!keep(row)) continue;
        rows.push_back(
            {caller, value.callee, grouped[g].index, site.kind, next - g});
      }
      g = next;
    }
    merge_rows(rows);
    for (const GraphEdge& edge : rows) {
      if (!visit(edge)) return false;
    }
  }
  return true;
}

std::vector<GraphEdge> graph_edges(const CallGraph& graph,
                                   const RowFilter& keep) {
  std::vector<GraphEdge> edges;
  (void)for_each_edge(graph, keep, [&](const GraphEdge& edge) {
    edges.push_back(edge);
    return true;
  });
  return edges;
}

}  // namespace tabulon
