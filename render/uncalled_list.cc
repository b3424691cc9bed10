// The --uncalled lists of the formats that do not draw nodes.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "render/field_quote.h"
#include "render/format_renderers.h"
#include "render/quickfix_path.h"
#include "render/text_escape.h"

namespace tabulon {
namespace {

using Definition = std::pair<const FilePlace*, const GraphNode*>;

// Each definition of each program shown, in name order.
std::vector<Definition> uncalled_definitions(const Selection& selection) {
  const CallGraph& graph = selection.graph;
  std::vector<Definition> places;
  // The order is that of graph.nodes; nothing is sorted here. A program defined in two files gives
  // two entries that share one node.
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    if (!selection.shown[i]) continue;
    for (const FilePlace& at : graph.nodes[i].definitions) {
      // The pointers lead into the graph, so they hold only while its nodes and definitions stay
      // unchanged.
      places.emplace_back(&at, &graph.nodes[i]);
    }
  }
  return places;
}

// What starts a program nobody calls: "job step J:S; transaction T", in
// node order, "" for nothing.
std::string starters_text(const CallGraph& graph, const GraphNode& node) {
  std::string text;
  for (const std::uint32_t starter : node.started_by) {
    // Each starter adds at least a space, so a non-empty text means that another one came before.
    if (!text.empty()) text += "; ";
    text += node_kind_name(graph.nodes[starter].kind);
    text += ' ';
    text += graph.nodes[starter].name;
  }
  return text;
}

}  // namespace

void render_uncalled_csv(const Selection& selection, Document& document) {
  std::string& out = document.out;
  out += "program,file,line,started_by\n";
  for (const auto& [at, node] : uncalled_definitions(selection)) {
    append_csv(out, node->name);
    out += ',';
    append_csv(out, at->file);
    out += ',' + std::to_string(at->line) + ',';
    // The joined list goes in as one field, so several starters do not shift the columns.
    append_csv(out, starters_text(selection.graph, *node));
    out += '\n';
    if (!end_row(document)) return;
  }
}

void render_uncalled_quickfix(const Selection& selection, Document& document) {
  std::string& out = document.out;
  std::vector<Definition> places = uncalled_definitions(selection);
  std::stable_sort(places.begin(), places.end(),
                   [](const Definition& a, const Definition& b) {
                     return std::tie(a.first->file, a.first->line) <
                            std::tie(b.first->file, b.first->line);
                   });
  for (const auto& [at, node] : places) {
    append_quickfix_path(out, at->file);
    out += ':' + std::to_string(at->line) + ": " + escape_text(node->name) +
           " (uncalled";
    const std::string starters = starters_text(selection.graph, *node);
    if (!starters.empty()) out += ", started by " + escape_text(starters);
    out += ")\n";
    // A false result ends the list at once, leaving the later places unwritten.
    if (!end_row(document)) return;
  }
}

}  // namespace tabulon
