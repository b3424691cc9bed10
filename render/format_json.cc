// The json format: one object, a line per program and per call.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/field_quote.h"
#include "render/format_renderers.h"
#include "render/resolved_text.h"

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

// A node's definitions; one that came through COPY carries its chain:
// {"file": ..., "line": N, "copy_chain": [{"file": ..., "line": N}]}.
void append_json_definitions(std::string& out, const GraphNode& node) {
  out += '[';
  for (std::size_t i = 0; i < node.definitions.size(); ++i) {
    if (i > 0) out += ", ";
    const FilePlace& at = node.definitions[i];
    if (i >= node.definition_chains.size() ||
        node.definition_chains[i].empty()) {
      append_json_place(out, at.file, at.line);
      continue;
    }
    out += "{\"file\": ";
    append_quoted(out, at.file);
    out += ", \"line\": " + std::to_string(at.line) + ", \"copy_chain\": ";
    append_json_places(out, node.definition_chains[i]);
    out += '}';
  }
  out += ']';
}

// [{"how": "move", "name": "", "file": "src/main.cbl", "line": 40}, ...]
void append_json_steps(std::string& out, const CallGraph& graph,
                       std::uint32_t from) {
  out += '[';
  bool first = true;
  for (const GraphStep& step : graph.step_lists[from]) {
    if (!first) out += ", ";
    first = false;
    out += "{\"how\": \"";
    out += step_how_name(step.how);
    out += "\", \"name\": ";
    append_quoted(out, graph.texts[step.name]);
    out += ", \"file\": ";
    append_quoted(out, graph.texts[step.file]);
    out += ", \"line\": " + std::to_string(step.line) + "}";
  }
  out += ']';
}

// {"text": ..., "file": ..., "line": N} for the row of an open or unknown
// site's unknown part, null for every other row.
void append_json_reason(std::string& out, const CallGraph& graph,
                        const CallRow& row) {
  const GraphSiteDetail& detail = site_detail(graph, *row.site);
  if (!row.unknown_part || detail.reason == 0) {
    out += "null";
    return;
  }
  out += "{\"text\": ";
  append_quoted(out, graph.texts[detail.reason]);
  out += ", \"file\": ";
  append_quoted(out, graph.texts[detail.reason_file]);
  out += ", \"line\": " + std::to_string(detail.reason_line) + "}";
}

// One object of "programs": node `i` of the selection's graph.
void append_json_program(std::string& out, const Selection& selection,
                         std::size_t i) {
  const CallGraph& graph = selection.graph;
  const GraphNode& node = graph.nodes[i];
  out += "    {\"name\": ";
  append_quoted(out, node.name);
  // A copybook, a transaction and a job step may share a program's
  // name: the namespace tells them apart.
  out += ", \"namespace\": \"";
  out += node_kind_name(node.kind);
  // Written only for a unit of FUNCTION-ID, so that every other node's
  // object keeps the same fields.
  out += node.function ? "\", \"function\": true" : "\"";
  out += ", \"definitions\": ";
  append_json_definitions(out, node);
  out += ", \"entries\": [";
  for (std::size_t e = 0; e < node.entries.size(); ++e) {
    if (e > 0) out += ", ";
    out += "{\"name\": ";
    append_quoted(out, node.entries[e].name);
    out += ", \"file\": ";
    append_quoted(out, node.entries[e].at.file);
    out += ", \"line\": " + std::to_string(node.entries[e].at.line) + "}";
  }
  out += "], \"missing\": ";
  out += is_missing(node) ? "true" : "false";
  out += ", \"system\": ";
  out += node.system ? "true" : "false";
  out += ", \"started_by\": [";
  for (std::size_t s = 0; s < node.started_by.size(); ++s) {
    const GraphNode& starter = graph.nodes[node.started_by[s]];
    if (s > 0) out += ", ";
    out += "{\"kind\": \"";
    out += node_kind_name(starter.kind);
    out += "\", \"name\": ";
    append_quoted(out, starter.name);
    out += '}';
  }
  out += ']';
  // As --uncalled reads it: a program called only by itself is not.
  out += ", \"called\": ";
  out += node.called_by_other ? "true" : "false";
  if (selection.options.unused_copybooks) {
    // Which of its files no COPY read: its name may be used by another.
    out += ", \"unused\": [";
    const auto files = std::lower_bound(
        graph.unused_copybooks.begin(), graph.unused_copybooks.end(),
        UnusedCopybook{static_cast<std::uint32_t>(i), 0});
    for (auto it = files;
         it != graph.unused_copybooks.end() && it->node == i; ++it) {
      if (it != files) out += ", ";
      const FilePlace& at = node.definitions[it->definition];
      append_json_place(out, at.file, at.line);
    }
    out += ']';
  }
  out += '}';
}

