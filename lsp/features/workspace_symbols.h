// lsp/features/workspace_symbols.h: workspace/symbol.
//
// The programs (by PROGRAM-ID), their ENTRY names and the copybooks read
// in the workspace whose name starts with the query, ignoring case (an
// empty query matches every name), as SymbolInformation sorted by name,
// then path; at most WORKSPACE_SYMBOL_LIMIT of them.
#pragma once

#include <cstddef>

#include "lsp/features/query.h"

namespace tabulon {

inline constexpr std::size_t WORKSPACE_SYMBOL_LIMIT = 2000;

Json workspace_symbols(const QueryContext& context, std::string_view query);

}  // namespace tabulon
