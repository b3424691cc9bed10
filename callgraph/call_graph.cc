#include "callgraph/call_graph.h"

#include <algorithm>
#include <map>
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

bool place_less(const FilePlace& a, const FilePlace& b) {
  return std::tie(a.file, a.line) < std::tie(b.file, b.line);
}

bool chain_less(const std::vector<FilePlace>& a,
                const std::vector<FilePlace>& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      place_less);
}

// Where each name of the tree is defined. A unit's own name wins over an
// ENTRY of another unit with the same name; both are reported.
struct NameTable {
  std::map<std::string, std::vector<Definition>> units;
  std::map<std::string, std::vector<Definition>> entries;
};

NameTable collect_names(const std::vector<FileResult>& results) {
  NameTable names;
  for (const FileResult& result : results) {
    for (const ProgramUnit& unit : result.programs) {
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
  std::map<std::string, std::vector<Definition>> all = names.units;
  for (const auto& [key, places] : names.entries) {
    std::vector<Definition>& joined = all[key];
    joined.insert(joined.end(), places.begin(), places.end());
  }
  std::vector<Warning> warnings;
  for (const auto& [key, places] : all) {
    if (places.size() < 2) continue;
    std::string message =
        "program " + places.front().spelling + " defined more than once:";
    for (std::size_t i = 0; i < places.size(); ++i) {
      message += i == 0 ? " " : ", ";
      message += place_text(places[i].at);
      if (!places[i].unit.empty()) {
        message += " (ENTRY of " + places[i].unit + ")";
      }
    }
    warnings.push_back({places.front().at.file, places.front().at.line,
                        std::move(message), ""});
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

}  // namespace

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

CallGraph build_call_graph(std::vector<FileResult> results) {
  const NameTable names = collect_names(results);
  CallGraph graph;
  graph.warnings = duplicate_warnings(names);

  NodeTable table;
  for (const auto& [key, places] : names.units) {
    ProgramNode& node = table.nodes[table.find_or_add(key, false)];
    node.name = places.front().spelling;
    for (const Definition& d : places) node.definitions.push_back(d.at);
  }
  // An ENTRY name that is no unit's name calls the first unit that has it.
  std::unordered_map<std::string, std::size_t> entry_unit;
  for (const auto& [key, places] : names.entries) {
    if (names.units.count(key) != 0) continue;
    const std::size_t unit =
        table.find_or_add(program_key(places.front().unit), false);
    entry_unit[key] = unit;
    table.nodes[unit].entry_names.push_back(places.front().spelling);
  }

  // Callers are units, so they are found among the units' names; a caller
  // that is none (which callmodel never gives) still gets a node. Each
  // file's calls are moved into the graph's list and the file's own list
  // released at once, so that the records are held only once.
  std::vector<GraphCall>& calls = graph.calls;
  for (FileResult& result : results) {
    for (CallRecord& call : result.calls) {
      GraphCall row;
      row.caller = table.find_or_add(program_key(call.caller), false);
      if (table.nodes[row.caller].name.empty()) {
        table.nodes[row.caller].name = call.caller;
      }
      std::string key = program_key(call.target);
      const bool unknown = target_unknown(call);
      const auto entry = unknown ? entry_unit.end() : entry_unit.find(key);
      row.callee = entry != entry_unit.end()
                       ? entry->second
                       : table.find_or_add(std::move(key), unknown);
      row.record = std::move(call);
      calls.push_back(std::move(row));
    }
    std::vector<CallRecord>().swap(result.calls);
  }

  // The graph's nodes in key order: rank[i] is the index of table node i.
  std::vector<std::size_t> by_key(table.keys.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) by_key[i] = i;
  std::sort(by_key.begin(), by_key.end(), [&](std::size_t a, std::size_t b) {
    return table.keys[a] < table.keys[b];
  });
  std::vector<std::size_t> rank(by_key.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) rank[by_key[i]] = i;

  // Each file's place in byte order, so that the sort compares numbers
  // where it can.
  std::vector<std::size_t> file_rank(calls.size());
  {
    std::unordered_map<std::string_view, std::size_t> files;
    for (const GraphCall& c : calls) files.try_emplace(c.record.at.file, 0);
    std::vector<std::string_view> names_in_order;
    names_in_order.reserve(files.size());
    for (const auto& [file, place] : files) names_in_order.push_back(file);
    std::sort(names_in_order.begin(), names_in_order.end());
    for (std::size_t i = 0; i < names_in_order.size(); ++i) {
      files[names_in_order[i]] = i;
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
      file_rank[i] = files[calls[i].record.at.file];
    }
  }

  // The calls in the graph's order, sorted as indices so that the records
  // are moved once.
  std::vector<std::size_t> order(calls.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t ia, std::size_t ib) {
    const GraphCall& a = calls[ia];
    const GraphCall& b = calls[ib];
    const CallRecord& ra = a.record;
    const CallRecord& rb = b.record;
    if (file_rank[ia] != file_rank[ib]) return file_rank[ia] < file_rank[ib];
    if (ra.at.line != rb.at.line) return ra.at.line < rb.at.line;
    if (ra.column != rb.column) return ra.column < rb.column;
    if (a.callee != b.callee) return rank[a.callee] < rank[b.callee];
    const auto rest_a = std::tie(ra.kind, ra.resolved_from, rank[a.caller],
                                 ra.caller, ra.target, ra.data_name);
    const auto rest_b = std::tie(rb.kind, rb.resolved_from, rank[b.caller],
                                 rb.caller, rb.target, rb.data_name);
    if (rest_a != rest_b) return rest_a < rest_b;
    return chain_less(ra.copy_chain, rb.copy_chain);
  });
  // Put in that order where they stand, one cycle of the permutation at a
  // time, rather than into a second list.
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    GraphCall held = std::move(calls[i]);
    std::size_t at = i;
    while (order[at] != i) {
      const std::size_t from = order[at];
      calls[at] = std::move(calls[from]);
      order[at] = at;
      at = from;
    }
    calls[at] = std::move(held);
    order[at] = at;
  }

  // A node with no definition takes the spelling of its first call.
  for (const GraphCall& c : calls) {
    ProgramNode& callee = table.nodes[c.callee];
    if (!callee.definitions.empty() || !callee.name.empty()) continue;
    const std::string& target = c.record.target;
    std::size_t length = target.size();
    while (length > 0 && target[length - 1] == ' ') --length;
    callee.name = target.substr(0, length);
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
