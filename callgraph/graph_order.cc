// callgraph/graph_order.cc: sorting a graph by content (see
// callgraph/graph_order.h).
#include "callgraph/graph_order.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

namespace tabulon {
namespace {

// rank[i] is the place of item i when all are sorted by `less`.
template <typename Less>
std::vector<std::uint32_t> ranks(std::size_t count, Less less) {
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) {
    order[i] = static_cast<std::uint32_t>(i);
  }
  std::sort(order.begin(), order.end(), less);
  std::vector<std::uint32_t> rank(count);
  for (std::size_t i = 0; i < count; ++i) {
    rank[order[i]] = static_cast<std::uint32_t>(i);
  }
  return rank;
}

}  // namespace

void order_texts(const CallGraph& graph, TextOrder& order) {
  const std::vector<std::string>& text = graph.texts;
  order.texts = ranks(text.size(), [&](std::uint32_t a, std::uint32_t b) {
    return text[a] < text[b];
  });
  const std::vector<std::uint32_t>& text_rank = order.texts;
  const std::vector<std::vector<ChainPlace>>& chain = graph.chains;
  const auto place_rank = [&](const ChainPlace& at) {
    return std::make_pair(text_rank[at.file], at.line);
  };
  order.chains = ranks(chain.size(), [&](std::uint32_t a, std::uint32_t b) {
    return std::lexicographical_compare(
        chain[a].begin(), chain[a].end(), chain[b].begin(), chain[b].end(),
        [&](const ChainPlace& x, const ChainPlace& y) {
          return place_rank(x) < place_rank(y);
        });
  });
  const std::vector<std::vector<GraphStep>>& steps = graph.step_lists;
  const auto step_rank = [&](const GraphStep& step) {
    return std::make_tuple(step.how, text_rank[step.name],
                           text_rank[step.file], step.line);
  };
  order.steps = ranks(steps.size(), [&](std::uint32_t a, std::uint32_t b) {
    return std::lexicographical_compare(
        steps[a].begin(), steps[a].end(), steps[b].begin(), steps[b].end(),
        [&](const GraphStep& x, const GraphStep& y) {
          return step_rank(x) < step_rank(y);
        });
  });
}

void sort_value_sets(CallGraph& graph,
                     const std::vector<std::uint32_t>& node_rank,
                     const TextOrder& order) {
  const std::vector<std::uint32_t>& rank = node_rank;
  const std::vector<std::uint32_t>& text_rank = order.texts;
  const std::vector<std::uint32_t>& steps_rank = order.steps;
  // Each set's values by node, then by how they came, so that a site's
  // rows have a fixed order.
  for (std::vector<GraphValue>& set : graph.value_sets) {
    std::sort(set.begin(), set.end(),
              [&](const GraphValue& a, const GraphValue& b) {
                return std::make_tuple(rank[a.callee], steps_rank[a.from],
                                       text_rank[a.target]) <
                       std::make_tuple(rank[b.callee], steps_rank[b.from],
                                       text_rank[b.target]);
              });
  }
}

void sort_sites(CallGraph& graph, const std::vector<std::uint32_t>& node_rank,
                const TextOrder& order) {
  GraphSites& sites = graph.sites;
  const std::vector<std::uint32_t>& rank = node_rank;
  const std::vector<std::uint32_t>& text_rank = order.texts;
  const std::vector<std::uint32_t>& chain_rank = order.chains;
  const std::vector<std::uint32_t>& steps_rank = order.steps;
  // Sets are numbered as files arrive; their rank by content is what
  // may order sites, so that the order never follows the threads.
  const auto value_key = [&](const GraphValue& v) {
    return std::make_tuple(rank[v.callee], steps_rank[v.from],
                           text_rank[v.target]);
  };
  std::vector<std::uint32_t> set_order(graph.value_sets.size());
  for (std::size_t i = 0; i < set_order.size(); ++i) {
    set_order[i] = static_cast<std::uint32_t>(i);
  }
  std::sort(set_order.begin(), set_order.end(),
            [&](std::uint32_t a, std::uint32_t b) {
              const std::vector<GraphValue>& sa = graph.value_sets[a];
              const std::vector<GraphValue>& sb = graph.value_sets[b];
              return std::lexicographical_compare(
                  sa.begin(), sa.end(), sb.begin(), sb.end(),
                  [&](const GraphValue& x, const GraphValue& y) {
                    return value_key(x) < value_key(y);
                  });
            });
  std::vector<std::uint32_t> set_rank(set_order.size());
  for (std::size_t i = 0; i < set_order.size(); ++i) {
    set_rank[set_order[i]] = static_cast<std::uint32_t>(i);
  }
  // The node of a site's first row.
  const auto first_callee = [&](const GraphSite& site) {
    if (site.known == TargetKnown::literal ||
        site.known == TargetKnown::unknown ||
        graph.value_sets[site_values(graph, site)].empty()) {
      return rank[site.callee];
    }
    return rank[graph.value_sets[site_values(graph, site)].front().callee];
  };

  // The rank of each place's file, looked up once and not at each of the
  // sort's comparisons.
  std::vector<std::uint32_t> file_rank(graph.places.size());
  for (std::size_t i = 0; i < file_rank.size(); ++i) {
    file_rank[i] = text_rank[graph.places[i].file];
  }
  // Sites seldom share their place, so the rest of the key is looked up
  // only for those that do.
  const auto place_key = [&](const GraphSite& c) {
    return std::make_tuple(file_rank[c.place], c.line, c.column);
  };
  const auto rest_key = [&](const GraphSite& c) {
    // Every field of a site takes part, so that no two sites that differ
    // are left in the order the files came in.
    const GraphSiteDetail& d = site_detail(graph, c);
    const SitePlace& p = graph.places[c.place];
    return std::make_tuple(first_callee(c), kind_order(c.kind), c.known,
                           set_rank[site_values(graph, c)], rank[c.caller],
                           text_rank[p.caller_name], text_rank[c.target],
                           text_rank[d.data_name], chain_rank[p.copy_chain],
                           text_rank[d.reason], text_rank[d.reason_file],
                           d.reason_line, text_rank[d.found_file]);
  };
  std::sort(sites.begin(), sites.end(),
            [&](const GraphSite& a, const GraphSite& b) {
              const auto pa = place_key(a);
              const auto pb = place_key(b);
              return pa != pb ? pa < pb : rest_key(a) < rest_key(b);
            });
}

}  // namespace tabulon
