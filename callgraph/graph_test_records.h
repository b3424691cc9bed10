// callgraph/graph_test_records.h: hand-built records for the tests of
// callgraph/ and render/.
//
// Short constructors for the units, sites and file results that the
// scanner would produce, so that a test states a whole tree in a few
// lines. Test code only; the product never includes it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/file_result.h"

namespace tabulon::testing {

// A unit whose ENTRY names stand on the lines after its PROGRAM-ID.
inline ProgramUnit unit(std::string name, std::string file, std::uint32_t line,
                        std::vector<std::string> entries = {}) {
  ProgramUnit u;
  u.name = std::move(name);
  u.defined_at = {file, line};
  std::uint32_t entry_line = line;
  for (std::string& entry : entries) {
    u.entries.push_back({std::move(entry), {file, ++entry_line}});
  }
  return u;
}

// A site and the values its set holds, before file() interns them.
struct TestSite {
  CallSite site;
  std::vector<ResolvedValue> values;
};

// A site of a literal target at column 12 unless told otherwise.
inline TestSite call(std::string caller, std::string target, CallKind kind,
                     std::string file, std::uint32_t line,
                     std::uint32_t column = 12) {
  TestSite t;
  t.site.caller = std::move(caller);
  t.site.target = std::move(target);
  t.site.kind = kind;
  t.site.known = kind == CallKind::malformed ? TargetKnown::unknown
                                             : TargetKnown::literal;
  t.site.at = {std::move(file), line};
  t.site.column = column;
  return t;
}

// A value brought by one step.
inline ResolvedValue value(std::string text, StepHow how, std::string file,
                           std::uint32_t line, std::string name = "") {
  return ResolvedValue{std::move(text),
                       {ResolvedStep{how, std::move(name),
                                     FilePlace{std::move(file), line}}}};
}

// A site through a data name: resolved when it has values, unknown when it
// has none, open when told so.
inline TestSite data_call(std::string caller, std::string data_name,
                          CallKind kind, std::vector<ResolvedValue> values,
                          std::string file, std::uint32_t line,
                          bool open = false) {
  TestSite t = call(std::move(caller), data_name, kind, std::move(file), line);
  t.site.data_name = std::move(data_name);
  t.site.known = open             ? TargetKnown::open
                 : values.empty() ? TargetKnown::unknown
                                  : TargetKnown::resolved;
  if (t.site.known != TargetKnown::resolved) {
    t.site.reason = {"no value known", {}};
  }
  t.values = std::move(values);
  return t;
}

inline FileResult file(std::string path, std::vector<ProgramUnit> programs,
                       std::vector<TestSite> sites) {
  FileResult r;
  r.path = std::move(path);
  r.programs = std::move(programs);
  ValueSetInterner interner;
  for (TestSite& t : sites) {
    t.site.values =
        intern_value_set(interner, r, ValueSet{std::move(t.values)});
    r.sites.push_back(std::move(t.site));
  }
  return r;
}

}  // namespace tabulon::testing
