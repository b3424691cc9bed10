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

#include "callgraph/function_sites.h"
#include "model/cobol_name.h"

namespace tabulon {
namespace {

constexpr std::uint32_t NONE = UINT32_MAX;

// One place that defines a name: a unit's PROGRAM-ID, or an ENTRY of it.
// Points into the units, which outlive the table.
struct Definition {
  const ProgramUnit* unit = nullptr;
  const EntryName* entry = nullptr;  // nullptr: the unit's own name

  const FilePlace& at() const { return unit->defined_at; }
  // The name as the unit or the ENTRY writes it.
  const std::string& spelling() const {
    return entry != nullptr ? entry->name : unit->name;
  }
  // The unit's name, for an ENTRY; "" otherwise.
  std::string_view unit_name() const {
    return entry != nullptr ? std::string_view(unit->name) : "";
  }
};

// Where each name of the tree is defined. A unit's own name wins over an
// ENTRY of another unit with the same name; both are reported.
struct NameTable {
  std::unordered_map<std::string, std::vector<Definition>> units;
  std::unordered_map<std::string, std::vector<Definition>> entries;
};

NameTable collect_names(const std::vector<ProgramUnit>& units) {
  NameTable names;
  names.units.reserve(units.size());
  std::vector<std::pair<std::string, const EntryName*>> keys;
  for (const ProgramUnit& unit : units) {
    std::string key = name_key(unit.name);
    // Each name once per unit, its own first: sorted, so that a unit of
    // many ENTRY names costs their number's logarithm each, not their
    // number.
    keys.clear();
    for (const EntryName& entry : unit.entries) {
      keys.emplace_back(name_key(entry.name), &entry);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) {
                       return a.first < b.first;
                     });
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].first == key || (i > 0 && keys[i].first == keys[i - 1].first)) {
        continue;
      }
      names.entries[keys[i].first].push_back({&unit, keys[i].second});
    }
    names.units[std::move(key)].push_back({&unit, nullptr});
  }
  const auto by_place = [](const Definition& a, const Definition& b) {
    const auto a_unit = a.unit_name();
    const auto b_unit = b.unit_name();
    return std::tie(a.at().file, a.at().line, a_unit, a.spelling()) <
           std::tie(b.at().file, b.at().line, b_unit, b.spelling());
  };
  for (auto& entry : names.units) {
    std::sort(entry.second.begin(), entry.second.end(), by_place);
  }
  for (auto& entry : names.entries) {
    std::sort(entry.second.begin(), entry.second.end(), by_place);
  }
  return names;
}

std::string place_text(const FilePlace& at) {
  return at.file + ":" + std::to_string(at.line);
}

// One warning for each name with more than one definition, naming all of
// them, at the first.
std::vector<Warning> duplicate_warnings(const NameTable& names) {
  static const std::vector<Definition> none;
  const auto of = [](const auto& table,
                     const std::string& key) -> const std::vector<Definition>& {
    const auto found = table.find(key);
    return found == table.end() ? none : found->second;
  };
  std::vector<Warning> warnings;
  // The units' definitions of a name, then its ENTRYs'.
  const auto warn = [&](const std::vector<Definition>& units,
                        const std::vector<Definition>& entries) {
    if (units.size() + entries.size() < 2) return;
    const Definition& first = units.empty() ? entries.front() : units.front();
    std::string message =
        "program " + first.spelling() + " defined more than once:";
    const char* separator = " ";
    for (const std::vector<Definition>* places : {&units, &entries}) {
      for (const Definition& place : *places) {
        message += separator;
        separator = ", ";
        message += place_text(place.at());
        if (place.entry != nullptr) {
          message += " (ENTRY of " + place.unit->name + ")";
        }
      }
    }
    warnings.push_back(
        {first.at().file, first.at().line, std::move(message), ""});
  };
  for (const auto& [key, places] : names.units) {
    warn(places, of(names.entries, key));
  }
  for (const auto& [key, places] : names.entries) {
    if (!names.units.contains(key)) warn(none, places);
  }
  std::sort(warnings.begin(), warnings.end(),
            [](const Warning& a, const Warning& b) {
              return std::tie(a.file, a.line, a.message) <
                     std::tie(b.file, b.line, b.message);
            });
  return warnings;
}

