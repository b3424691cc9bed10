// The dot format: a Graphviz digraph of the nodes and their edges, with a
// legend of what it draws, every node and edge linked to its file.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/field_quote.h"
#include "render/format_renderers.h"

namespace tabulon {
namespace {

// How dot draws one sort of node, and what the legend calls it. A node's
// sort is its namespace, or one of the sorts that override it: a target
// not known, a name the runtime supplies, a name no file defines.
struct NodeLook {
  std::string_view legend;
  std::string_view attributes;  // each after ", "
};

enum class NodeSort : std::uint8_t {
  program,
  copybook,
  transaction,
  job_step,
  missing,
  system,
  unknown,
};

// One row per NodeSort, in its order, which is the legend's.
constexpr NodeLook NODE_LOOKS[] = {
    {"program", ""},
    {"copybook", ", shape=note"},
    {"transaction", ", shape=hexagon"},
    {"job step", ", shape=component"},
    {"not in the tree", ", style=dashed"},
    {"system", ", style=rounded, color=gray, fontcolor=gray"},
    {"target not known", ", shape=ellipse, color=red, fontcolor=red"},
};
static_assert(std::size(NODE_LOOKS) ==
                  static_cast<std::size_t>(NodeSort::unknown) + 1,
              "one look per sort of node");
constexpr std::size_t NODE_SORT_COUNT = std::size(NODE_LOOKS);

NodeSort node_sort(const GraphNode& node) {
  if (node.unknown) return NodeSort::unknown;
  if (node.system) return NodeSort::system;
  switch (node.kind) {
    case NodeKind::copybook:
      return NodeSort::copybook;
    case NodeKind::transaction:
      return NodeSort::transaction;
    case NodeKind::job_step:
      return NodeSort::job_step;
    case NodeKind::program:
    case NodeKind::none:
      break;
  }
  return node.definitions.empty() ? NodeSort::missing : NodeSort::program;
}

// The look of a node that no file defines keeps its namespace's shape.
std::string node_attributes(const GraphNode& node) {
  const NodeSort sort = node_sort(node);
  std::string attributes(NODE_LOOKS[static_cast<std::size_t>(sort)].attributes);
  if (node.definitions.empty() && node.kind != NodeKind::program &&
      (sort == NodeSort::copybook || sort == NodeSort::transaction ||
       sort == NodeSort::job_step)) {
    attributes += ", style=dashed";
  }
  return attributes;
}

// System names and copybooks are drawn only when --show asks for them:
// they would crowd out the programs of every picture. A picture of the
// unused copybooks is about them.
bool node_drawn(const GraphNode& node, const OutputOptions& options) {
  if (node.system && !options.show_system) return false;
  if (node.kind == NodeKind::copybook && !options.show_copybooks &&
      !options.unused_copybooks) {
    return false;
  }
  return true;
}

// ", URL=\"FILE\", tooltip=\"FILE:LINE\"", so that a click on the SVG
// opens the file; nothing for a place without a file.
void append_link(std::string& out, std::string_view file, std::uint32_t line) {
  if (file.empty()) return;
  out += ", URL=";
  append_quoted(out, file);
  out += ", tooltip=";
  std::string place(file);
  place += ':' + std::to_string(line);
  append_quoted(out, place);
}

// The folder of a path: all before its last slash, "." for none.
std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view(".")
                                         : path.substr(0, slash);
}

std::string_view edge_style(const CallGraph& graph, const GraphEdge& edge) {
  // An edge to a target that is not known is drawn as one, whatever
  // statement made it.
  return graph.nodes[edge.callee].unknown
             ? kind_row(CallKind::malformed).dot_style
             : kind_row(edge.kind).dot_style;
}

void append_node(std::string& out, const Selection& selection, std::size_t i,
                 std::string_view indent) {
  const GraphNode& node = selection.graph.nodes[i];
  out += indent;
  out += "n" + std::to_string(i) + " [label=";
  if (node.unknown && node.name.empty()) {
    out += "\"(malformed)\"";
  } else {
    append_quoted(out, node.name);
  }
  out += node_attributes(node);
  if (const FilePlace* at =
          node_place(selection, static_cast<std::uint32_t>(i))) {
    append_link(out, at->file, at->line);
  }
  out += "];\n";
}

// The legend: one sample node of each sort drawn, one sample edge of each
// kind drawn, in a cluster of its own.
void append_legend(std::string& out, const std::vector<bool>& sorts,
                   const std::vector<bool>& kinds, bool unknown_edges) {
  if (std::none_of(sorts.begin(), sorts.end(), [](bool b) { return b; })) {
    return;
  }
  out += "  subgraph cluster_legend {\n";
  out += "    label=\"legend\";\n";
  out += "    color=gray;\n";
  for (std::size_t s = 0; s < NODE_SORT_COUNT; ++s) {
    if (!sorts[s]) continue;
    out += "    legend_node" + std::to_string(s) + " [label=";
    append_quoted(out, NODE_LOOKS[s].legend);
    out += NODE_LOOKS[s].attributes;
    out += "];\n";
  }
  const auto sample_edge = [&](std::string_view name, std::string_view style,
                               std::size_t k) {
    const std::string from = "legend_from" + std::to_string(k);
    const std::string to = "legend_to" + std::to_string(k);
    out += "    " + from + " [label=\"\", shape=point];\n";
    out += "    " + to + " [label=\"\", shape=point];\n";
    out += "    " + from + " -> " + to + " [label=";
    append_quoted(out, name);
    out += style;
    out += "];\n";
  };
  for (std::size_t k = 0; k < KIND_ROWS.size(); ++k) {
    if (kinds[k]) sample_edge(KIND_ROWS[k].name, KIND_ROWS[k].dot_style, k);
  }
  if (unknown_edges) {
    sample_edge("to a target not known",
                kind_row(CallKind::malformed).dot_style, KIND_ROWS.size());
  }
  out += "  }\n";
}

}  // namespace

