// callgraph/graph_test_records.h: hand-built records for the tests of
// callgraph/ and render/.
//
// Short constructors for the units, calls and file results that the
// scanner would produce, so that a test states a whole tree in a few
// lines. Test code only; the product never includes it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "callmodel/file_result.h"

namespace tabulon::testing {

inline ProgramUnit unit(std::string name, std::string file, std::uint32_t line,
                        std::vector<std::string> entries = {}) {
  ProgramUnit u;
  u.name = std::move(name);
  u.defined_at = {std::move(file), line};
  u.entry_names = std::move(entries);
  return u;
}

// A call at column 12 unless told otherwise.
inline CallRecord call(std::string caller, std::string target, CallKind kind,
                       std::string file, std::uint32_t line,
                       std::uint32_t column = 12) {
  CallRecord c;
  c.caller = std::move(caller);
  c.target = std::move(target);
  c.kind = kind;
  c.at = {std::move(file), line};
  c.column = column;
  return c;
}

// A call through a data name, resolved (or not: from "none").
inline CallRecord data_call(std::string caller, std::string target,
                            CallKind kind, std::string data_name,
                            std::string from, std::string file,
                            std::uint32_t line) {
  CallRecord c =
      call(std::move(caller), std::move(target), kind, std::move(file), line);
  c.data_name = std::move(data_name);
  c.resolved_from = std::move(from);
  return c;
}

inline FileResult file(std::string path, std::vector<ProgramUnit> programs,
                       std::vector<CallRecord> calls) {
  FileResult r;
  r.path = std::move(path);
  r.programs = std::move(programs);
  r.calls = std::move(calls);
  return r;
}

}  // namespace tabulon::testing
