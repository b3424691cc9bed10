// callgraph/function_sites.h: FUNCTION sites held until the tree's
// functions are known.
//
// `FUNCTION name` invokes a user-defined function of the tree, one
// defined elsewhere, or an intrinsic that the scanner does not list
// (model/intrinsic_functions.h: those it lists give no site at all), and
// only the tree's FUNCTION-ID units tell which: the one that defines it
// may come with the last file read. Until then each such site waits in
// a few bytes, its texts and copy chain already interned by the graph,
// and only those that name a FUNCTION-ID become sites of the graph. Any
// other costs no site, node, row or warning, and its record goes once
// the graph is finished. Never prints.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "callgraph/call_graph.h"
#include "model/file_result.h"

namespace tabulon {

// A function site as the graph will keep it, should it name a function:
// its place (an index into the graph's places) and target (into its
// texts).
struct PendingFunction {
  std::uint32_t place = 0;
  std::uint32_t target = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// A deque grows a block at a time, never holding two copies of what it
// holds, and hands its blocks back as it is emptied.
using PendingFunctions = std::deque<PendingFunction>;

// The sites of `pending` whose target names a unit of `units` that a
// FUNCTION-ID defines (names compare as model/cobol_name.h says), as
// literal sites of kind function, in the order they wait; `texts[i]` is
// the text of index i. Leaves `pending` empty, its storage given back.
[[nodiscard]] std::vector<GraphSite> defined_function_sites(
    PendingFunctions& pending, const std::vector<ProgramUnit>& units,
    const std::vector<std::string>& texts);

}  // namespace tabulon
