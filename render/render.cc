#include "render/render.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "render/text_escape.h"

namespace tabulon {
namespace {

// The document as it is rendered: rows are appended to `out`, and when a
// writer is given, handed to it whenever about a chunk has gathered, so
// that a document of any size needs only one chunk of memory. After a
// failed write the rest is rendered and dropped.
constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;

struct Chunks {
  std::string& out;
  const DocumentWrite* write = nullptr;  // nullptr: keep it all in `out`
  bool written = true;                   // every write so far succeeded

  void row() {
    if (write != nullptr && out.size() >= CHUNK_SIZE) flush();
  }

  void flush() {
    if (write == nullptr) return;
    if (written && !out.empty()) written = (*write)(out);
    out.clear();
  }
};

// ---------------------------------------------------------------- quoting

// A CSV field (RFC 4180): quoted only when it holds a comma or a quote,
// which escape_text keeps as they are; it has already turned every line
// end into \xHH.
void append_csv(std::string& out, std::string_view raw) {
  if (std::none_of(raw.begin(), raw.end(),
                   [](char c) { return c == ',' || c == '"'; })) {
    append_escaped(out, raw);
    return;
  }
  out += '"';
  for (const char c : escape_text(raw)) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// True when escape_text and the string escapes of JSON and dot leave
// `raw` as it is: printable ASCII without quote or backslash.
bool is_plain(std::string_view raw) {
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

// A JSON or dot string with its quotes: both escape a quote and a
// backslash with a backslash, and after escape_text nothing else needs
// it (no control bytes, only valid UTF-8).
void append_quoted(std::string& out, std::string_view raw) {
  out += '"';
  if (is_plain(raw)) {
    out += raw;
  } else {
    for (const char c : escape_text(raw)) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  out += '"';
}

std::string chain_text(const CallGraph& graph, std::uint32_t chain) {
  std::string text;
  for (const ChainPlace& at : graph.chains[chain]) {
    if (!text.empty()) text += '>';
    text += graph.texts[at.file] + ":" + std::to_string(at.line);
  }
  return text;
}

// ---------------------------------------------------------------- filters

// The keys of a node's names: its own and its ENTRY names.
std::vector<std::string> node_keys(const ProgramNode& node) {
  std::vector<std::string> keys{program_key(node.name)};
  for (const std::string& entry : node.entry_names) {
    keys.push_back(program_key(entry));
  }
  return keys;
}

// Whether each node answers to one of `names` (all nodes when there are
// none), worked out once per node rather than once per call.
std::vector<bool> nodes_named(const CallGraph& graph,
                              const std::vector<std::string>& names) {
  std::vector<bool> named(graph.programs.size(), names.empty());
  if (names.empty()) return named;
  std::vector<std::string> wanted;
  for (const std::string& name : names) wanted.push_back(program_key(name));
  for (std::size_t i = 0; i < graph.programs.size(); ++i) {
    for (const std::string& key : node_keys(graph.programs[i])) {
      if (std::find(wanted.begin(), wanted.end(), key) != wanted.end()) {
        named[i] = true;
      }
    }
  }
  return named;
}

bool is_missing(const ProgramNode& node) {
  return node.definitions.empty() && !node.unresolved;
}

bool filtering(const OutputOptions& options) {
  return !options.callers.empty() || !options.callees.empty() ||
         options.unresolved_only || options.missing;
}

// The calls the filters keep, in the graph's order.
std::vector<const GraphCall*> kept_calls(const CallGraph& graph,
                                         const OutputOptions& options) {
  const std::vector<bool> callee_named = nodes_named(graph, options.callers);
  const std::vector<bool> caller_named = nodes_named(graph, options.callees);
  std::vector<const GraphCall*> kept;
  for (const GraphCall& call : graph.calls) {
    const ProgramNode& callee = graph.programs[call.callee];
    if (!callee_named[call.callee] || !caller_named[call.caller]) continue;
    if (options.unresolved_only && !call.unknown) continue;
    if (options.missing && !is_missing(callee)) continue;
    kept.push_back(&call);
  }
  return kept;
}

// The nodes a dot or json document shows, by index: every program of the
// tree and every end of a call when nothing is filtered, else the ends of
// the calls kept.
std::vector<bool> shown_nodes(const CallGraph& graph,
                              const OutputOptions& options,
                              const std::vector<const GraphCall*>& calls) {
  std::vector<bool> shown(graph.programs.size(), false);
  if (options.uncalled) {
    for (std::size_t i = 0; i < graph.programs.size(); ++i) {
      const ProgramNode& node = graph.programs[i];
      shown[i] = !node.definitions.empty() && !node.called_by_other;
    }
    return shown;
  }
  if (!filtering(options)) {
    for (std::size_t i = 0; i < graph.programs.size(); ++i) {
      shown[i] = !graph.programs[i].definitions.empty();
    }
  }
  for (const GraphCall* call : calls) {
    shown[call->caller] = true;
    shown[call->callee] = true;
  }
  return shown;
}

// One row of `edges` (and one edge of dot): the calls of one caller to one
// callee of one kind.
struct Edge {
  std::uint32_t caller = 0;
  std::uint32_t callee = 0;
  std::uint32_t count = 0;
  CallKind kind = CallKind::call;
  const GraphCall* first = nullptr;
};

// The place of a kind in the order of the kinds' names, by which edges
// of one caller and callee are sorted: call, dynamic, link, malformed,
// unresolved, xctl.
int kind_name_rank(CallKind kind) {
  switch (kind) {
    case CallKind::call:
      return 0;
    case CallKind::dynamic:
      return 1;
    case CallKind::link:
      return 2;
    case CallKind::malformed:
      return 3;
    case CallKind::unresolved:
      return 4;
    case CallKind::xctl:
      return 5;
  }
  return 6;
}

// Calls `visit` with each edge of `calls` in turn. Sorted by the nodes'
// indices, which follow their names, then by the kind's name, as a reader
// sorting the CSV would; within an edge by the calls' place in the graph's
// order (their addresses, as the calls stand in one array), so that the
// first is first. Only a copy of the pointers is sorted and no list of
// edges is made: a tree's edges cost the memory of their calls' pointers.
template <typename Visit>
void for_each_edge(const std::vector<const GraphCall*>& calls, Visit visit) {
  std::vector<const GraphCall*> sorted = calls;
  const auto rank = [](const GraphCall* c) {
    return std::make_tuple(c->caller, c->callee, kind_name_rank(c->kind));
  };
  std::sort(sorted.begin(), sorted.end(),
            [&](const GraphCall* a, const GraphCall* b) {
              const auto ra = rank(a);
              const auto rb = rank(b);
              return ra != rb ? ra < rb : std::less<const GraphCall*>()(a, b);
            });
  for (std::size_t first = 0; first < sorted.size();) {
    std::size_t end = first + 1;
    while (end < sorted.size() && rank(sorted[end]) == rank(sorted[first])) {
      ++end;
    }
    const GraphCall* call = sorted[first];
    visit(Edge{call->caller, call->callee,
               static_cast<std::uint32_t>(end - first), call->kind, call});
    first = end;
  }
}

// ---------------------------------------------------------------- formats

void render_calls(const CallGraph& graph,
                  const std::vector<const GraphCall*>& calls, Chunks& chunks) {
  std::string& out = chunks.out;
  out += "caller,callee,kind,resolved_from,file,line,column,copy_chain\n";
  for (const GraphCall* call : calls) {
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
    chunks.row();
  }
}

void render_edges(const CallGraph& graph,
                  const std::vector<const GraphCall*>& calls, Chunks& chunks) {
  std::string& out = chunks.out;
  out += "caller,callee,kind,count,first_file,first_line\n";
  for_each_edge(calls, [&](const Edge& edge) {
    append_csv(out, graph.programs[edge.caller].name);
    out += ',';
    append_csv(out, graph.programs[edge.callee].name);
    out += ',';
    out += call_kind_name(edge.kind);
    out += ',' + std::to_string(edge.count) + ',';
    append_csv(out, graph.texts[edge.first->file]);
    out += ',' + std::to_string(edge.first->line) + '\n';
    chunks.row();
  });
}

std::string matrix_heading(const ProgramNode& node) {
  if (node.unresolved) {
    return node.name.empty() ? "(malformed)" : node.name + " (unresolved)";
  }
  return is_missing(node) ? node.name + " (missing)" : node.name;
}

void render_matrix(const CallGraph& graph,
                   const std::vector<const GraphCall*>& calls, Chunks& chunks) {
  std::string& out = chunks.out;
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
    chunks.row();
  }
}

void render_quickfix(const CallGraph& graph,
                     const std::vector<const GraphCall*>& calls,
                     Chunks& chunks) {
  std::string& out = chunks.out;
  for (const GraphCall* call : calls) {
    const ProgramNode& callee = graph.programs[call->callee];
    append_escaped(out, graph.texts[call->file]);
    out += ':' + std::to_string(call->line) + ':' +
           std::to_string(call->column) + ": ";
    append_escaped(out, graph.programs[call->caller].name);
    out += " -> ";
    if (callee.unresolved && callee.name.empty()) {
      out += '?';
    } else {
      append_escaped(out, callee.name);
    }
    out += " (";
    out += call_kind_name(call->kind);
    out += ")\n";
    chunks.row();
  }
}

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

void render_dot(const CallGraph& graph, const std::vector<bool>& shown,
                const std::vector<const GraphCall*>& calls, Chunks& chunks) {
  std::string& out = chunks.out;
  out += "digraph \"calls\" {\n";
  out += "  rankdir=LR;\n";
  out += "  node [shape=box];\n";
  for (std::size_t i = 0; i < graph.programs.size(); ++i) {
    if (!shown[i]) continue;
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
    chunks.row();
  }
  for_each_edge(calls, [&](const Edge& edge) {
    out += "  n" + std::to_string(edge.caller) + " -> n" +
           std::to_string(edge.callee) + " [label=\"" +
           std::to_string(edge.count) + "\"";
    out += edge_attributes(edge.kind);
    out += "];\n";
    chunks.row();
  });
  out += "}\n";
}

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

void render_json(const CallGraph& graph, const std::vector<bool>& shown,
                 const std::vector<const GraphCall*>& calls, Chunks& chunks) {
  std::string& out = chunks.out;
  out += "{\n  \"programs\": [";
  bool first = true;
  for (std::size_t i = 0; i < graph.programs.size(); ++i) {
    const ProgramNode& node = graph.programs[i];
    if (!shown[i] || node.unresolved) continue;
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
    chunks.row();
  }
  out += first ? "],\n" : "\n  ],\n";
  out += "  \"calls\": [";
  first = true;
  for (const GraphCall* call : calls) {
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
    chunks.row();
  }
  out += first ? "]\n}\n" : "\n  ]\n}\n";
}

// The --uncalled list in the CSV formats (name order) and quickfix (file
// and line order, as an editor's list of places is).
void render_uncalled_list(const CallGraph& graph,
                          const std::vector<bool>& shown, bool quickfix,
                          Chunks& chunks) {
  std::string& out = chunks.out;
  std::vector<std::pair<const FilePlace*, const std::string*>> places;
  for (std::size_t i = 0; i < graph.programs.size(); ++i) {
    if (!shown[i]) continue;
    for (const FilePlace& at : graph.programs[i].definitions) {
      places.emplace_back(&at, &graph.programs[i].name);
    }
  }
  if (quickfix) {
    std::stable_sort(places.begin(), places.end(),
                     [](const auto& a, const auto& b) {
                       return std::tie(a.first->file, a.first->line) <
                              std::tie(b.first->file, b.first->line);
                     });
    for (const auto& [at, name] : places) {
      out += escape_text(at->file) + ':' + std::to_string(at->line) + ": " +
             escape_text(*name) + " (uncalled)\n";
      chunks.row();
    }
    return;
  }
  out += "program,file,line\n";
  for (const auto& [at, name] : places) {
    append_csv(out, *name);
    out += ',';
    append_csv(out, at->file);
    out += ',' + std::to_string(at->line) + '\n';
    chunks.row();
  }
}

void render_document(const CallGraph& graph, const OutputOptions& options,
                     Chunks& chunks) {
  std::vector<const GraphCall*> calls;
  if (!options.uncalled) calls = kept_calls(graph, options);
  const std::vector<bool> shown = shown_nodes(graph, options, calls);
  switch (options.format) {
    case OutputFormat::calls:
    case OutputFormat::edges:
    case OutputFormat::matrix:
    case OutputFormat::quickfix:
      if (options.uncalled) {
        render_uncalled_list(graph, shown,
                             options.format == OutputFormat::quickfix, chunks);
      } else if (options.format == OutputFormat::calls) {
        render_calls(graph, calls, chunks);
      } else if (options.format == OutputFormat::edges) {
        render_edges(graph, calls, chunks);
      } else if (options.format == OutputFormat::matrix) {
        render_matrix(graph, calls, chunks);
      } else {
        render_quickfix(graph, calls, chunks);
      }
      return;
    case OutputFormat::dot:
      render_dot(graph, shown, calls, chunks);
      return;
    case OutputFormat::json:
      render_json(graph, shown, calls, chunks);
      return;
  }
}

}  // namespace

void render_output(const CallGraph& graph, const OutputOptions& options,
                   std::string& out) {
  Chunks chunks{out, nullptr};
  render_document(graph, options, chunks);
}

bool render_output(const CallGraph& graph, const OutputOptions& options,
                   const DocumentWrite& write) {
  std::string buffer;
  Chunks chunks{buffer, &write};
  render_document(graph, options, chunks);
  chunks.flush();
  return chunks.written;
}

}  // namespace tabulon