// One object of "calls": a row of the selection.
void append_json_call(std::string& out, const CallGraph& graph,
                      const CallRow& row) {
  const GraphSite& site = *row.site;
  out += "    {\"caller\": ";
  append_quoted(out, graph.nodes[site.caller].name);
  out += ", \"callee\": ";
  append_quoted(out, graph.nodes[row.callee].name);
  out += ", \"kind\": \"";
  out += call_kind_name(site.kind);
  out += "\", \"known\": \"";
  out += row_known_name(row);
  out += "\", \"target\": ";
  append_quoted(out, graph.texts[row.target]);
  out += ", \"data_name\": ";
  append_quoted(out, graph.texts[site_detail(graph, site).data_name]);
  out += ", \"resolved_from\": ";
  append_json_steps(out, graph, row.from);
  out += ", \"reason\": ";
  append_json_reason(out, graph, row);
  out += ", \"file\": ";
  append_quoted(out, graph.texts[graph.places[site.place].file]);
  out += ", \"line\": " + std::to_string(site.line) +
         ", \"column\": " + std::to_string(site.column) +
         ", \"copy_chain\": [";
  const std::vector<ChainPlace>& chain =
      graph.chains[graph.places[site.place].copy_chain];
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i > 0) out += ", ";
    append_json_place(out, graph.texts[chain[i].file], chain[i].line);
  }
  out += ']';
  out += '}';
}

// One object of "unknown_sites": a site that could reach the programs.
void append_json_unknown_site(std::string& out, const CallGraph& graph,
                              const GraphSite& site) {
  out += "    {\"caller\": ";
  append_quoted(out, graph.nodes[site.caller].name);
  out += ", \"kind\": \"";
  out += call_kind_name(site.kind);
  out += "\", \"known\": \"";
  out += target_known_name(site.known);
  const GraphSiteDetail& detail = site_detail(graph, site);
  out += "\", \"data_name\": ";
  append_quoted(out, graph.texts[detail.data_name]);
  out += ", \"reason\": ";
  append_quoted(out, graph.texts[detail.reason]);
  out += ", \"file\": ";
  append_quoted(out, graph.texts[graph.places[site.place].file]);
  out += ", \"line\": " + std::to_string(site.line) +
         ", \"column\": " + std::to_string(site.column) + '}';
}

}  // namespace

void render_json(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  std::string& out = document.out;
  out += "{\n  \"programs\": [";
  bool first = true;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    if (!selection.shown[i] || graph.nodes[i].unknown) continue;
    out += first ? "\n" : ",\n";
    first = false;
    append_json_program(out, selection, i);
    if (!end_row(document)) return;
  }
  out += first ? "],\n" : "\n  ],\n";
  out += "  \"calls\": [";
  first = true;
  const bool written = for_each_kept_row(selection, [&](const CallRow& row) {
    out += first ? "\n" : ",\n";
    first = false;
    append_json_call(out, graph, row);
    return end_row(document);
  });
  if (!written) return;
  out += first ? "]" : "\n  ]";
  // For --callers and --uncalled: the sites whose target is not known that
  // could reach the programs asked about or listed.
  if (!selection.options.callers.empty() || selection.options.uncalled) {
    out += ",\n  \"unknown_sites\": [";
    first = true;
    for (const std::uint32_t index : sites_could_reach(selection)) {
      out += first ? "\n" : ",\n";
      first = false;
      append_json_unknown_site(out, graph, graph.sites[index]);
      if (!end_row(document)) return;
    }
    out += first ? "]" : "\n  ]";
  }
  out += "\n}\n";
}

}  // namespace tabulon
