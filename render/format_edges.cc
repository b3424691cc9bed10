// The edges format: one CSV row per caller, callee and kind.
#include <string>

#include "render/edge_groups.h"
#include "render/field_quote.h"
#include "render/format_renderers.h"

namespace tabulon {

void render_edges(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  out += "caller,callee,kind,count,first_file,first_line\n";
  for_each_edge(selection.calls, [&](const Edge& edge) {
    append_csv(out, graph.programs[edge.caller].name);
    out += ',';
    append_csv(out, graph.programs[edge.callee].name);
    out += ',';
    out += call_kind_name(edge.kind);
    out += ',' + std::to_string(edge.count) + ',';
    append_csv(out, graph.texts[edge.first->file]);
    out += ',' + std::to_string(edge.first->line) + '\n';
    return end_row(document);
  });
}

}  // namespace tabulon
