// lsp/features/call_hierarchy.h: textDocument/prepareCallHierarchy,
// callHierarchy/incomingCalls and callHierarchy/outgoingCalls.
//
// Rules:
// - prepare on a PROGRAM-ID or ENTRY name, or on a call's target (a
//   literal, or a data name with one value), gives one item: the program,
//   at its definition (program_item: a program defined twice is one item
//   naming both in `detail`). On a data name with several values, or none
//   known, the one item is the data name itself (kind Variable), whose
//   outgoing calls are its values: clients that cannot choose among
//   several items (neovim 0.7) still get every candidate.
// - incoming calls of a program: one entry per calling unit, its
//   `fromRanges` the call targets in the caller's own file; a call that
//   stands in a copybook is reported at the caller's COPY of it, and the
//   copybook's line is named in the caller item's `detail`.
// - outgoing calls of a program: the callees of its unit in the item's
//   file, ranges in that file; open and unknown targets are items named
//   after their data name, kind Variable, with the reason in `detail`.
// Every answer is sorted (by path, then position) and each range given
// once.
#pragma once

#include "lsp/features/query.h"

namespace tabulon {

// `path` is the document's absolute path; null when nothing callable is
// at the position or the document is not indexed.
Json prepare_call_hierarchy(const QueryContext& context, const std::string& path,
                            TextPosition position);

// The item as the client sent it back.
Json incoming_calls(const QueryContext& context, const Json& item);
Json outgoing_calls(const QueryContext& context, const Json& item);

}  // namespace tabulon
