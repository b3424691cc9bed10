// The --unused-copybooks lists of the formats that do not draw nodes.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "render/field_quote.h"
#include "render/format_renderers.h"
#include "render/quickfix_path.h"
#include "render/text_escape.h"

namespace tabulon {
namespace {

// The file of an unused copybook.
const FilePlace& place_of(const CallGraph& graph,
                          const UnusedCopybook& unused) {
  return graph.nodes[unused.node].definitions[unused.definition];
}

}  // namespace

void render_unused_copybooks_csv(const Selection& selection,
                                 Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  out += "copybook,file\n";
  for (const UnusedCopybook& unused : graph.unused_copybooks) {
    append_csv(out, graph.nodes[unused.node].name);
    out += ',';
    append_csv(out, place_of(graph, unused).file);
    out += '\n';
    if (!end_row(document)) return;
  }
}

void render_unused_copybooks_quickfix(const Selection& selection,
                                      Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  std::vector<const UnusedCopybook*> files;
  files.reserve(graph.unused_copybooks.size());
  for (const UnusedCopybook& unused : graph.unused_copybooks) {
    files.push_back(&unused);
  }
  // An editor's list of places goes by file; names break a tie only for
  // a file that defines two copybooks, which no path can.
  std::stable_sort(files.begin(), files.end(),
                   [&](const UnusedCopybook* a, const UnusedCopybook* b) {
                     return place_of(graph, *a).file < place_of(graph, *b).file;
                   });
  for (const UnusedCopybook* unused : files) {
    const FilePlace& at = place_of(graph, *unused);
    append_quickfix_path(out, at.file);
    out += ':' + std::to_string(at.line) + ": " +
           escape_text(graph.nodes[unused->node].name) + " (unused copybook)\n";
    if (!end_row(document)) return;
  }
}

}  // namespace tabulon
