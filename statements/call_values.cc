/*
 * Works out which literals the data names in a unit's pending calls can hold, and writes the
 * answer into the call sites themselves. resolve_calls runs the flow analysis over the unit's
 * tokens, pairs its sites with the pending ones by position, and turns each answer into an
 * interned value set. Where the flow gives no answer, literals_of reads the unit's fact store
 * instead, which knows what was assigned but not in what order. Both ways end in a set index,
 * where 0 means no values, and a state of unknown, open or resolved. The unit's facts and tokens
 * must still be in place when this runs.
 */
#include "statements/scanner_state.h"

#include <cstdint>
#include <unordered_map>
#include <utility>

#include "dataflow/reaching_values.h"

namespace tabulon {
namespace {

struct Literals {
  ValueSet found;
  NameSet seen;
};

void add_resolved(Literals& literals, std::string_view literal,
                  std::vector<ResolvedStep> from) {
  // The first fact to bring a literal decides the steps shown for it; a later one with the same
  // literal is dropped along with its steps.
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
      // A name moved in is followed one step only, and only when no MOVE changes it, so that its
      // VALUE still holds. With A VALUE 'SUB1' and MOVE A TO B, B gets SUB1 with two steps: the
      // move of the constant A, then the VALUE of A.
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
  // The result is a member of a local, which a plain return would copy; the explicit move avoids
  // that.
  return std::move(found.found);
}

// Flow kinds map one to one. There is no flow kind for move_constant: value_set works that out
// from the step that follows.
StepHow step_how(FlowStepHow how) {
  switch (how) {
    case FlowStepHow::value:
      return StepHow::value;
    case FlowStepHow::move:
      return StepHow::move;
    case FlowStepHow::move_name:
      return StepHow::move_name;
    case FlowStepHow::set_88:
      return StepHow::set_88;
    case FlowStepHow::group_move:
      return StepHow::group_move;
    case FlowStepHow::table_entry:
      return StepHow::table_entry;
  }
  return StepHow::value;
}

FilePlace place(const State& s, const SourcePosition& at) {
  return FilePlace{file_name(s, at.file), at.line};
}

ValueSet value_set(const State& s, const SiteValues& found) {
  ValueSet set;
  for (const FlowValue& v : found.values) {
    ResolvedValue value;
    value.value = v.text;
    for (std::size_t k = 0; k < v.steps.size(); ++k) {
      const FlowStep& step = v.steps[k];
      ResolvedStep out{step_how(step.how), std::string(step.name),
                       place(s, step.at)};
      // A data name moved in whose value is its own VALUE: a constant, as
      // the outputs have always named it.
      if (step.how == FlowStepHow::move_name && k + 2 == v.steps.size() &&
          v.steps[k + 1].how == FlowStepHow::value) {
        // With the steps move_name, value, k = 0 meets 0 + 2 == 2 and becomes a constant. With
        // move_name, move_name, value only the second does, as the first received its value
        // through another name.
        out.how = StepHow::move_constant;
      }
      if (out.how == StepHow::value || out.how == StepHow::table_entry) {
        if (out.how == StepHow::value) out.name.clear();
      }
      value.from.push_back(std::move(out));
    }
    set.values.push_back(std::move(value));
  }
  return set;
}

// The chain counts too: a copybook copied in twice gives statements with equal file, line and
// column that are still different sites.
bool same_position(const SourcePosition& a, const SourcePosition& b) {
  return a.file == b.file && a.line == b.line && a.column == b.column &&
         a.chain == b.chain;
}

// Today's reading of a site the flow does not reach: every literal the
// unit gives its data name, open because the order is not followed.
void resolve_unordered(State& s, CallSite& site, const std::string& why,
                       const SourcePosition& at) {
  site.values = intern_value_set(s.value_sets, *s.result,
                                 literals_of(s, store(s), site.data_name));
  // Never resolved here, even with a single literal: without the order of statements nothing shows
  // which assignment reaches the call.
  site.known = site.values == 0 ? TargetKnown::unknown : TargetKnown::open;
  site.reason.text = why;
  site.reason.at = place(s, at);
}

// The data names a site's value may come from: its own, and every name
// MOVEd into one of them, as the unit's facts record them.
NameSet relevant_names(const State& s, const FactStore& facts,
                       const UnitFrame& frame) {
  NameSet names;
  std::vector<std::string_view> work;
  for (std::size_t call : frame.pending) {
    const std::string& name = s.result->sites[call].data_name;
    if (names.emplace(name).second) work.push_back(name);
  }
  // Follows MOVEs back through any number of names. Only a name new to the set is queued, so MOVE
  // A TO B with MOVE B TO A still comes to an end.
  while (!work.empty()) {
    const std::string_view name = work.back();
    work.pop_back();
    const std::uint32_t named = find_name(facts, name);
    // A name without facts has no senders to follow but stays in the set.
    if (named == NO_INDEX) continue;
    for (std::uint32_t i = facts.names[named].first; i != NO_INDEX;
         i = facts.facts[i].next) {
      const FactStore::Fact& fact = facts.facts[i];
      if (fact.kind != FactKind::move_name) continue;
      const auto [at, added] = names.emplace(facts.text(fact));
      if (added) work.push_back(*at);
    }
  }
  return names;
}

}  // namespace

// Entry k of `pending` and entry k of `pending_verbs` describe the same call; add_call pushes them
// together, and the loops here rely on it.
void resolve_calls(State& s, UnitFrame& frame) {
  if (frame.pending.empty()) return;
  UnitTokens& tokens = unit_tokens(s);
  // With part of the tokens gone the flow could miss an assignment, so every pending site falls
  // back to the unordered reading.
  if (tokens.cut) {
    for (std::size_t k = 0; k < frame.pending.size(); ++k) {
      resolve_unordered(s, s.result->sites[frame.pending[k]],
                        "the unit is too large to follow its values",
                        frame.pending_verbs[k]);
    }
    return;
  }
  const NameSet relevant = relevant_names(s, store(s), frame);
  UnitAnalysis analysis = analyse_unit(tokens, &relevant, *s.flow);
  struct Answer {
    SiteValues values;  // its list of values cleared once interned
    std::uint32_t set = 0;
  };
  // Answers shared between sites, by key. Key 0 marks an answer that must not be shared: it is
  // worked out afresh each time and held under 0 only for the current pass.
  std::unordered_map<std::uint64_t, Answer> answers;
  bool warned = false;
  // Where the search for the next site starts. It moves only on a match, so a call the flow does
  // not have leaves the sites after it still to be found.
  std::size_t next_site = 0;
  for (std::size_t k = 0; k < frame.pending.size(); ++k) {
    CallSite& site = s.result->sites[frame.pending[k]];
    const SourcePosition& verb = frame.pending_verbs[k];
    // The analysis finds the unit's sites in the same order.
    const FlowSite* found = nullptr;
    for (std::size_t j = next_site; j < analysis.flow.sites.size(); ++j) {
      if (same_position(analysis.flow.sites[j].verb, verb)) {
        found = &analysis.flow.sites[j];
        next_site = j + 1;
        break;
      }
    }
    if (found == nullptr) {
      resolve_unordered(s, site, "the statement is not followed in order",
                        verb);
      continue;
    }
    // A name called at many sites that the same definitions reach has
    // its values worked out and interned once; only the places taken
    // from the site itself differ.
    const std::uint64_t key = site_values_key(analysis, *found);
    auto known = key == 0 ? answers.end() : answers.find(key);
    if (known == answers.end()) {
      Answer answer;
      answer.values = site_values(analysis, *found);
      answer.set = intern_value_set(s.value_sets, *s.result,
                                    value_set(s, answer.values));
      answer.values.values.clear();
      known = key == 0 ? answers.insert_or_assign(0, std::move(answer)).first
                       : answers.emplace(key, std::move(answer)).first;
    }
    const Answer& answer = known->second;
    const SiteValues& values = answer.values;
    // One warning for the whole unit, at the first site whose values were not followed in order,
    // however many more there are.
    if (!values.in_order && !warned) {
      warned = true;
      warn(s, values.why_at_site ? found->verb : values.why_at,
           "values in " + frame.name + " not followed in order (" +
               values.not_followed +
               "): every assignment counts wherever it stands");
    }
    site.values = answer.set;
    // No values means unknown, whether or not the answer is open; only a set that is not empty can
    // be open or resolved.
    if (site.values == 0) {
      site.known = TargetKnown::unknown;
    } else {
      site.known = values.open ? TargetKnown::open : TargetKnown::resolved;
    }
    site.reason = KnownReason{};
    if (values.open) {
      // An answer may be shared by several calls, so a reason that lies in the call itself takes
      // its place from this site, not from the one the answer was first worked out for.
      const SourcePosition& at =
          values.reason_at_site ? found->verb : values.reason_at;
      site.reason.text = values.reason;
      site.reason.at = place(s, at);
      if (at.line == 0) site.reason.at.line = 0;
    }
    // Must stay last in the pass: `answer` and `values` refer into the entry erased here.
    if (key == 0) answers.erase(0);
  }
}

}  // namespace tabulon
