// The matrix format: CSV, a row per caller, a column per callee.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "render/field_quote.h"
#include "render/format_renderers.h"

namespace tabulon {
namespace {

std::string matrix_heading(const ProgramNode& node) {
  if (node.unresolved) {
    return node.name.empty() ? "(malformed)" : node.name + " (unresolved)";
  }
  return is_missing(node) ? node.name + " (missing)" : node.name;
}

}  // namespace

void render_matrix(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  const std::vector<const GraphCall*>& calls = selection.calls;
  std::string& out = document.out;
  // Rows and columns in node order, which is name order.
  std::vector<std::size_t> row_of(graph.programs.size(), 0);
  std::vector<std::size_t> column_of(graph.programs.size(), 0);
  for (const GraphCall* call : calls) {
    row_of[call->caller] = 1;
    column_of[call->callee] = 1;
  }
  std::vector<std::size_t> rows;
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < graph.programs.size(); ++i) {
    if (row_of[i] != 0) {
      row_of[i] = rows.size();
      rows.push_back(i);
    }
    if (column_of[i] != 0) {
      column_of[i] = columns.size();
      columns.push_back(i);
    }
  }
  // The counts are kept sparse, one (row, column) pair per call sorted,
  // so that a tree of thousands of programs needs no square table.
  std::vector<std::pair<std::size_t, std::size_t>> cells;
  cells.reserve(calls.size());
  for (const GraphCall* call : calls) {
    cells.emplace_back(row_of[call->caller], column_of[call->callee]);
  }
  std::sort(cells.begin(), cells.end());
  out += "caller/callee";
  for (const std::size_t column : columns) {
    out += ',';
    append_csv(out, matrix_heading(graph.programs[column]));
  }
  out += '\n';
  std::size_t next = 0;  // the first cell not yet written
  for (std::size_t row = 0; row < rows.size(); ++row) {
    append_csv(out, graph.programs[rows[row]].name);
    for (std::size_t column = 0; column < columns.size(); ++column) {
      out += ',';
      std::size_t count = 0;
      while (next < cells.size() && cells[next].first == row &&
             cells[next].second == column) {
        ++count;
        ++next;
      }
      if (count != 0) out += std::to_string(count);
    }
    out += '\n';
    if (!end_row(document)) return;
  }
}

}  // namespace tabulon