// The nodes while the graph is built, in the order they are met; each
// gets its place in the graph once all are known.
struct NodeTable {
  struct Key {
    NodeKind kind = NodeKind::program;
    std::string key;
    bool unknown = false;
    auto operator<=>(const Key&) const = default;
  };
  std::vector<Key> keys;
  std::vector<GraphNode> nodes;
  // The key, with the namespace and "0" (a node of the tree) or "1" (a
  // target not known) in front.
  std::unordered_map<std::string, std::uint32_t> lookup;

  std::uint32_t find_or_add(NodeKind kind, std::string key, bool unknown) {
    std::string tagged;
    tagged.reserve(key.size() + 2);
    tagged += static_cast<char>('0' + static_cast<int>(kind));
    tagged += unknown ? '1' : '0';
    tagged += key;
    const auto [found, added] = lookup.try_emplace(
        std::move(tagged), static_cast<std::uint32_t>(keys.size()));
    if (added) {
      keys.push_back({kind, std::move(key), unknown});
      nodes.emplace_back().kind = kind;
    }
    return found->second;
  }
};

// Keeps each text once while the graph is built; the graph then takes
// them as a list, moved out one by one.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

struct TextTable {
  // Each text once, where it stays while the table lives (a deque never
  // moves its elements), so that the index can point into it.
  std::deque<std::string> texts;
  std::unordered_map<std::string_view, std::uint32_t, TextHash> index;

  TextTable() { (void)add(""); }

  // A text met before costs no allocation; a new one is copied, so that
  // the table's strings are made by the thread that fills it.
  std::uint32_t add(std::string_view text) {
    const auto found = index.find(text);
    if (found != index.end()) return found->second;
    const auto next = static_cast<std::uint32_t>(texts.size());
    index.emplace(texts.emplace_back(text), next);
    return next;
  }

  // Leaves the table as new.
  std::vector<std::string> take() {
    decltype(index)().swap(index);
    std::vector<std::string> taken(std::make_move_iterator(texts.begin()),
                                   std::make_move_iterator(texts.end()));
    std::deque<std::string>().swap(texts);
    (void)add("");
    return taken;
  }
};

// The same for copy chains and step lists.
template <typename Item>
struct ListTable {
  std::map<std::vector<Item>, std::uint32_t> index;

  ListTable() { (void)add({}); }

  std::uint32_t add(std::vector<Item>&& list) {
    const auto next = static_cast<std::uint32_t>(index.size());
    return index.try_emplace(std::move(list), next).first->second;
  }

  // Leaves the table as new.
  std::vector<std::vector<Item>> take() {
    std::vector<std::vector<Item>> lists(index.size());
    for (auto it = index.begin(); it != index.end();) {
      auto node = index.extract(it++);
      lists[node.mapped()] = std::move(node.key());
    }
    (void)add({});
    return lists;
  }
};

// The value sets of the graph, each once: a set is its values' texts and
// steps and the namespace its values name, for the same texts name other
// nodes in another namespace.
struct SetTable {
  std::vector<std::vector<GraphValue>> sets{{}};
  std::vector<NodeKind> kinds{NodeKind::program};
  std::unordered_multimap<std::size_t, std::uint32_t> by_hash;

  std::uint32_t add(std::vector<GraphValue>&& set, NodeKind kind) {
    if (set.empty()) return 0;
    std::size_t hash = static_cast<std::size_t>(kind) + set.size();
    for (const GraphValue& v : set) {
      hash = (hash ^ (std::size_t{v.target} << 20 ^ v.from)) *
             0x9E3779B97F4A7C15U;
    }
    const auto same = [&](std::uint32_t index) {
      const std::vector<GraphValue>& other = sets[index];
      if (kinds[index] != kind || other.size() != set.size()) return false;
      for (std::size_t i = 0; i < set.size(); ++i) {
        if (other[i].target != set[i].target || other[i].from != set[i].from) {
          return false;
        }
      }
      return true;
    };
    const auto [first, last] = by_hash.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (same(it->second)) return it->second;
    }
    const auto index = static_cast<std::uint32_t>(sets.size());
    sets.push_back(std::move(set));
    kinds.push_back(kind);
    by_hash.emplace(hash, index);
    return index;
  }
};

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

// The texts, chains and step lists in byte order, so that the sorts
// compare numbers and the order never depends on which file the graph
// took first.
struct TextOrder {
  std::vector<std::uint32_t> texts;   // rank of each text
  std::vector<std::uint32_t> chains;  // of each copy chain
  std::vector<std::uint32_t> steps;   // of each step list
};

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

// The namespace a site's target lives in: a malformed site's node of no
// name stands with the programs, as the calls it failed to be.
NodeKind callee_namespace(CallKind kind) {
  const NodeKind callee = kind_row(kind).callee;
  return callee == NodeKind::none ? NodeKind::program : callee;
}


