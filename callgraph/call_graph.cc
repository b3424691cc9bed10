// callgraph/call_graph.cc: the builder that takes a run's files in and
// the graph it gives out (see callgraph/call_graph.h).
//
// Adding a file interns its texts, chains and value sets
// (callgraph/intern_tables.h); finishing joins names into nodes
// (callgraph/node_names.h), sorts by content (callgraph/graph_order.h)
// and marks what rows reach (callgraph/called_marks.h).
#include "callgraph/call_graph.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "callgraph/called_marks.h"
#include "callgraph/function_sites.h"
#include "callgraph/graph_order.h"
#include "callgraph/intern_tables.h"
#include "callgraph/node_names.h"
#include "callgraph/unread_copybooks.h"
#include "model/cobol_name.h"

namespace tabulon {
namespace {

// A line or column that the reader could not count past the largest
// 32-bit number stands there at that number: each file that holds one
// says so, once, so that no place is shown wrong without a word.
void warn_saturated_places(CallGraph& graph) {
  std::vector<bool> warned(graph.texts.size(), false);
  std::vector<Warning> more;
  for (const GraphSite& site : graph.sites) {
    if ((site.line != UINT32_MAX && site.column != UINT32_MAX) ||
        warned[site.file]) {
      continue;
    }
    warned[site.file] = true;
    more.push_back({graph.texts[site.file], 0,
                    "lines or columns past 4294967295 are shown as "
                    "4294967295",
                    ""});
  }
  if (more.empty()) return;
  graph.warnings.insert(graph.warnings.end(), more.begin(), more.end());
  std::sort(graph.warnings.begin(), graph.warnings.end(),
            [](const Warning& a, const Warning& b) {
              return std::tie(a.file, a.line, a.message) <
                     std::tie(b.file, b.line, b.message);
            });
}

}  // namespace

struct CallGraphBuilderState {
  std::mutex mutex;
  std::vector<ProgramUnit> units;
  // The sites, with every text and chain in the tables; `caller` and
  // `callee` are set only when the graph is finished, once every name of
  // the tree is known. They become the finished graph's as they are.
  GraphSites sites;
  TextTable texts;
  ListTable<ChainPlace> chains;
  ListTable<GraphStep> steps;
  SetTable sets;
  // Each site detail once; details[0], all zero, needs no look-up.
  std::vector<GraphSiteDetail> details{GraphSiteDetail{}};
  std::map<GraphSiteDetail, std::uint32_t> detail_index;
  // The function sites, which wait for every unit of the tree.
  PendingFunctions functions;
  // add_unread_copybooks's paths.
  std::vector<std::string> unread_copybooks;
};

std::size_t row_count(const CallGraph& graph, const GraphSite& site) {
  switch (site.known) {
    case TargetKnown::literal:
    case TargetKnown::unknown:
      return 1;
    case TargetKnown::resolved:
      return graph.value_sets[site.values].size();
    case TargetKnown::open:
      return graph.value_sets[site.values].size() + 1;
  }
  return 1;
}

std::size_t graph_row_count(const CallGraph& graph) {
  std::size_t count = 0;
  for (const GraphSite& site : graph.sites) count += row_count(graph, site);
  return count;
}

CallGraphBuilder::CallGraphBuilder()
    : state(std::make_unique<CallGraphBuilderState>()) {}

CallGraphBuilder::~CallGraphBuilder() = default;

void add_to_call_graph(CallGraphBuilder& builder, FileResult& result) {
  CallGraphBuilderState& s = *builder.state;
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.units.insert(s.units.end(), result.programs.begin(), result.programs.end());
  std::vector<ProgramUnit>().swap(result.programs);
  // The file's sets in the graph, by file set and namespace, made the
  // first time a site names them.
  std::map<std::pair<std::uint32_t, NodeKind>, std::uint32_t> set_of;
  const auto graph_set = [&](std::uint32_t values, NodeKind kind) {
    if (values == 0 || values >= result.value_sets.size()) return 0u;
    const auto [found, added] = set_of.try_emplace({values, kind}, 0u);
    if (!added) return found->second;
    std::vector<GraphValue> set;
    set.reserve(result.value_sets[values].values.size());
    for (const ResolvedValue& value : result.value_sets[values].values) {
      std::vector<GraphStep> steps;
      steps.reserve(value.from.size());
      for (const ResolvedStep& step : value.from) {
        steps.push_back({step.how, s.texts.add(step.name),
                         s.texts.add(step.at.file), step.at.line});
      }
      set.push_back({0, s.texts.add(trimmed_name(value.value)),
                     s.steps.add(std::move(steps))});
    }
    found->second = s.sets.add(std::move(set), kind);
    return found->second;
  };
  const auto chain_of = [&](const CallSite& site) {
    std::vector<ChainPlace> chain;
    chain.reserve(site.copy_chain.size());
    for (const FilePlace& at : site.copy_chain) {
      chain.push_back({s.texts.add(at.file), at.line});
    }
    return s.chains.add(std::move(chain));
  };
  for (const CallSite& site : result.sites) {
    if (site.kind == CallKind::function) {
      s.functions.push_back({s.texts.add(site.caller), s.texts.add(site.target),
                             s.texts.add(site.at.file), site.at.line,
                             site.column, chain_of(site)});
      continue;
    }
    GraphSite& row = s.sites.emplace_back();
    row.kind = site.kind;
    row.known = site.known;
    row.file = s.texts.add(site.at.file);
    row.line = site.at.line;
    row.column = site.column;
    row.target = s.texts.add(site.target);
    row.caller_name = s.texts.add(site.caller);
    const GraphSiteDetail detail{
        s.texts.add(site.data_name), s.texts.add(site.reason.text),
        s.texts.add(site.reason.at.file), site.reason.at.line,
        s.texts.add(site.found_file)};
    if (detail != GraphSiteDetail{}) {
      const auto [found, added] = s.detail_index.try_emplace(
          detail, static_cast<std::uint32_t>(s.details.size()));
      if (added) s.details.push_back(detail);
      row.detail = found->second;
    }
    if (site.known == TargetKnown::resolved ||
        site.known == TargetKnown::open) {
      row.values = graph_set(site.values, callee_namespace(site.kind));
    }
    row.copy_chain = chain_of(site);
  }
  std::vector<CallSite>().swap(result.sites);
  std::vector<ValueSet>(1).swap(result.value_sets);
}

void add_unread_copybooks(CallGraphBuilder& builder,
                          std::vector<std::string> paths) {
  CallGraphBuilderState& s = *builder.state;
  const std::lock_guard<std::mutex> lock(s.mutex);
  if (s.unread_copybooks.empty()) {
    s.unread_copybooks = std::move(paths);
    return;
  }
  s.unread_copybooks.insert(s.unread_copybooks.end(),
                            std::make_move_iterator(paths.begin()),
                            std::make_move_iterator(paths.end()));
}

CallGraph build_call_graph(std::vector<FileResult> results,
                           const SystemNames& system) {
  CallGraphBuilder builder;
  for (FileResult& result : results) add_to_call_graph(builder, result);
  return finish_call_graph(builder, system);
}

CallGraph finish_call_graph(CallGraphBuilder& builder,
                            const SystemNames& system) {
  CallGraph graph;
  std::vector<ProgramUnit> units;
  std::vector<NodeKind> set_kinds;
  std::vector<std::string> unread_paths;
  {
    CallGraphBuilderState& s = *builder.state;
    const std::lock_guard<std::mutex> lock(s.mutex);
    units = std::move(s.units);
    s.units.clear();
    graph.texts = s.texts.take();
    const std::vector<GraphSite> functions =
        defined_function_sites(s.functions, units, graph.texts);
    graph.sites = std::move(s.sites);
    s.sites = GraphSites{};
    graph.sites.insert(graph.sites.end(), functions.begin(), functions.end());
    graph.chains = s.chains.take();
    graph.details = std::move(s.details);
    s.details.assign(1, GraphSiteDetail{});
    std::map<GraphSiteDetail, std::uint32_t>().swap(s.detail_index);
    graph.step_lists = s.steps.take();
    graph.value_sets = std::move(s.sets.sets);
    set_kinds = std::move(s.sets.kinds);
    s.sets = SetTable{};
    unread_paths = std::move(s.unread_copybooks);
    s.unread_copybooks.clear();
  }
  // The texts are put in order on a thread of their own while the names
  // are joined: neither changes what the other reads (the texts, chains
  // and step lists stay as they are from here on).
  TextOrder order;
  std::thread rank_thread(order_texts, std::cref(graph), std::ref(order));

  NodeTable table = join_node_names(units, set_kinds, graph);
  std::vector<ProgramUnit>().swap(units);
  UnreadCopybooks unread =
      join_unread_copybooks(std::move(unread_paths), table);

  // The graph's nodes in key order: rank[i] is the index of table node i.
  const NodeOrder node_order = order_nodes(table);
  const std::vector<std::uint32_t>& rank = node_order.rank;

  rank_thread.join();
  sort_value_sets(graph, rank, order);
  sort_sites(graph, rank, order);
  spell_nodes(graph, table);
  define_unread_copybooks(unread, table);
  take_nodes(table, node_order, system, graph);
  list_unused_copybooks(unread, rank, system, graph);

  for (GraphSite& site : graph.sites) {
    site.caller = rank[site.caller];
    site.callee = rank[site.callee];
  }
  for (std::size_t i = 1; i < graph.value_sets.size(); ++i) {
    for (GraphValue& value : graph.value_sets[i]) {
      value.callee = rank[value.callee];
    }
  }
  mark_called(graph);
  warn_saturated_places(graph);
  return graph;
}

}  // namespace tabulon
