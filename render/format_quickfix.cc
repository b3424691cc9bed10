// The quickfix format: FILE:LINE:COLUMN: CALLER -> CALLEE (KIND), with
// how the target is known after the kind unless it is a literal.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/format_renderers.h"
#include "render/quickfix_path.h"
#include "render/resolved_text.h"
#include "render/text_escape.h"

namespace tabulon {

// A row pairs a site with one callee: place, caller and kind are read from the site, the callee
// from the row.
void render_quickfix(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  for_each_kept_row(selection, [&](const CallRow& row) {
    const GraphSite& site = *row.site;
    const GraphNode& callee = graph.nodes[row.callee];
    append_quickfix_path(out, graph.texts[graph.places[site.place].file]);
    out += ':' + std::to_string(site.line) + ':' + std::to_string(site.column) +
           ": ";
    append_escaped(out, graph.nodes[site.caller].name);
    out += " -> ";
    // Only an unknown callee without a name becomes "?"; an unknown one that has a name is printed
    // by it.
    if (callee.unknown && callee.name.empty()) {
      out += '?';
    } else {
      append_escaped(out, callee.name);
    }
    out += " (";
    out += call_kind_name(site.kind);
    // A literal target or a malformed statement gets the bare kind, as in "(call)"; others add how
    // the target is known and, if there is one, the reason after a colon.
    if (site.known != TargetKnown::literal &&
        site.kind != CallKind::malformed) {
      out += ", ";
      out += row_known_name(row);
      if (const std::string reason = reason_text(graph, row); !reason.empty()) {
        out += ": ";
        append_escaped(out, reason);
      }
    }
    out += ")\n";
    return end_row(document);
  });
}

void warn_quickfix_paths(const Selection& selection,
                         std::vector<Warning>& warnings) {
  const CallGraph& graph = selection.graph;
  // Each path once, in path order; the graph keeps each text once, so a
  // path is known by its index.
  std::vector<bool> seen(graph.texts.size(), false);
  std::vector<std::string_view> paths;
  // Takes an index into the graph's texts, so a path used by many rows is added once without
  // comparing strings.
  const auto add = [&](std::uint32_t text) {
    if (!seen[text]) {
      seen[text] = true;
      paths.push_back(graph.texts[text]);
    }
  };
  (void)for_each_kept_row(selection, [&](const CallRow& row) {
    add(graph.places[row.site->place].file);
    return true;
  });
  // Definitions carry their path as text, not as an index, so they cannot go through the seen
  // flags and may repeat paths already gathered.
  std::vector<std::string_view> definitions;
  if (selection.options.uncalled) {
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      if (!selection.shown[i]) continue;
      for (const FilePlace& at : graph.nodes[i].definitions) {
        definitions.push_back(at.file);
      }
    }
  }
  for (const UnusedCopybook& unused : graph.unused_copybooks) {
    // The option does not change during the loop, so without it the loop ends at the first entry.
    if (!selection.options.unused_copybooks) break;
    definitions.push_back(
        graph.nodes[unused.node].definitions[unused.definition].file);
  }
  paths.insert(paths.end(), definitions.begin(), definitions.end());
  // unique drops only equal neighbours, so the sort has to come first: b, a, b becomes a, b, b and
  // then a, b.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  for (const std::string_view path : paths) {
    // An empty answer means there is nothing to warn about for this path.
    std::string problem = quickfix_path_problem(path);
    if (!problem.empty()) {
      // Until here the paths are views into the graph; the warning gets a copy of its own.
      warnings.push_back(Warning{std::string(path), 0, std::move(problem), {}});
    }
  }
}

}  // namespace tabulon
