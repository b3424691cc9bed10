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
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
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
    const std::uint32_t file = graph.places[site.place].file;
    if ((site.line != UINT32_MAX && site.column != UINT32_MAX) ||
        warned[file]) {
      continue;
    }
    warned[file] = true;
    more.push_back({graph.texts[file], 0,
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

// The index of `value` in `list`, added at its end the first time.
template <typename T>
std::uint32_t intern(std::vector<T>& list, std::map<T, std::uint32_t>& index,
                     const T& value) {
  const auto [found, added] =
      index.try_emplace(value, static_cast<std::uint32_t>(list.size()));
  if (added) list.push_back(value);
  return found->second;
}

}  // namespace

// The builder holds every site of the tree while the workers' memory is
// at its peak, and a GraphSite takes 44 bytes: the builder keeps each
// file's sites as a run of numbers of 7 bits a byte instead, about 8
// bytes a site. A site is its kind and knowledge (one number), its place
// as the step from the place of the site before (places only grow within
// a run), its line as the step from the line before (zigzag, for lines go
// back as well), its column, target and extra. It has no `caller` and
// `callee` yet: they are known once every name of the tree is.
struct BuilderSite {
  std::uint32_t place = 0;  // index into CallGraphBuilderState::places
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t target = 0;
  std::uint32_t extra = 0;  // index into CallGraphBuilderState::extras
  CallKind kind = CallKind::call;
  TargetKnown known = TargetKnown::literal;
};

void put_number(std::string& run, std::uint64_t number) {
  while (number >= 0x80) {
    run.push_back(static_cast<char>(number | 0x80));
    number >>= 7;
  }
  run.push_back(static_cast<char>(number));
}

// Reads what put_number wrote at `at` and moves past it.
std::uint64_t take_number(const char*& at) {
  std::uint64_t number = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    number |= std::uint64_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return number;
  }
}

// What a run's sites are read against: the site before.
struct RunPosition {
  std::uint32_t place = 0;
  std::uint32_t line = 0;
};

void put_site(std::string& run, RunPosition& before, const BuilderSite& site) {
  put_number(run, static_cast<std::uint32_t>(site.kind) * 4u +
                      static_cast<std::uint32_t>(site.known));
  put_number(run, site.place - before.place);
  const std::int64_t step = std::int64_t{site.line} - std::int64_t{before.line};
  put_number(run, step >= 0 ? static_cast<std::uint64_t>(step) << 1
                            : (static_cast<std::uint64_t>(-step) << 1) - 1);
  put_number(run, site.column);
  put_number(run, site.target);
  put_number(run, site.extra);
  before = {site.place, site.line};
}

BuilderSite take_site(const char*& at, RunPosition& before) {
  BuilderSite site;
  const auto how = static_cast<std::uint32_t>(take_number(at));
  site.kind = static_cast<CallKind>(how / 4);
  site.known = static_cast<TargetKnown>(how % 4);
  site.place = before.place + static_cast<std::uint32_t>(take_number(at));
  const std::uint64_t step = take_number(at);
  site.line = (step & 1) == 0
                  ? before.line + static_cast<std::uint32_t>(step >> 1)
                  : before.line - static_cast<std::uint32_t>((step + 1) >> 1);
  site.column = static_cast<std::uint32_t>(take_number(at));
  site.target = static_cast<std::uint32_t>(take_number(at));
  site.extra = static_cast<std::uint32_t>(take_number(at));
  before = {site.place, site.line};
  return site;
}

