// lsp/features/navigation.h: textDocument/definition and
// textDocument/references.
//
// Definition: on a call target, the definitions of the program it names
// (of every candidate program when it is a data name with several
// values); on any other use of a data name that some call of the file
// goes through, every candidate of those calls; on a COPY or EXEC SQL
// INCLUDE name, the copybook file; on a PROGRAM-ID or ENTRY name, the
// definition itself. References: of a program, every site that calls it
// (each statement once; its definitions too when the client asks for the
// declaration); of a copybook (on a COPY name, or anywhere in the
// copybook's own document), every COPY of it in the workspace. Answers
// are Location arrays sorted by path and position; null or empty when
// nothing is there.
#pragma once

#include "lsp/features/query.h"

namespace tabulon {

Json find_definition(const QueryContext& context, const std::string& path,
                     TextPosition position);

Json find_references(const QueryContext& context, const std::string& path,
                     TextPosition position, bool include_declaration);

}  // namespace tabulon
