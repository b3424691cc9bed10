// The json format: one object, a line per program and per call.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/field_quote.h"
#include "render/format_renderers.h"

namespace tabulon {
namespace {

void append_json_place(std::string& out, std::string_view file,
                       std::uint32_t line) {
  out += "{\"file\": ";
  append_quoted(out, file);
  out += ", \"line\": " + std::to_string(line) + "}";
}

void append_json_places(std::string& out,
                        const std::vector<FilePlace>& places) {
  out += '[';
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) out += ", ";
    append_json_place(out, places[i].file, places[i].line);
  }
  out += ']';
}

}  // namespace

void render_json(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  out += "{\n  \"programs\": [";
  bool first = true;
  for (std::size_t i = 0; i < graph.programs.size(); ++i) {
    const ProgramNode& node = graph.programs[i];
    if (!selection.shown[i] || node.unresolved) continue;
    out += first ? "\n" : ",\n";
    first = false;
    out += "    {\"name\": ";
    append_quoted(out, node.name);
    out += ", \"definitions\": ";
    append_json_places(out, node.definitions);
    out += ", \"entries\": [";
    for (std::size_t e = 0; e < node.entry_names.size(); ++e) {
      if (e > 0) out += ", ";
      append_quoted(out, node.entry_names[e]);
    }
    out += "], \"missing\": ";
    out += is_missing(node) ? "true" : "false";
    out += ", \"called\": ";
    out += node.called ? "true" : "false";
    out += '}';
    if (!end_row(document)) return;
  }
  out += first ? "],\n" : "\n  ],\n";
  out += "  \"calls\": [";
  first = true;
  for (const GraphCall* call : selection.calls) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "    {\"caller\": ";
    append_quoted(out, graph.programs[call->caller].name);
    out += ", \"callee\": ";
    append_quoted(out, graph.programs[call->callee].name);
    out += ", \"kind\": \"";
    out += call_kind_name(call->kind);
    out += "\", \"target\": ";
    append_quoted(out, graph.texts[call->target]);
    out += ", \"data_name\": ";
    append_quoted(out, graph.texts[call->data_name]);
    out += ", \"resolved_from\": ";
    append_quoted(out, graph.texts[call->resolved_from]);
    out += ", \"file\": ";
    append_quoted(out, graph.texts[call->file]);
    out += ", \"line\": " + std::to_string(call->line) +
           ", \"column\": " + std::to_string(call->column) +
           ", \"copy_chain\": [";
    const std::vector<ChainPlace>& chain = graph.chains[call->copy_chain];
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (i > 0) out += ", ";
      append_json_place(out, graph.texts[chain[i].file], chain[i].line);
    }
    out += ']';
    out += '}';
    if (!end_row(document)) return;
  }
  out += first ? "]\n}\n" : "\n  ]\n}\n";
}

}  // namespace tabulon
