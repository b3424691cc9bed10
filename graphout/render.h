// graphout/render.h: the documents tabulon-graph writes.
//
// Each format is one whole document in a string, built from a CallGraph
// and the filters the user asked for. Nothing here touches a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "callgraph/call_graph.h"

namespace tabulon {

enum class OutputFormat : std::uint8_t {
  calls,
  edges,
  matrix,
  quickfix,
  dot,
  json,
};

struct OutputOptions {
  OutputFormat format = OutputFormat::calls;
  std::vector<std::string> callers;  // --callers, case-insensitive
  std::vector<std::string> callees;  // --callees, case-insensitive
  bool unresolved_only = false;      // --unresolved
  bool missing = false;              // --missing: list absent targets
  bool uncalled = false;             // --uncalled: list uncalled programs
};

// Appends the document to `out`.
void render_output(const CallGraph& graph, const OutputOptions& options,
                   std::string& out);

}  // namespace tabulon