// Marks the nodes that rows target. A program is called by another when
// a program's row other than its own targets it, or when such a row
// targets a transaction that starts it. Works per value set, not per row,
// so that N values at M sites cost N + M.
void mark_called(CallGraph& graph) {
  // Who names each set: no site (NONE), one caller, or several (MANY).
  constexpr std::uint32_t MANY = NONE - 1;
  std::vector<std::uint32_t> set_caller(graph.value_sets.size(), NONE);
  std::vector<std::uint32_t> set_program_caller(graph.value_sets.size(),
                                                NONE);
  const auto note = [](std::uint32_t& seen, std::uint32_t caller) {
    seen = seen == NONE || seen == caller ? caller : MANY;
  };
  const auto mark = [&](std::uint32_t callee, std::uint32_t caller,
                        bool by_program) {
    GraphNode& node = graph.nodes[callee];
    node.called = true;
    if (by_program && caller != callee) node.called_by_other = true;
  };
  for (const GraphSite& site : graph.sites) {
    const bool by_program = kind_row(site.kind).caller == NodeKind::program;
    if (site.known != TargetKnown::resolved) {
      mark(site.callee, site.caller, by_program);
    }
    if (site.values != 0) {
      note(set_caller[site.values], site.caller);
      if (by_program) note(set_program_caller[site.values], site.caller);
    }
  }
  for (std::size_t i = 1; i < graph.value_sets.size(); ++i) {
    if (set_caller[i] == NONE) continue;
    for (const GraphValue& value : graph.value_sets[i]) {
      mark(value.callee, set_caller[i], false);
      if (set_program_caller[i] != NONE) {
        mark(value.callee, set_program_caller[i], true);
      }
    }
  }
  // The programs each transaction starts, and then the programs that a
  // transaction some other program names reaches.
  std::vector<std::vector<std::uint32_t>> started(graph.nodes.size());
  for (const GraphSite& site : graph.sites) {
    if (kind_row(site.kind).caller == NodeKind::program) continue;
    for_each_row(graph, site, [&](const CallRow& row) {
      graph.nodes[row.callee].started_by.push_back(site.caller);
      if (site.kind == CallKind::starts) {
        started[site.caller].push_back(row.callee);
      }
    });
  }
  for (GraphNode& node : graph.nodes) {
    std::sort(node.started_by.begin(), node.started_by.end());
    node.started_by.erase(
        std::unique(node.started_by.begin(), node.started_by.end()),
        node.started_by.end());
  }
  const auto reach = [&](std::uint32_t transaction, std::uint32_t caller) {
    for (const std::uint32_t program : started[transaction]) {
      mark(program, caller, true);
    }
  };
  std::vector<bool> set_done(graph.value_sets.size(), false);
  for (const GraphSite& site : graph.sites) {
    if (kind_row(site.kind).caller != NodeKind::program ||
        kind_row(site.kind).callee != NodeKind::transaction) {
      continue;
    }
    if (site.known != TargetKnown::resolved) reach(site.callee, site.caller);
    if (site.values == 0 || set_done[site.values]) continue;
    set_done[site.values] = true;
    for (const GraphValue& value : graph.value_sets[site.values]) {
      reach(value.callee, set_program_caller[site.values]);
    }
  }
}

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

constexpr std::size_t SITE_BLOCK = 16384;

