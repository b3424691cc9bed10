// The edges format: one CSV row per caller, callee and kind.
#include <string>

#include "render/field_quote.h"
#include "render/format_renderers.h"

namespace tabulon {

void render_edges(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  // The header does not go through end_row, so a selection without edges still gives this line.
  out += "caller,callee,kind,count,first_file,first_line\n";
  (void)for_each_kept_edge(selection, [&](const GraphEdge& edge) {
    // Stands for the whole edge: the row counts all its calls but places only this one.
    const GraphSite& first = graph.sites[edge.first_site];
    append_csv(out, graph.nodes[edge.caller].name);
    out += ',';
    append_csv(out, graph.nodes[edge.callee].name);
    out += ',';
    out += call_kind_name(edge.kind);
    out += ',' + std::to_string(edge.count) + ',';
    append_csv(out, graph.texts[graph.places[first.place].file]);
    out += ',' + std::to_string(first.line) + '\n';
    // Passes end_row's answer to the walk; nothing follows the last row, so the walk's own result
    // can be dropped.
    return end_row(document);
  });
}

}  // namespace tabulon
