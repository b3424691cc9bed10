// render/resolved_text.h: how a row's target is known, as text.
//
// Owns the words every format uses for a row's class (model/kinds.h) and
// the text of resolved_from, which the graph keeps as a list of steps.
// Never fails; allocates only the text it returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "callgraph/call_graph.h"

namespace tabulon {

// The class of the row: "literal", "resolved" (a value of a resolved or
// an open site), "open" (the row of an open site's unknown part) or
// "unknown".
std::string_view row_known_name(const CallRow& row);

// The steps `from` names, one after the other: "value FILE:LINE" (a
// VALUE clause), "move FILE:LINE" (a MOVE of the literal), "move NAME
// value FILE:LINE" (a MOVE of the constant NAME, whose VALUE stands
// there); other steps as "HOW FILE:LINE" or "HOW NAME FILE:LINE". Empty
// for a literal's row and an unknown one.
std::string resolved_from_text(const CallGraph& graph, std::uint32_t from);

// Why the target of an open or unknown site's own row is not known, as
// "TEXT FILE:LINE" (the statement that made it so; the place left out
// when the reason names none). Empty for every other row, and for a site
// whose reason has no text.
std::string reason_text(const CallGraph& graph, const CallRow& row);

}  // namespace tabulon
