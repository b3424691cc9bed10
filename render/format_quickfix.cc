// The quickfix format: FILE:LINE:COLUMN: CALLER -> CALLEE (KIND).
#include <string>

#include "render/format_renderers.h"
#include "render/text_escape.h"

namespace tabulon {

void render_quickfix(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  for (const GraphCall* call : selection.calls) {
    const ProgramNode& callee = graph.programs[call->callee];
    append_escaped(out, graph.texts[call->file]);
    out += ':' + std::to_string(call->line) + ':' +
           std::to_string(call->column) + ": ";
    append_escaped(out, graph.programs[call->caller].name);
    out += " -> ";
    if (callee.unresolved && callee.name.empty()) {
      out += '?';
    } else {
      append_escaped(out, callee.name);
    }
    out += " (";
    out += call_kind_name(call->kind);
    out += ")\n";
    end_row(document);
  }
}

}  // namespace tabulon
