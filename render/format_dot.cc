// The dot format: a Graphviz digraph of the nodes and their edges.
#include <string>
#include <string_view>

#include "render/field_quote.h"
#include "render/format_renderers.h"

namespace tabulon {

void render_dot(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  out += "digraph \"calls\" {\n";
  out += "  rankdir=LR;\n";
  out += "  node [shape=box];\n";
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    if (!selection.shown[i]) continue;
    const GraphNode& node = graph.nodes[i];
    out += "  n" + std::to_string(i) + " [label=";
    if (node.unknown && node.name.empty()) {
      out += "\"(malformed)\"";
    } else {
      append_quoted(out, node.name);
    }
    if (node.unknown) {
      out += ", shape=ellipse, color=red, fontcolor=red";
    } else if (node.system) {
      out += ", style=rounded, color=gray, fontcolor=gray";
    } else if (node.definitions.empty()) {
      out += ", style=dashed";
    }
    out += "];\n";
    if (!end_row(document)) return;
  }
  for (const GraphEdge& edge : kept_edges(selection)) {
    out += "  n" + std::to_string(edge.caller) + " -> n" +
           std::to_string(edge.callee) + " [label=\"" +
           std::to_string(edge.count) + "\"";
    // An edge to a target that is not known is drawn as one, whatever
    // statement made it.
    out += graph.nodes[edge.callee].unknown
               ? kind_row(CallKind::malformed).dot_style
               : kind_row(edge.kind).dot_style;
    out += "];\n";
    if (!end_row(document)) return;
  }
  out += "}\n";
}

}  // namespace tabulon
