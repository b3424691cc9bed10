#include "callgraph/call_graph.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace tabulon {
namespace {

// One place that defines a name: a unit's PROGRAM-ID, or an ENTRY of it.
struct Definition {
  FilePlace at;
  std::string spelling;  // the name as the unit or the ENTRY writes it
  std::string unit;      // the unit's name, for an ENTRY; "" otherwise
};

// Where each name of the tree is defined. A unit's own name wins over an
// ENTRY of another unit with the same name; both are reported.
struct NameTable {
  std::map<std::string, std::vector<Definition>> units;
  std::map<std::string, std::vector<Definition>> entries;
};

NameTable collect_names(const std::vector<ProgramUnit>& units) {
  NameTable names;
  for (const ProgramUnit& unit : units) {
    const std::string key = program_key(unit.name);
    names.units[key].push_back({unit.defined_at, unit.name, ""});
    std::vector<std::string> seen{key};  // one unit, each name once
    for (const std::string& entry : unit.entry_names) {
      std::string entry_key = program_key(entry);
      if (std::find(seen.begin(), seen.end(), entry_key) != seen.end()) {
        continue;
      }
      names.entries[entry_key].push_back({unit.defined_at, entry, unit.name});
      seen.push_back(std::move(entry_key));
    }
  }
  const auto by_place = [](const Definition& a, const Definition& b) {
    return std::tie(a.at.file, a.at.line, a.unit, a.spelling) <
           std::tie(b.at.file, b.at.line, b.unit, b.spelling);
  };
  for (auto& [key, places] : names.units) {
    std::sort(places.begin(), places.end(), by_place);
  }
  for (auto& [key, places] : names.entries) {
    std::sort(places.begin(), places.end(), by_place);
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
        "program " + first.spelling + " defined more than once:";
    const char* separator = " ";
    for (const std::vector<Definition>* places : {&units, &entries}) {
      for (const Definition& place : *places) {
        message += separator;
        separator = ", ";
        message += place_text(place.at);
        if (!place.unit.empty()) message += " (ENTRY of " + place.unit + ")";
      }
    }
    warnings.push_back({first.at.file, first.at.line, std::move(message), ""});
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
    std::string key;
    bool unresolved = false;
    auto operator<=>(const Key&) const = default;
  };
  std::vector<Key> keys;
  std::vector<ProgramNode> nodes;
  // The key, with "0" (a program) or "1" (an unknown target) in front.
  std::unordered_map<std::string, std::size_t> lookup;

  std::size_t find_or_add(std::string key, bool unresolved) {
    std::string tagged;
    tagged.reserve(key.size() + 1);
    tagged += unresolved ? '1' : '0';
    tagged += key;
    const auto [found, added] = lookup.try_emplace(tagged, keys.size());
    if (added) {
      keys.push_back({std::move(key), unresolved});
      nodes.emplace_back();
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
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>
      index;

  TextTable() { (void)add(""); }

  // A text met before costs no allocation; a new one is copied, so that
  // the table's strings are made by the thread that fills it.
  std::uint32_t add(std::string_view text) {
    const auto found = index.find(text);
    if (found != index.end()) return found->second;
    const auto next = static_cast<std::uint32_t>(index.size());
    index.emplace(std::string(text), next);
    return next;
  }

  std::vector<std::string> take() {
    std::vector<std::string> texts(index.size());
    for (auto it = index.begin(); it != index.end();) {
      auto node = index.extract(it++);
      texts[node.mapped()] = std::move(node.key());
    }
    return texts;
  }
};

// The same for copy chains.
struct ChainTable {
  std::map<std::vector<ChainPlace>, std::uint32_t> index;

  ChainTable() { (void)add({}); }

  std::uint32_t add(std::vector<ChainPlace>&& chain) {
    const auto next = static_cast<std::uint32_t>(index.size());
    return index.try_emplace(std::move(chain), next).first->second;
  }

  std::vector<std::vector<ChainPlace>> take() {
    std::vector<std::vector<ChainPlace>> chains(index.size());
    for (auto it = index.begin(); it != index.end();) {
      auto node = index.extract(it++);
      chains[node.mapped()] = std::move(node.key());
    }
    return chains;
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

// The node of each text named as a caller or a target, found once per
// text however many calls name it. A caller and a target of one spelling
// are looked up apart: only a target is looked up among ENTRY names.
struct NodeOfText {
  static constexpr std::uint32_t NONE = UINT32_MAX;
  std::vector<std::uint32_t> caller;   // text -> node of that caller
  std::vector<std::uint32_t> program;  // text -> node as a program target
  std::vector<std::uint32_t> unknown;  // text -> node as an unknown target

  explicit NodeOfText(std::size_t texts)
      : caller(texts, NONE), program(texts, NONE), unknown(texts, NONE) {}
};

}  // namespace

constexpr std::size_t CALL_BLOCK = 16384;

struct CallGraphBuilderState {
  std::mutex mutex;
  std::vector<ProgramUnit> units;
  // The calls, with every text and chain in the tables; `caller` and
  // `callee` are set only when the graph is finished, once every name of
  // the tree is known. Kept in blocks of CALL_BLOCK, each allocated once
  // at its full size: one list grown by doubling would hold its old and
  // its new copy at once, twice the calls at their largest. A block this
  // size has pages of its own, which go back to the system as soon as the
  // finished graph has copied it.
  std::vector<std::vector<GraphCall>> calls;
  TextTable texts;
  ChainTable chains;
};

std::string program_key(std::string_view name) {
  std::size_t length = name.size();
  while (length > 0 && name[length - 1] == ' ') --length;
  std::string key(name.substr(0, length));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

bool target_unknown(const CallRecord& call) {
  if (call.kind == CallKind::unresolved || call.kind == CallKind::malformed) {
    return true;
  }
  return !call.data_name.empty() && call.resolved_from == "none";
}

CallGraphBuilder::CallGraphBuilder()
    : state(std::make_unique<CallGraphBuilderState>()) {}

CallGraphBuilder::~CallGraphBuilder() = default;

void add_to_call_graph(CallGraphBuilder& builder, FileResult& result) {
  CallGraphBuilderState& s = *builder.state;
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.units.insert(s.units.end(), result.programs.begin(), result.programs.end());
  std::vector<ProgramUnit>().swap(result.programs);
  for (const CallRecord& call : result.calls) {
    if (s.calls.empty() || s.calls.back().size() == CALL_BLOCK) {
      s.calls.emplace_back().reserve(CALL_BLOCK);
    }
    GraphCall& row = s.calls.back().emplace_back();
    row.unknown = target_unknown(call);
    row.kind = call.kind;
    row.file = s.texts.add(call.at.file);
    row.line = call.at.line;
    row.column = call.column;
    row.target = s.texts.add(call.target);
    row.data_name = s.texts.add(call.data_name);
    row.resolved_from = s.texts.add(call.resolved_from);
    row.caller_name = s.texts.add(call.caller);
    std::vector<ChainPlace> chain;
    chain.reserve(call.copy_chain.size());
    for (const FilePlace& at : call.copy_chain) {
      chain.push_back({s.texts.add(at.file), at.line});
    }
    row.copy_chain = s.chains.add(std::move(chain));
  }
  std::vector<CallRecord>().swap(result.calls);
}

CallGraph build_call_graph(std::vector<FileResult> results) {
  CallGraphBuilder builder;
  for (FileResult& result : results) add_to_call_graph(builder, result);
  return finish_call_graph(builder);
}

CallGraph finish_call_graph(CallGraphBuilder& builder) {
  CallGraph graph;
  std::vector<ProgramUnit> units;
  {
    CallGraphBuilderState& s = *builder.state;
    const std::lock_guard<std::mutex> lock(s.mutex);
    units = std::move(s.units);
    s.units.clear();
    std::size_t count = 0;
    for (const std::vector<GraphCall>& block : s.calls) count += block.size();
    graph.calls.reserve(count);
    for (std::vector<GraphCall>& block : s.calls) {
      graph.calls.insert(graph.calls.end(), block.begin(), block.end());
      std::vector<GraphCall>().swap(block);
    }
    s.calls.clear();
    graph.texts = s.texts.take();
    graph.chains = s.chains.take();
  }
  std::vector<GraphCall>& calls = graph.calls;
  const std::vector<std::string>& text = graph.texts;

  NodeTable table;
  {
    const NameTable names = collect_names(units);
    std::vector<ProgramUnit>().swap(units);
    graph.warnings = duplicate_warnings(names);
    for (const auto& [key, places] : names.units) {
      ProgramNode& node = table.nodes[table.find_or_add(key, false)];
      node.name = places.front().spelling;
      for (const Definition& d : places) node.definitions.push_back(d.at);
    }
    // An ENTRY name that is no unit's name calls the first unit that has
    // it.
    std::unordered_map<std::string, std::size_t> entry_unit;
    for (const auto& [key, places] : names.entries) {
      if (names.units.count(key) != 0) continue;
      const std::size_t unit =
          table.find_or_add(program_key(places.front().unit), false);
      entry_unit[key] = unit;
      table.nodes[unit].entry_names.push_back(places.front().spelling);
    }

    // Callers are units, so they are found among the units' names; a
    // caller that is none (which callmodel never gives) still gets a node.
    NodeOfText node_of(text.size());
    const auto caller_node = [&](std::uint32_t name) {
      std::uint32_t& node = node_of.caller[name];
      if (node == NodeOfText::NONE) {
        node = static_cast<std::uint32_t>(
            table.find_or_add(program_key(text[name]), false));
      }
      return node;
    };
    const auto callee_node = [&](std::uint32_t target, bool unknown) {
      std::uint32_t& node =
          unknown ? node_of.unknown[target] : node_of.program[target];
      if (node != NodeOfText::NONE) return node;
      std::string key = program_key(text[target]);
      const auto entry = unknown ? entry_unit.end() : entry_unit.find(key);
      node = static_cast<std::uint32_t>(
          entry != entry_unit.end()
              ? entry->second
              : table.find_or_add(std::move(key), unknown));
      return node;
    };
    for (GraphCall& row : calls) {
      row.caller = caller_node(row.caller_name);
      row.callee = callee_node(row.target, row.unknown);
    }
  }

  // The graph's nodes in key order: rank[i] is the index of table node i.
  std::vector<std::size_t> by_key(table.keys.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) by_key[i] = i;
  std::sort(by_key.begin(), by_key.end(), [&](std::size_t a, std::size_t b) {
    return table.keys[a] < table.keys[b];
  });
  std::vector<std::uint32_t> rank(by_key.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) {
    rank[by_key[i]] = static_cast<std::uint32_t>(i);
  }

  // The texts and chains in byte order, so that the sort compares numbers
  // and the order never depends on which file the graph took first.
  const std::vector<std::uint32_t> text_rank = ranks(
      text.size(),
      [&](std::uint32_t a, std::uint32_t b) { return text[a] < text[b]; });
  const std::vector<std::vector<ChainPlace>>& chain = graph.chains;
  const auto place_rank = [&](const ChainPlace& at) {
    return std::make_pair(text_rank[at.file], at.line);
  };
  const std::vector<std::uint32_t> chain_rank =
      ranks(chain.size(), [&](std::uint32_t a, std::uint32_t b) {
        return std::lexicographical_compare(
            chain[a].begin(), chain[a].end(), chain[b].begin(), chain[b].end(),
            [&](const ChainPlace& x, const ChainPlace& y) {
              return place_rank(x) < place_rank(y);
            });
      });

  // Calls seldom share their place, so the rest of the key is looked up
  // only for those that do.
  const auto place_key = [&](const GraphCall& c) {
    return std::make_tuple(text_rank[c.file], c.line, c.column);
  };
  const auto rest_key = [&](const GraphCall& c) {
    return std::make_tuple(rank[c.callee], c.kind, text_rank[c.resolved_from],
                           rank[c.caller], text_rank[c.caller_name],
                           text_rank[c.target], text_rank[c.data_name],
                           chain_rank[c.copy_chain]);
  };
  std::sort(calls.begin(), calls.end(),
            [&](const GraphCall& a, const GraphCall& b) {
              const auto pa = place_key(a);
              const auto pb = place_key(b);
              return pa != pb ? pa < pb : rest_key(a) < rest_key(b);
            });

  // A node with no definition takes the spelling of its first call: as
  // its target, or as its caller for a caller that is no unit.
  for (const GraphCall& c : calls) {
    for (const auto& [node_index, name] :
         {std::make_pair(c.caller, c.caller_name),
          std::make_pair(c.callee, c.target)}) {
      ProgramNode& node = table.nodes[node_index];
      if (!node.definitions.empty() || !node.name.empty()) continue;
      const std::string& spelling = text[name];
      std::size_t length = spelling.size();
      while (length > 0 && spelling[length - 1] == ' ') --length;
      node.name = spelling.substr(0, length);
    }
  }

  graph.programs.reserve(by_key.size());
  for (const std::size_t i : by_key) {
    ProgramNode& node = table.nodes[i];
    node.unresolved = table.keys[i].unresolved;
    std::sort(node.entry_names.begin(), node.entry_names.end(),
              [](const std::string& a, const std::string& b) {
                return std::make_pair(program_key(a), a) <
                       std::make_pair(program_key(b), b);
              });
    graph.programs.push_back(std::move(node));
  }

  for (GraphCall& row : calls) {
    row.caller = rank[row.caller];
    row.callee = rank[row.callee];
    ProgramNode& callee = graph.programs[row.callee];
    callee.called = true;
    if (row.callee != row.caller) callee.called_by_other = true;
  }
  return graph;
}

}  // namespace tabulon
