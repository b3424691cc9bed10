// callgraph/called_marks.h: which nodes the rows of a finished graph
// reach.
//
// Sets GraphNode::called, called_by_other and started_by: whether some
// row targets a node, whether a row of another program does (directly or
// through a transaction that starts it), and which job steps and
// transactions start it. Works per value set, not per row, so that N
// values at M sites cost N + M. Internal to callgraph/; never prints.
#pragma once

#include "callgraph/call_graph.h"

namespace tabulon {

// Needs the graph finished but for these marks: nodes in their order,
// sites and values holding node indices. Leaves everything else as it is.
void mark_called(CallGraph& graph);

}  // namespace tabulon
