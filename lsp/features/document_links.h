// lsp/features/document_links.h: textDocument/documentLink.
//
// One link per COPY or EXEC SQL INCLUDE name of the document whose
// copybook was found: the name's range, the copybook's file as target
// and its path as tooltip. A COPY not found gives no link (its
// diagnostic says why).
#pragma once

#include "lsp/features/query.h"

namespace tabulon {

Json document_links(const QueryContext& context, const std::string& path);

}  // namespace tabulon
