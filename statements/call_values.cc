#include "statements/scanner_state.h"

#include <utility>

namespace tabulon {
namespace {

// What a site through a data name that no literal reaches says of it.
constexpr std::string_view NO_LITERAL_REASON =
    "no VALUE or MOVE of a literal to it in its unit";

struct Literals {
  ValueSet found;
  NameSet seen;
};

void add_resolved(Literals& literals, std::string_view literal,
                  std::vector<ResolvedStep> from) {
  if (!literals.seen.emplace(literal).second) return;
  literals.found.values.push_back(
      ResolvedValue{std::string(literal), std::move(from)});
}

FilePlace place(const State& s, const FactStore::Fact& fact) {
  return FilePlace{file_name(s, fact.file), fact.line};
}

// Every literal the data name can hold in the unit whose facts are in
// `facts`, in order, each with the steps that bring it.
ValueSet literals_of(const State& s, const FactStore& facts,
                     std::string_view data_name) {
  Literals found;
  const std::uint32_t named = find_name(facts, data_name);
  if (named == NO_INDEX) return {};
  for (std::uint32_t i = facts.names[named].first; i != NO_INDEX;
       i = facts.facts[i].next) {
    const FactStore::Fact& fact = facts.facts[i];
    const std::string_view text = facts.text(fact);
    if (fact.kind == FactKind::value) {
      add_resolved(found, text, {{StepHow::value, "", place(s, fact)}});
    } else if (fact.kind == FactKind::move_literal) {
      add_resolved(found, text, {{StepHow::move, "", place(s, fact)}});
    } else {
      const std::uint32_t constant = find_name(facts, text);
      if (constant == NO_INDEX || facts.names[constant].moved) continue;
      for (std::uint32_t j = facts.names[constant].first; j != NO_INDEX;
           j = facts.facts[j].next) {
        const FactStore::Fact& value = facts.facts[j];
        if (value.kind != FactKind::value) continue;
        add_resolved(found, facts.text(value),
                     {{StepHow::move_constant, std::string(text),
                       place(s, fact)},
                      {StepHow::value, "", place(s, value)}});
      }
    }
  }
  return std::move(found.found);
}

}  // namespace

void resolve_calls(State& s, UnitFrame& frame) {
  // Sites through one data name share its set, worked out once: N
  // literals reaching M sites cost N + M.
  NameMap<std::uint32_t> known;
  for (std::size_t call : frame.pending) {
    CallSite& site = s.result->sites[call];
    auto cached = known.find(std::string_view(site.data_name));
    if (cached == known.end()) {
      cached = known
                   .emplace(site.data_name,
                            intern_value_set(
                                s.value_sets, *s.result,
                                literals_of(s, store(s), site.data_name)))
                   .first;
    }
    site.values = cached->second;
    if (site.values == 0) {
      site.known = TargetKnown::unknown;
      site.reason.text = NO_LITERAL_REASON;
    } else {
      site.known = TargetKnown::resolved;
    }
  }
}

}  // namespace tabulon