void render_dot(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  const OutputOptions& options = selection.options;
  std::string& out = document.out;
  std::vector<bool> drawn(graph.nodes.size(), false);
  std::vector<bool> sorts(NODE_SORT_COUNT, false);
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    drawn[i] = selection.shown[i] && node_drawn(graph.nodes[i], options);
    if (drawn[i])
      sorts[static_cast<std::size_t>(node_sort(graph.nodes[i]))] = true;
  }
  out += "digraph \"calls\" {\n";
  out += "  rankdir=LR;\n";
  out += "  node [shape=box];\n";
  if (options.cluster) {
    // Nodes defined in the tree go into a cluster per folder of their
    // first definition, folders in byte order; the rest stand outside.
    std::vector<std::pair<std::string_view, std::size_t>> placed;
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      if (!drawn[i]) continue;
      const FilePlace* at =
          node_place(selection, static_cast<std::uint32_t>(i));
      if (at == nullptr) {
        append_node(out, selection, i, "  ");
        if (!end_row(document)) return;
      } else {
        placed.emplace_back(folder_of(at->file), i);
      }
    }
    std::stable_sort(
        placed.begin(), placed.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t cluster = 0;
    for (std::size_t p = 0; p < placed.size(); ++cluster) {
      out += "  subgraph cluster_" + std::to_string(cluster) + " {\n";
      out += "    label=";
      append_quoted(out, placed[p].first);
      out += ";\n";
      const std::string_view folder = placed[p].first;
      for (; p < placed.size() && placed[p].first == folder; ++p) {
        append_node(out, selection, placed[p].second, "    ");
        if (!end_row(document)) return;
      }
      out += "  }\n";
    }
  } else {
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      if (!drawn[i]) continue;
      append_node(out, selection, i, "  ");
      if (!end_row(document)) return;
    }
  }
  std::vector<bool> kinds(KIND_ROWS.size(), false);
  bool unknown_edges = false;
  for (const GraphEdge& edge : kept_edges(selection)) {
    if (!drawn[edge.caller] || !drawn[edge.callee]) continue;
    if (graph.nodes[edge.callee].unknown) {
      unknown_edges = true;
    } else {
      kinds[static_cast<std::size_t>(edge.kind)] = true;
    }
    out += "  n" + std::to_string(edge.caller) + " -> n" +
           std::to_string(edge.callee) + " [label=\"" +
           std::to_string(edge.count) + "\"";
    out += edge_style(graph, edge);
    const GraphSite& first = graph.sites[edge.first_site];
    append_link(out, graph.texts[graph.places[first.place].file], first.line);
    out += "];\n";
    if (!end_row(document)) return;
  }
  append_legend(out, sorts, kinds, unknown_edges);
  out += "}\n";
}

}  // namespace tabulon
