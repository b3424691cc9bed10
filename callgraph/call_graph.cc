#include "callgraph/call_graph.h"

#include <algorithm>
#include <map>
#include <tuple>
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

// The call order of the graph before nodes have indices: everything but
// the callee's index, which follows the target's key here.
bool record_less(const CallRecord& a, const CallRecord& b) {
  const auto ka = program_key(a.target);
  const auto kb = program_key(b.target);
  const bool ua = target_unknown(a);
  const bool ub = target_unknown(b);
  if (std::tie(a.at.file, a.at.line, a.column, ka, ua) !=
      std::tie(b.at.file, b.at.line, b.column, kb, ub)) {
    return std::tie(a.at.file, a.at.line, a.column, ka, ua) <
           std::tie(b.at.file, b.at.line, b.column, kb, ub);
  }
  const auto ra =
      std::tie(a.kind, a.resolved_from, a.caller, a.target, a.data_name);
  const auto rb =
      std::tie(b.kind, b.resolved_from, b.caller, b.target, b.data_name);
  if (ra != rb) return ra < rb;
  return chain_less(a.copy_chain, b.copy_chain);
}

// A node while the graph is built: its key decides where calls go.
struct NodeKey {
  std::string key;
  bool unresolved = false;
  auto operator<=>(const NodeKey&) const = default;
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

  std::vector<CallRecord> records;
  for (FileResult& result : results) {
    for (CallRecord& call : result.calls) records.push_back(std::move(call));
    result.calls.clear();
  }
  std::sort(records.begin(), records.end(), record_less);

  // Every node, keyed; the value is its node while the graph is built.
  std::map<NodeKey, ProgramNode> nodes;
  for (const auto& [key, places] : names.units) {
    ProgramNode& node = nodes[{key, false}];
    node.name = places.front().spelling;
    for (const Definition& d : places) node.definitions.push_back(d.at);
  }
  // An ENTRY name that is no unit's name calls the first unit that has it.
  std::map<std::string, std::string> entry_unit;  // entry key -> unit key
  for (const auto& [key, places] : names.entries) {
    if (names.units.count(key) != 0) continue;
    const std::string unit_key = program_key(places.front().unit);
    entry_unit[key] = unit_key;
    nodes[{unit_key, false}].entry_names.push_back(places.front().spelling);
  }
  const auto callee_key = [&](const CallRecord& call) {
    NodeKey k{program_key(call.target), target_unknown(call)};
    if (!k.unresolved) {
      if (const auto found = entry_unit.find(k.key);
          found != entry_unit.end()) {
        k.key = found->second;
      }
    }
    return k;
  };
  // Callers are units, so they are found among the units' names; a caller
  // that is none (which callmodel never gives) still gets a node.
  for (const CallRecord& call : records) {
    ProgramNode& caller = nodes[{program_key(call.caller), false}];
    if (caller.name.empty()) caller.name = call.caller;
    ProgramNode& callee = nodes[callee_key(call)];
    if (callee.definitions.empty() && callee.name.empty()) {
      callee.name = call.target;
      std::size_t length = callee.name.size();
      while (length > 0 && callee.name[length - 1] == ' ') --length;
      callee.name.resize(length);
    }
  }

  std::map<NodeKey, std::size_t> index;
  for (auto& [key, node] : nodes) {
    node.unresolved = key.unresolved;
    std::sort(node.entry_names.begin(), node.entry_names.end(),
              [](const std::string& a, const std::string& b) {
                return std::make_pair(program_key(a), a) <
                       std::make_pair(program_key(b), b);
              });
    index[key] = graph.programs.size();
    graph.programs.push_back(std::move(node));
  }

  graph.calls.reserve(records.size());
  for (CallRecord& call : records) {
    GraphCall row;
    row.caller = index[{program_key(call.caller), false}];
    row.callee = index[callee_key(call)];
    ProgramNode& callee = graph.programs[row.callee];
    callee.called = true;
    if (row.callee != row.caller) callee.called_by_other = true;
    row.record = std::move(call);
    graph.calls.push_back(std::move(row));
  }
  std::stable_sort(graph.calls.begin(), graph.calls.end(),
                   [](const GraphCall& a, const GraphCall& b) {
                     return std::tie(a.record.at.file, a.record.at.line,
                                     a.record.column, a.callee) <
                            std::tie(b.record.at.file, b.record.at.line,
                                     b.record.column, b.callee);
                   });
  return graph;
}

}  // namespace tabulon
