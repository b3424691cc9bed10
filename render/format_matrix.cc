// The matrix format: CSV, a row per caller, a column per callee.
#include <string>
#include <string_view>
#include <vector>

#include "render/field_quote.h"
#include "render/format_renderers.h"

namespace tabulon {
namespace {

// A node of another namespace than programs says which, since a
// copybook or a transaction may share a program's name: "CUST
// (copybook)", "CUST (missing copybook)". Job steps are named
// JOB:STEP, which no program can be, and need no mark.
std::string namespaced(const GraphNode& node, std::string_view mark) {
  std::string heading = node.name;
  const bool apart =
      node.kind == NodeKind::copybook || node.kind == NodeKind::transaction;
  if (!apart && mark.empty()) return heading;
  heading += " (";
  heading += mark;
  if (apart && !mark.empty()) heading += ' ';
  if (apart) heading += node_kind_name(node.kind);
  heading += ')';
  return heading;
}

std::string matrix_heading(const GraphNode& node) {
  if (node.unknown) {
    return node.name.empty() ? "(malformed)" : node.name + " (unknown)";
  }
  return namespaced(node, is_missing(node) ? "missing" : "");
}

}  // namespace

void render_matrix(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  // The edges come sorted by caller and callee, so that each row's cells
  // follow one another; kinds of one pair add up in one cell. Counting
  // from edges keeps the matrix to the size of its cells, never a row per
  // call.
  const std::vector<GraphEdge> edges = kept_edges(selection);
  std::string& out = document.out;
  // Rows and columns in node order, which is name order.
  std::vector<std::size_t> column_of(graph.nodes.size(), 0);
  std::vector<bool> is_row(graph.nodes.size(), false);
  for (const GraphEdge& edge : edges) {
    is_row[edge.caller] = true;
    column_of[edge.callee] = 1;
  }
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    if (column_of[i] != 0) {
      column_of[i] = columns.size();
      columns.push_back(i);
    }
  }
  out += "caller/callee";
  for (const std::size_t column : columns) {
    out += ',';
    append_csv(out, matrix_heading(graph.nodes[column]));
  }
  out += '\n';
  std::size_t next = 0;  // the first edge not yet written
  for (std::size_t row = 0; row < graph.nodes.size(); ++row) {
    if (!is_row[row]) continue;
    append_csv(out, namespaced(graph.nodes[row], ""));
    for (std::size_t column = 0; column < columns.size(); ++column) {
      out += ',';
      std::uint64_t count = 0;
      while (next < edges.size() && edges[next].caller == row &&
             column_of[edges[next].callee] == column) {
        count += edges[next].count;
        ++next;
      }
      if (count != 0) out += std::to_string(count);
    }
    out += '\n';
    if (!end_row(document)) return;
  }
}

}  // namespace tabulon
