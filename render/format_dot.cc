// The dot format: a Graphviz digraph of the programs and their edges.
#include <string>
#include <string_view>

#include "render/edge_groups.h"
#include "render/field_quote.h"
#include "render/format_renderers.h"

namespace tabulon {
namespace {

std::string_view edge_attributes(CallKind kind) {
  switch (kind) {
    case CallKind::call:
      return "";
    case CallKind::dynamic:
      return ", style=dashed";
    case CallKind::link:
      return ", style=bold, color=blue";
    case CallKind::xctl:
      return ", style=bold, color=darkgreen";
    case CallKind::unresolved:
    case CallKind::malformed:
      return ", style=dotted, color=red";
  }
  return "";
}

}  // namespace

void render_dot(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  out += "digraph \"calls\" {\n";
  out += "  rankdir=LR;\n";
  out += "  node [shape=box];\n";
  for (std::size_t i = 0; i < graph.programs.size(); ++i) {
    if (!selection.shown[i]) continue;
    const ProgramNode& node = graph.programs[i];
    out += "  n" + std::to_string(i) + " [label=";
    if (node.unresolved && node.name.empty()) {
      out += "\"(malformed)\"";
    } else {
      append_quoted(out, node.name);
    }
    if (node.unresolved) {
      out += ", shape=ellipse, color=red, fontcolor=red";
    } else if (node.definitions.empty()) {
      out += ", style=dashed";
    }
    out += "];\n";
    if (!end_row(document)) return;
  }
  for_each_edge(selection.calls, [&](const Edge& edge) {
    out += "  n" + std::to_string(edge.caller) + " -> n" +
           std::to_string(edge.callee) + " [label=\"" +
           std::to_string(edge.count) + "\"";
    out += edge_attributes(edge.kind);
    out += "];\n";
    return end_row(document);
  });
  out += "}\n";
}

}  // namespace tabulon
