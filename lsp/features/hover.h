// lsp/features/hover.h: textDocument/hover.
//
// On a call target: the statement's kind, how its target is known
// (literal, resolved with each value and where it came from, open or
// unknown with the reason), and where each program it can reach is
// defined (or that no file of the workspace defines it, or that the
// runtime supplies it). On a PROGRAM-ID or ENTRY name: where the program
// is defined and how many sites call it. On a COPY name: the copybook
// read, or that none was found. Markdown; null elsewhere.
#pragma once

#include "lsp/features/query.h"

namespace tabulon {

Json hover_at(const QueryContext& context, const std::string& path,
              TextPosition position);

}  // namespace tabulon
