// callgraph/node_names.cc: the join of a tree's names into nodes (see
// callgraph/node_names.h).
#include "callgraph/node_names.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>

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
  // The COPY statements that brought the PROGRAM-ID, outermost first.
  const std::vector<FilePlace>& chain() const { return unit->copy_chain; }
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
    return std::tie(a.at().file, a.at().line, a.chain(), a_unit,
                    a.spelling()) < std::tie(b.at().file, b.at().line,
                                             b.chain(), b_unit, b.spelling());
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

// One definition, as sorted: the same place through the same COPYs as
// the one before is the same definition (a file read twice, or an ENTRY
// written twice), not another.
bool same_definition(const Definition& a, const Definition& b) {
  return a.at() == b.at() && a.chain() == b.chain() &&
         (a.entry == nullptr) == (b.entry == nullptr) &&
         a.unit_name() == b.unit_name();
}

// The name a COPY statement gave the file it brought, as far as the
// file's path tells it: its last component up to the first period.
std::string_view copied_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::size_t period = path.find('.');
  return period == 0 || period == std::string_view::npos
             ? path
             : path.substr(0, period);
}

// "FILE:LINE", and for a PROGRAM-ID that COPY brought the statements
// that did, outermost first: "FILE:LINE via A.cbl:12 COPY X > X.cpy:3
// COPY Y". A copybook that two programs COPY defines a unit in each at
// one place; the chains tell the two apart.
std::string definition_text(const Definition& d) {
  std::string text = place_text(d.at());
  const std::vector<FilePlace>& chain = d.chain();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    text += i == 0 ? " via " : " > ";
    text += place_text(chain[i]);
    text += " COPY ";
    text += copied_name(i + 1 < chain.size() ? chain[i + 1].file
                                             : d.at().file);
  }
  return text;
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
    std::size_t distinct = 0;
    for (const std::vector<Definition>* places : {&units, &entries}) {
      for (std::size_t i = 0; i < places->size(); ++i) {
        const Definition& place = (*places)[i];
        if (i > 0 && same_definition((*places)[i - 1], place)) continue;
        ++distinct;
        message += separator;
        separator = ", ";
        message += definition_text(place);
        if (place.entry != nullptr) {
          message += " (ENTRY of " + place.unit->name + ")";
        }
      }
    }
    if (distinct < 2) return;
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

}  // namespace

std::uint32_t NodeTable::find_or_add(NodeKind kind, std::string key,
                                     bool unknown) {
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

NodeKind callee_namespace(CallKind kind) {
  const NodeKind callee = kind_row(kind).callee;
  return callee == NodeKind::none ? NodeKind::program : callee;
}

NodeTable join_node_names(const std::vector<ProgramUnit>& units,
                          const std::vector<NodeKind>& set_kinds,
                          CallGraph& graph) {
  GraphSites& sites = graph.sites;
  const std::vector<std::string>& text = graph.texts;
  NodeTable table;
  const NameTable names = collect_names(units);
  graph.warnings = duplicate_warnings(names);
  for (const auto& [key, places] : names.units) {
    GraphNode& node =
        table.nodes[table.find_or_add(NodeKind::program, key, false)];
    node.name = places.front().spelling();
    bool copied = false;
    for (std::size_t i = 0; i < places.size(); ++i) {
      const Definition& d = places[i];
      node.function = node.function || d.unit->function;
      if (i > 0 && same_definition(places[i - 1], d)) continue;
      node.definitions.push_back(d.at());
      node.definition_chains.push_back(d.chain());
      copied = copied || !d.chain().empty();
    }
    if (!copied) node.definition_chains.clear();
  }
  // Every unit lists its ENTRY names; one that is no unit's name calls
  // the first unit that has it.
  std::unordered_map<std::string, std::uint32_t> entry_unit;
  for (const auto& [key, places] : names.entries) {
    for (const Definition& d : places) {
      const std::uint32_t unit =
          table.find_or_add(NodeKind::program, name_key(d.unit->name), false);
      table.nodes[unit].entries.push_back({d.entry->name, d.entry->at});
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
  const auto node_named = [&](NodeKind kind, std::uint32_t name, bool unknown,
                              bool entries) {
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
    site.caller = node_named(kind_row(site.kind).caller,
                             graph.places[site.place].caller_name, false,
                             false);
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
  return table;
}

NodeOrder order_nodes(const NodeTable& table) {
  NodeOrder order;
  std::vector<std::uint32_t>& by_key = order.by_key;
  by_key.resize(table.keys.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) {
    by_key[i] = static_cast<std::uint32_t>(i);
  }
  std::sort(by_key.begin(), by_key.end(),
            [&](std::uint32_t a, std::uint32_t b) {
              return table.keys[a] < table.keys[b];
            });
  std::vector<std::uint32_t>& rank = order.rank;
  rank.resize(by_key.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) {
    rank[by_key[i]] = static_cast<std::uint32_t>(i);
  }
  return order;
}

void spell_nodes(const CallGraph& graph, NodeTable& table) {
  const std::vector<std::string>& text = graph.texts;
  // A node that no unit names takes the spelling of its first row: as its
  // target, or as its caller for a caller that is no unit (a job step, a
  // transaction).
  const auto spell = [&](std::uint32_t node_index, std::uint32_t name) {
    GraphNode& node = table.nodes[node_index];
    if (!node.name.empty()) return;
    node.name = std::string(trimmed_name(text[name]));
  };
  // A copybook's definitions are the files its COPYs read, each once: a
  // name whose copybook stands in each of many folders, each COPYed from
  // there, must cost its sites, not its sites times its files. Texts are
  // interned, so (node, file text) is the place; only definitions the
  // node had before are compared as places.
  std::vector<std::size_t> defined_before(table.nodes.size());
  for (std::size_t i = 0; i < table.nodes.size(); ++i) {
    defined_before[i] = table.nodes[i].definitions.size();
  }
  std::unordered_set<std::uint64_t> copied_files;
  for (const GraphSite& site : graph.sites) {
    // A job step or a transaction is defined where its site stands, a
    // copybook by the file a COPY of it read.
    if (kind_row(site.kind).caller != NodeKind::program) {
      table.nodes[site.caller].definitions.push_back(
          {text[graph.places[site.place].file], site.line});
    }
    const std::uint32_t found_file = site_detail(graph, site).found_file;
    if (found_file != 0 && site.known == TargetKnown::literal &&
        copied_files.insert(std::uint64_t{site.callee} << 32 | found_file)
            .second) {
      std::vector<FilePlace>& places = table.nodes[site.callee].definitions;
      const FilePlace place{text[found_file], 1};
      const auto before = places.begin() + static_cast<std::ptrdiff_t>(
                                               defined_before[site.callee]);
      if (std::find(places.begin(), before, place) == before) {
        places.push_back(place);
      }
    }
    spell(site.caller, graph.places[site.place].caller_name);
    for_each_row(graph, site, [&](const CallRow& row) {
      spell(row.callee, row.target);
    });
  }
}

void take_nodes(NodeTable& table, const NodeOrder& order,
                const SystemNames& system, CallGraph& graph) {
  graph.nodes.reserve(order.by_key.size());
  for (const std::uint32_t i : order.by_key) {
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
}

}  // namespace tabulon