struct CallGraphBuilderState {
  std::mutex mutex;
  std::vector<ProgramUnit> units;
  // The sites, with every text and chain in the tables: a run a file
  // (put_site), each taking just its size.
  std::vector<std::string> site_runs;
  // A place is added whenever a site's differs from the one before it:
  // a few per unit and chain, not one per site. A deque, which grows a
  // block at a time and never holds two copies of what it holds;
  // places[0] is all zero.
  std::deque<SitePlace> places{SitePlace{}};
  // Each extra once; extras[0], all zero (a literal call's), needs no
  // look-up.
  std::vector<SiteExtra> extras{SiteExtra{}};
  std::map<SiteExtra, std::uint32_t> extra_index;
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
      return graph.value_sets[site_values(graph, site)].size();
    case TargetKnown::open:
      return graph.value_sets[site_values(graph, site)].size() + 1;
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

GraphPart take_graph_part(FileResult& result) {
  GraphPart part;
  part.units = std::move(result.programs);
  result.programs = {};
  part.text_ends.push_back(0);
  part.places.emplace_back();
  part.value_sets.emplace_back();
  part.set_kinds.push_back(NodeKind::program);
  part.details.emplace_back();
  part.extras.emplace_back();
  // Each text once, by a view of the result's own string, which stays put
  // until the result's lists are given back below.
  std::unordered_map<std::string_view, std::uint32_t, TextHash> text_index;
  const auto add_text = [&](std::string_view text) -> std::uint32_t {
    if (text.empty()) return 0;
    const auto [found, added] = text_index.try_emplace(
        text, static_cast<std::uint32_t>(part.text_ends.size()));
    if (added) {
      part.text_bytes.append(text);
      part.text_ends.push_back(
          static_cast<std::uint32_t>(part.text_bytes.size()));
    }
    return found->second;
  };
  // The sites of a file stand in source order, so most name the same
  // file, caller, copy chain and detail as the site before: each is
  // compared with the last one taken before it is looked up.
  struct RecentText {
    std::string_view text;
    std::uint32_t index = 0;
  };
  const auto text_of = [&](RecentText& recent, std::string_view text) {
    if (text != recent.text) {
      recent.index = add_text(text);
      recent.text = text;
    }
    return recent.index;
  };
  RecentText file;
  RecentText caller;
  RecentText reason_file;
  RecentText found_file;
  ListTable<ChainPlace> chains;
  ListTable<GraphStep> steps;
  const std::vector<FilePlace>* recent_chain = nullptr;
  std::uint32_t recent_chain_index = 0;
  const auto chain_of = [&](const CallSite& site) {
    if (site.copy_chain.empty()) return 0u;
    if (recent_chain != nullptr && *recent_chain == site.copy_chain) {
      return recent_chain_index;
    }
    std::vector<ChainPlace> chain;
    chain.reserve(site.copy_chain.size());
    for (const FilePlace& at : site.copy_chain) {
      chain.push_back({add_text(at.file), at.line});
    }
    recent_chain = &site.copy_chain;
    recent_chain_index = chains.add(std::move(chain));
    return recent_chain_index;
  };
  // The file's sets in the part, by file set and namespace, made the
  // first time a site names them.
  std::map<std::pair<std::uint32_t, NodeKind>, std::uint32_t> set_of;
  const auto part_set = [&](std::uint32_t values, NodeKind kind) {
    if (values == 0 || values >= result.value_sets.size()) return 0u;
    if (result.value_sets[values].values.empty()) return 0u;
    const auto [found, added] = set_of.try_emplace({values, kind}, 0u);
    if (!added) return found->second;
    std::vector<GraphValue> set;
    set.reserve(result.value_sets[values].values.size());
    for (const ResolvedValue& value : result.value_sets[values].values) {
      std::vector<GraphStep> value_steps;
      value_steps.reserve(value.from.size());
      for (const ResolvedStep& step : value.from) {
        value_steps.push_back({step.how, add_text(step.name),
                               add_text(step.at.file), step.at.line});
      }
      set.push_back({0, add_text(trimmed_name(value.value)),
                     steps.add(std::move(value_steps))});
    }
    found->second = static_cast<std::uint32_t>(part.value_sets.size());
    part.value_sets.push_back(std::move(set));
    part.set_kinds.push_back(kind);
    return found->second;
  };
  std::map<GraphSiteDetail, std::uint32_t> detail_index;
  GraphSiteDetail recent_detail;
  std::uint32_t recent_detail_index = 0;
  std::map<SiteExtra, std::uint32_t> extra_index;
  SiteExtra recent_extra;
  std::uint32_t recent_extra_index = 0;
  part.sites.reserve(result.sites.size());
  for (const CallSite& site : result.sites) {
    GraphSite row;
    row.kind = site.kind;
    row.known = site.known;
    const SitePlace place{text_of(file, site.at.file),
                          text_of(caller, site.caller), chain_of(site)};
    if (part.places.back() != place) part.places.push_back(place);
    row.place = static_cast<std::uint32_t>(part.places.size() - 1);
    row.line = site.at.line;
    row.column = site.column;
    row.target = add_text(site.target);
    if (site.kind == CallKind::function) {
      part.functions.push_back(row);
      continue;
    }
    const GraphSiteDetail detail{
        add_text(site.data_name), add_text(site.reason.text),
        text_of(reason_file, site.reason.at.file), site.reason.at.line,
        text_of(found_file, site.found_file)};
    SiteExtra extra;
    if (detail == recent_detail) {
      extra.detail = recent_detail_index;
    } else if (detail != GraphSiteDetail{}) {
      extra.detail = intern(part.details, detail_index, detail);
      recent_detail = detail;
      recent_detail_index = extra.detail;
    }
    if (site.known == TargetKnown::resolved ||
        site.known == TargetKnown::open) {
      extra.values = part_set(site.values, callee_namespace(site.kind));
    }
    if (extra == recent_extra) {
      row.extra = recent_extra_index;
    } else if (extra != SiteExtra{}) {
      row.extra = intern(part.extras, extra_index, extra);
      recent_extra = extra;
      recent_extra_index = row.extra;
    }
    part.sites.push_back(row);
  }
  part.chains = chains.take();
  part.step_lists = steps.take();
  std::vector<CallSite>().swap(result.sites);
  std::vector<ValueSet>(1).swap(result.value_sets);
  return part;
}

void add_to_call_graph(CallGraphBuilder& builder, GraphPart part) {
  CallGraphBuilderState& s = *builder.state;
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.units.insert(s.units.end(), part.units.begin(), part.units.end());
  // The part's indices in the graph's tables.
  if (part.text_ends.empty()) return;  // a default part
  std::vector<std::uint32_t> text_at(part.text_ends.size(), 0);
  for (std::size_t i = 1; i < part.text_ends.size(); ++i) {
    text_at[i] = s.texts.add(std::string_view(part.text_bytes)
                                 .substr(part.text_ends[i - 1],
                                         part.text_ends[i] -
                                             part.text_ends[i - 1]));
  }
  std::vector<std::uint32_t> chain_at(part.chains.size(), 0);
  for (std::size_t i = 1; i < part.chains.size(); ++i) {
    for (ChainPlace& place : part.chains[i]) place.file = text_at[place.file];
    chain_at[i] = s.chains.add(std::move(part.chains[i]));
  }
  std::vector<std::uint32_t> steps_at(part.step_lists.size(), 0);
  for (std::size_t i = 1; i < part.step_lists.size(); ++i) {
    for (GraphStep& step : part.step_lists[i]) {
      step.name = text_at[step.name];
      step.file = text_at[step.file];
    }
    steps_at[i] = s.steps.add(std::move(part.step_lists[i]));
  }
  std::vector<std::uint32_t> set_at(part.value_sets.size(), 0);
  for (std::size_t i = 1; i < part.value_sets.size(); ++i) {
    for (GraphValue& value : part.value_sets[i]) {
      value.target = text_at[value.target];
      value.from = steps_at[value.from];
    }
    set_at[i] = s.sets.add(std::move(part.value_sets[i]), part.set_kinds[i]);
  }
  std::vector<std::uint32_t> detail_at(part.details.size(), 0);
  for (std::size_t i = 1; i < part.details.size(); ++i) {
    GraphSiteDetail detail = part.details[i];
    detail.data_name = text_at[detail.data_name];
    detail.reason = text_at[detail.reason];
    detail.reason_file = text_at[detail.reason_file];
    detail.found_file = text_at[detail.found_file];
    detail_at[i] = intern(s.details, s.detail_index, detail);
  }
  // The part's places follow its sites, so each differs from the one
  // before: one of the graph's is added when the renumbered one differs
  // from the last one added.
  std::vector<std::uint32_t> place_at(part.places.size(), 0);
  for (std::size_t i = 1; i < part.places.size(); ++i) {
    const SitePlace& local = part.places[i];
    const SitePlace place{text_at[local.file], text_at[local.caller_name],
                          chain_at[local.copy_chain]};
    if (s.places.back() != place) s.places.push_back(place);
    place_at[i] = static_cast<std::uint32_t>(s.places.size() - 1);
  }
  for (const GraphSite& site : part.functions) {
    s.functions.push_back({place_at[site.place], text_at[site.target],
                           site.line, site.column});
  }
  std::vector<std::uint32_t> extra_at(part.extras.size(), 0);
  for (std::size_t i = 1; i < part.extras.size(); ++i) {
    const SiteExtra extra{detail_at[part.extras[i].detail],
                          set_at[part.extras[i].values]};
    extra_at[i] = intern(s.extras, s.extra_index, extra);
  }
  std::string run;
  run.reserve(part.sites.size() * 10);
  RunPosition before;
  for (const GraphSite& site : part.sites) {
    BuilderSite row;
    row.place = place_at[site.place];
    row.line = site.line;
    row.column = site.column;
    row.target = text_at[site.target];
    row.extra = extra_at[site.extra];
    row.kind = site.kind;
    row.known = site.known;
    put_site(run, before, row);
  }
  if (!run.empty()) s.site_runs.emplace_back(run);  // a copy of its size
}

void add_to_call_graph(CallGraphBuilder& builder, FileResult& result) {
  add_to_call_graph(builder, take_graph_part(result));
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
    // Each run is given back as soon as its sites are read, for the
    // graph's blocks to take its place.
    for (std::string& run : s.site_runs) {
      RunPosition before;
      for (const char* at = run.data(); at != run.data() + run.size();) {
        const BuilderSite site = take_site(at, before);
        GraphSite& row = graph.sites.emplace_back();
        row.place = site.place;
        row.line = site.line;
        row.column = site.column;
        row.target = site.target;
        row.extra = site.extra;
        row.kind = site.kind;
        row.known = site.known;
      }
      std::string().swap(run);
    }
    std::vector<std::string>().swap(s.site_runs);
    graph.places.assign(s.places.begin(), s.places.end());
    s.places = {SitePlace{}};
    graph.extras = std::move(s.extras);
    s.extras.assign(1, SiteExtra{});
    std::map<SiteExtra, std::uint32_t>().swap(s.extra_index);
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
