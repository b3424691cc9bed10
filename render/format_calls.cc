// The calls format: one CSV row per call kept, in the graph's order.
#include <cstdint>
#include <string>

#include "render/field_quote.h"
#include "render/format_renderers.h"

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
  out += "caller,callee,kind,resolved_from,file,line,column,copy_chain\n";
  for (const GraphCall* call : selection.calls) {
    append_csv(out, graph.programs[call->caller].name);
    out += ',';
    append_csv(out, graph.programs[call->callee].name);
    out += ',';
    out += call_kind_name(call->kind);
    out += ',';
    append_csv(out, graph.texts[call->resolved_from]);
    out += ',';
    append_csv(out, graph.texts[call->file]);
    out += ',' + std::to_string(call->line) + ',' +
           std::to_string(call->column) + ',';
    append_csv(out, chain_text(graph, call->copy_chain));
    out += '\n';
    if (!end_row(document)) return;
  }
}

}  // namespace tabulon
