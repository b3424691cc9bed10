// The calls format: one CSV row per row kept, in the graph's order.
#include <cstdint>
#include <string>

#include "render/field_quote.h"
#include "render/format_renderers.h"
#include "render/resolved_text.h"

namespace tabulon {
namespace {

// FILE:LINE of each COPY, outermost first, joined by ">".
std::string chain_text(const CallGraph& graph, std::uint32_t chain) {
  std::string text;
  for (const ChainPlace& at : graph.chains[chain]) {
    if (!text.empty()) text += '>';
    text += graph.texts[at.file] + ":" + std::to_string(at.line);
  }
  return text;
}

}  // namespace

void render_calls(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  // The header goes in without end_row, so it is not counted as a row, and it is there even when
  // no row is kept.
  out +=
      "caller,callee,kind,known,resolved_from,reason,file,line,column,"
      "copy_chain\n";
  for_each_kept_row(selection, [&](const CallRow& row) {
    const GraphSite& site = *row.site;
    // Names, paths and free texts go through append_csv, as they may hold a comma or start like a
    // formula.
    append_csv(out, graph.nodes[site.caller].name);
    out += ',';
    append_csv(out, graph.nodes[row.callee].name);
    out += ',';
    out += call_kind_name(site.kind);
    out += ',';
    out += row_known_name(row);
    out += ',';
    append_csv(out, resolved_from_text(graph, row.from));
    out += ',';
    append_csv(out, reason_text(graph, row));
    out += ',';
    append_csv(out, graph.texts[graph.places[site.place].file]);
    out += ',' + std::to_string(site.line) + ',' + std::to_string(site.column) +
           ',';
    append_csv(out, chain_text(graph, graph.places[site.place].copy_chain));
    out += '\n';
    // Called only after the line end is in, so that a piece handed on never splits a row.
    return end_row(document);
  });
}

}  // namespace tabulon
