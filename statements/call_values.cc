#include "statements/scanner_state.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace tabulon {
namespace {

struct Literals {
  std::vector<Resolved> found;
  std::unordered_set<std::string> seen;  // upper case
};

void add_resolved(Literals& literals, std::string_view literal,
                  std::string from) {
  std::string key;
  assign_upper(key, literal);
  if (!literals.seen.insert(std::move(key)).second) return;
  literals.found.push_back(Resolved{std::string(literal), std::move(from)});
}

// Every literal the data name can hold in the unit whose facts are in
// `facts`, in order.
std::vector<Resolved> literals_of(const State& s, const FactStore& facts,
                                  std::string_view data_name) {
  Literals found;
  const std::uint32_t named = find_name(facts, data_name);
  if (named == NO_INDEX) return {};
  for (std::uint32_t i = facts.names[named].first; i != NO_INDEX;
       i = facts.facts[i].next) {
    const FactStore::Fact& fact = facts.facts[i];
    const std::string_view text = facts.text(fact);
    if (fact.kind == FactKind::value) {
      add_resolved(found, text, "value " + file_line(s, fact.file, fact.line));
    } else if (fact.kind == FactKind::move_literal) {
      add_resolved(found, text, "move " + file_line(s, fact.file, fact.line));
    } else {
      const std::uint32_t constant = find_name(facts, text);
      if (constant == NO_INDEX || facts.names[constant].moved) continue;
      for (std::uint32_t j = facts.names[constant].first; j != NO_INDEX;
           j = facts.facts[j].next) {
        const FactStore::Fact& value = facts.facts[j];
        if (value.kind != FactKind::value) continue;
        add_resolved(found, facts.text(value),
                     "move " + std::string(text) + " value " +
                         file_line(s, value.file, value.line));
      }
    }
  }
  return std::move(found.found);
}

}  // namespace

void resolve_calls(State& s, UnitFrame& frame) {
  // Calls through one data name share its literals, worked out once.
  NameMap<std::vector<Resolved>> known;
  for (std::size_t call : frame.pending) {
    CallRecord& record = s.result->calls[call];
    auto cached = known.find(std::string_view(record.data_name));
    if (cached == known.end()) {
      cached = known
                   .emplace(record.data_name,
                            literals_of(s, store(s), record.data_name))
                   .first;
    }
    std::vector<Resolved> found = cached->second;
    if (found.empty()) {
      if (record.kind == CallKind::dynamic) record.kind = CallKind::unresolved;
      record.target = record.data_name;
      record.resolved_from = "none";
      continue;
    }
    record.target = std::move(found.front().target);
    record.resolved_from = std::move(found.front().resolved_from);
    if (found.size() > 1) {
      found.erase(found.begin());
      s.expansions.push_back(Expansion{call, std::move(found)});
    }
  }
}

void expand_calls(State& s) {
  if (s.expansions.empty()) return;
  std::sort(
      s.expansions.begin(), s.expansions.end(),
      [](const Expansion& a, const Expansion& b) { return a.call < b.call; });
  std::vector<CallRecord> calls;
  calls.reserve(s.result->calls.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < s.result->calls.size(); ++i) {
    calls.push_back(std::move(s.result->calls[i]));
    if (next == s.expansions.size() || s.expansions[next].call != i) continue;
    for (Resolved& r : s.expansions[next].more) {
      CallRecord copy = calls.back();
      copy.target = std::move(r.target);
      copy.resolved_from = std::move(r.resolved_from);
      calls.push_back(std::move(copy));
    }
    ++next;
  }
  s.result->calls = std::move(calls);
  s.expansions.clear();
}

}  // namespace tabulon