struct CallGraphBuilderState {
  std::mutex mutex;
  std::vector<ProgramUnit> units;
  // The sites, with every text and chain in the tables; `caller` and
  // `callee` are set only when the graph is finished, once every name of
  // the tree is known. Kept in blocks of SITE_BLOCK, each allocated once
  // at its full size: one list grown by doubling would hold its old and
  // its new copy at once, twice the sites at their largest. A block this
  // size has pages of its own, which go back to the system as soon as the
  // finished graph has copied it.
  std::vector<std::vector<GraphSite>> sites;
  TextTable texts;
  ListTable<ChainPlace> chains;
  ListTable<GraphStep> steps;
  SetTable sets;
  // The function sites, which wait for every unit of the tree.
  PendingFunctions functions;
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
    if (s.sites.empty() || s.sites.back().size() == SITE_BLOCK) {
      s.sites.emplace_back().reserve(SITE_BLOCK);
    }
    GraphSite& row = s.sites.back().emplace_back();
    row.kind = site.kind;
    row.known = site.known;
    row.file = s.texts.add(site.at.file);
    row.line = site.at.line;
    row.column = site.column;
    row.target = s.texts.add(site.target);
    row.data_name = s.texts.add(site.data_name);
    row.caller_name = s.texts.add(site.caller);
    row.reason = s.texts.add(site.reason.text);
    row.reason_file = s.texts.add(site.reason.at.file);
    row.reason_line = site.reason.at.line;
    row.found_file = s.texts.add(site.found_file);
    if (site.known == TargetKnown::resolved ||
        site.known == TargetKnown::open) {
      row.values = graph_set(site.values, callee_namespace(site.kind));
    }
    row.copy_chain = chain_of(site);
  }
  std::vector<CallSite>().swap(result.sites);
  std::vector<ValueSet>(1).swap(result.value_sets);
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
  {
    CallGraphBuilderState& s = *builder.state;
    const std::lock_guard<std::mutex> lock(s.mutex);
    units = std::move(s.units);
    s.units.clear();
    graph.texts = s.texts.take();
    const std::vector<GraphSite> functions =
        defined_function_sites(s.functions, units, graph.texts);
    std::size_t count = functions.size();
    for (const std::vector<GraphSite>& block : s.sites) count += block.size();
    graph.sites.reserve(count);
    for (std::vector<GraphSite>& block : s.sites) {
      graph.sites.insert(graph.sites.end(), block.begin(), block.end());
      std::vector<GraphSite>().swap(block);
    }
    s.sites.clear();
    graph.sites.insert(graph.sites.end(), functions.begin(), functions.end());
    graph.chains = s.chains.take();
    graph.step_lists = s.steps.take();
    graph.value_sets = std::move(s.sets.sets);
    set_kinds = std::move(s.sets.kinds);
    s.sets = SetTable{};
  }
  std::vector<GraphSite>& sites = graph.sites;
  const std::vector<std::string>& text = graph.texts;
  // The texts are put in order on a thread of their own while the names
  // are joined: neither changes what the other reads (the texts, chains
  // and step lists stay as they are from here on).
  TextOrder order;
  std::thread rank_thread(order_texts, std::cref(graph), std::ref(order));

  NodeTable table;
  {
    const NameTable names = collect_names(units);
    graph.warnings = duplicate_warnings(names);
    for (const auto& [key, places] : names.units) {
      GraphNode& node =
          table.nodes[table.find_or_add(NodeKind::program, key, false)];
      node.name = places.front().spelling();
      for (const Definition& d : places) {
        node.definitions.push_back(d.at());
        node.function = node.function || d.unit->function;
      }
    }
    // Every unit lists its ENTRY names; one that is no unit's name calls
    // the first unit that has it.
    std::unordered_map<std::string, std::uint32_t> entry_unit;
    for (const auto& [key, places] : names.entries) {
      for (const Definition& d : places) {
        const std::uint32_t unit =
            table.find_or_add(NodeKind::program, name_key(d.unit->name), false);
        table.nodes[unit].entries.push_back(
            {d.entry->name, d.entry->at});
      }
      if (names.units.count(key) != 0) continue;
      entry_unit[key] = table.find_or_add(
          NodeKind::program, name_key(places.front().unit->name), false);
    }

    // The node of each text named as a caller or a target, found once per
    // text and namespace however many sites name it. A caller and a target
    // of one spelling are looked up apart: only a program target is looked
    // up among ENTRY names.
    // The look-ups: 0 a caller, 1 a target of the tree, 2 a target not
    // known; one table per namespace and look-up, indexed by text, made
    // the first time a site needs it.
    constexpr std::size_t NAMESPACES = NODE_KIND_NAMES.size();
    std::vector<std::vector<std::uint32_t>> node_of(NAMESPACES * 3);
    const auto node_named = [&](NodeKind kind, std::uint32_t name,
                                bool unknown, bool entries) {
      const int look_up = !entries ? 0 : unknown ? 2 : 1;
      std::vector<std::uint32_t>& table_of =
          node_of[static_cast<std::size_t>(kind) * 3 + look_up];
      if (table_of.empty()) table_of.assign(text.size(), NONE);
      std::uint32_t& found = table_of[name];
      if (found != NONE) return found;
      std::string key = name_key(text[name]);
      const auto entry = entries && !unknown && kind == NodeKind::program
                             ? entry_unit.find(key)
                             : entry_unit.end();
      found = entry != entry_unit.end()
                  ? entry->second
                  : table.find_or_add(kind, std::move(key), unknown);
      return found;
    };
    // Callers are units for most kinds, so they are found among the units'
    // names; a caller that is none (which the scanner never gives) still
    // gets a node.
    for (GraphSite& site : sites) {
      site.caller = node_named(kind_row(site.kind).caller, site.caller_name,
                               false, false);
      if (site.known != TargetKnown::resolved) {
        site.callee = node_named(callee_namespace(site.kind), site.target,
                                 site.known != TargetKnown::literal, true);
      }
    }
    for (std::size_t i = 1; i < graph.value_sets.size(); ++i) {
      for (GraphValue& value : graph.value_sets[i]) {
        value.callee = node_named(set_kinds[i], value.target, false, true);
      }
    }
  }

  std::vector<ProgramUnit>().swap(units);

  // The graph's nodes in key order: rank[i] is the index of table node i.
  std::vector<std::uint32_t> by_key(table.keys.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) {
    by_key[i] = static_cast<std::uint32_t>(i);
  }
  std::sort(by_key.begin(), by_key.end(),
            [&](std::uint32_t a, std::uint32_t b) {
              return table.keys[a] < table.keys[b];
            });
  std::vector<std::uint32_t> rank(by_key.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) {
    rank[by_key[i]] = static_cast<std::uint32_t>(i);
  }

  rank_thread.join();
  const std::vector<std::uint32_t>& text_rank = order.texts;
  const std::vector<std::uint32_t>& chain_rank = order.chains;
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
        graph.value_sets[site.values].empty()) {
      return rank[site.callee];
    }
    return rank[graph.value_sets[site.values].front().callee];
  };

  // Sites seldom share their place, so the rest of the key is looked up
  // only for those that do.
  const auto place_key = [&](const GraphSite& c) {
    return std::make_tuple(text_rank[c.file], c.line, c.column);
  };
  const auto rest_key = [&](const GraphSite& c) {
    // Every field of a site takes part, so that no two sites that differ
    // are left in the order the files came in.
    return std::make_tuple(
        first_callee(c), kind_order(c.kind), c.known, set_rank[c.values],
        rank[c.caller], text_rank[c.caller_name], text_rank[c.target],
        text_rank[c.data_name], chain_rank[c.copy_chain], text_rank[c.reason],
        text_rank[c.reason_file], c.reason_line, text_rank[c.found_file]);
  };
  std::sort(sites.begin(), sites.end(),
            [&](const GraphSite& a, const GraphSite& b) {
              const auto pa = place_key(a);
              const auto pb = place_key(b);
              return pa != pb ? pa < pb : rest_key(a) < rest_key(b);
            });

  // A node that no unit names takes the spelling of its first row: as its
  // target, or as its caller for a caller that is no unit (a job step, a
  // transaction).
  const auto spell = [&](std::uint32_t node_index, std::uint32_t name) {
    GraphNode& node = table.nodes[node_index];
    if (!node.name.empty()) return;
    node.name = std::string(trimmed_name(text[name]));
  };
  for (const GraphSite& site : sites) {
    // A job step or a transaction is defined where its site stands, a
    // copybook by the file a COPY of it read.
    if (kind_row(site.kind).caller != NodeKind::program) {
      table.nodes[site.caller].definitions.push_back(
          {text[site.file], site.line});
    }
    if (site.found_file != 0 && site.known == TargetKnown::literal) {
      std::vector<FilePlace>& places = table.nodes[site.callee].definitions;
      const FilePlace place{text[site.found_file], 1};
      if (std::find(places.begin(), places.end(), place) == places.end()) {
        places.push_back(place);
      }
    }
    spell(site.caller, site.caller_name);
    for_each_row(graph, site, [&](const CallRow& row) {
      spell(row.callee, row.target);
    });
  }

  graph.nodes.reserve(by_key.size());
  for (const std::uint32_t i : by_key) {
    GraphNode& node = table.nodes[i];
    node.unknown = table.keys[i].unknown;
    node.system = !node.unknown && node.definitions.empty() &&
                  (node.kind == NodeKind::program ||
                   node.kind == NodeKind::copybook) &&
                  is_system_name(system, node.name);
    std::sort(node.entries.begin(), node.entries.end(),
              [](const GraphEntry& a, const GraphEntry& b) {
                const std::string ka = name_key(a.name);
                const std::string kb = name_key(b.name);
                return std::tie(ka, a.name, a.at) < std::tie(kb, b.name, b.at);
              });
    graph.nodes.push_back(std::move(node));
  }

  for (GraphSite& site : sites) {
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
