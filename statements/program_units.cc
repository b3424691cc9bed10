#include "statements/scanner_state.h"

#include <utility>

namespace tabulon {

void push_unit(State& s) {
  s.units.emplace_back();
  if (s.stores->size() < s.units.size()) s.stores->resize(s.units.size());
  if (s.tokens->size() < s.units.size()) s.tokens->resize(s.units.size());
  s.innermost_tokens = &(*s.tokens)[s.units.size() - 1];
  clear_unit_tokens(unit_tokens(s), UNIT_TOKENS_KEPT_BYTES);
  clear_store(store(s));
}

void close_unit(State& s, bool by_end_program) {
  UnitFrame& frame = unit(s);
  if (!frame.named) {
    if (s.result->programs.empty()) {
      ProgramUnit program;
      program.name = file_base_name(s.result->path);
      program.defined_at = FilePlace{s.result->path, 1};
      frame.name = program.name;
      frame.program = s.result->programs.size();
      frame.named = true;
      s.result->programs.push_back(std::move(program));
    } else if (!frame.calls.empty() || !frame.entries.empty()) {
      // After the last END PROGRAM: the unit that ended there keeps them.
      frame.program = s.last_outer;
      frame.name = s.result->programs[frame.program].name;
      frame.named = true;
      if (!frame.calls.empty()) {
        const CallSite& first = s.result->sites[frame.calls.front()];
        s.result->warnings.push_back(
            Warning{first.at.file,
                    first.at.line,
                    "call after END PROGRAM " + frame.name + " is counted as " +
                        frame.name + "'s",
                    {}});
      }
    }
  } else {
    std::vector<std::size_t>& places = s.open_units[frame.name];
    places.pop_back();
    if (places.empty()) s.open_units.erase(frame.name);
  }
  if (frame.named) {
    ProgramUnit& program = s.result->programs[frame.program];
    if (!frame.entries.empty()) {
      NameSet known;
      for (const EntryName& entry : program.entries) known.insert(entry.name);
      for (EntryName& entry : frame.entries) {
        if (known.insert(entry.name).second) {
          program.entries.push_back(std::move(entry));
        }
      }
    }
    for (std::size_t call : frame.calls) {
      s.result->sites[call].caller = frame.name;
    }
    resolve_calls(s, frame);
    if (by_end_program) {
      for (std::size_t child : frame.children) {
        s.result->programs[child].parent = frame.name;
      }
    }
  }
  if (!frame.prototypes.empty()) {
    // The unit's prototypes end with it.
    for (const std::string& name : frame.prototypes) {
      const auto visible = s.visible_prototypes.find(name);
      if (--visible->second == 0) s.visible_prototypes.erase(visible);
    }
    s.prototypes = !s.visible_prototypes.empty();
    s.function_watch = s.function_next || s.declaring || s.prototypes ||
                       s.prototype_next;
  }
  std::vector<std::size_t> children = std::move(frame.children);
  const bool named = frame.named;
  const std::size_t program = frame.program;
  s.units.pop_back();
  if (!s.units.empty()) s.innermost_tokens = &(*s.tokens)[s.units.size() - 1];
  if (s.units.empty()) {
    if (named) s.last_outer = program;
    push_unit(s);
  } else if (!by_end_program) {
    // The shorter list goes into the longer one: a chain of units that
    // one outer END PROGRAM ends passes its units down in linear time.
    std::vector<std::size_t>& outer = unit(s).children;
    if (outer.size() < children.size()) outer.swap(children);
    outer.insert(outer.end(), children.begin(), children.end());
  }
}

// A PROGRAM-ID read through COPY: the copybook search found a program,
// or a program keeps its PROGRAM-ID in a copybook. Either way the calls
// after it are credited to a unit the including file may not mean, so
// the COPY that brought it says so, naming both files.
void warn_program_from_copy(State& s, std::string_view name) {
  if (s.verb.chain == 0 || s.verb.chain >= s.chains->size()) return;
  const std::vector<CopySite>& chain = (*s.chains)[s.verb.chain];
  if (chain.empty()) return;
  const CopySite& copy = chain.back();
  s.result->warnings.push_back(
      Warning{file_name(s, copy.file),
              copy.line,
              "COPY brings " + file_name(s, s.verb.file) +
                  ", which holds its own PROGRAM-ID " + std::string(name),
              {}});
}

void open_unit(State& s, std::string_view name) {
  warn_program_from_copy(s, name);
  ProgramUnit program;
  program.name = name;
  program.defined_at = FilePlace{file_name(s, s.verb.file), s.verb.line};
  program.copy_chain = copy_chain(s, s.verb.chain);
  program.function = s.function_id;
  const std::size_t index = s.result->programs.size();
  s.result->programs.push_back(std::move(program));
  if (unit(s).named) {
    unit(s).children.push_back(index);
    push_unit(s);
  }
  UnitFrame& frame = unit(s);
  frame.named = true;
  frame.program = index;
  frame.name = name;
  frame.in_procedure = false;
  s.open_units[frame.name].push_back(s.units.size() - 1);
}

void add_entry(State& s, std::string_view literal, const SourcePosition& at) {
  const std::string_view name = trimmed_name(literal);
  if (name.empty()) return;
  UnitFrame& frame = unit(s);
  if (frame.entry_seen.emplace(name).second) {
    frame.entries.push_back(
        EntryName{std::string(name), FilePlace{file_name(s, at.file), at.line}});
  }
}

void end_program(State& s, std::string_view name) {
  // What follows is a unit's next PROGRAM-ID, or the rest of the
  // PROCEDURE DIVISION of the unit around it.
  s.outside_procedure = false;
  if (!unit(s).named) {
    warn(s, s.verb,
         name.empty()
             ? std::string("END PROGRAM without PROGRAM-ID")
             : "END PROGRAM " + std::string(name) + " without PROGRAM-ID");
    return;
  }
  std::size_t match = s.units.size();
  const auto open = s.open_units.find(name);
  if (open != s.open_units.end()) match = open->second.back();
  if (name.empty() || match == s.units.size()) {
    if (!name.empty()) {
      warn(s, s.verb,
           "END PROGRAM " + std::string(name) + " does not match PROGRAM-ID " +
               unit(s).name);
    }
    close_unit(s, true);
    return;
  }
  while (s.units.size() > match + 1) {
    warn(s, s.verb, "missing END PROGRAM " + unit(s).name);
    close_unit(s, false);
  }
  close_unit(s, true);
}

}  // namespace tabulon
