// The tree format: the call hierarchy of each program that --callers or
// --callees names, indented as an editor's call-hierarchy view.
#include <cstdint>
#include <string>
#include <vector>

#include "render/call_hierarchy.h"
#include "render/format_renderers.h"
#include "render/text_escape.h"

namespace tabulon {
namespace {

void append_node_name(std::string& out, const GraphNode& node) {
  if (node.unknown && node.name.empty()) {
    out += '?';
  } else {
    append_escaped(out, node.name);
  }
}

// "  <- MAIN (call) src/main.cbl:52:12, 2 calls (cycle)"
void append_edge_line(std::string& out, const CallGraph& graph,
                      const GraphEdge& edge, HierarchyDirection direction,
                      std::size_t level, std::string_view mark) {
  out.append(2 * level, ' ');
  out += direction == HierarchyDirection::callers ? "<- " : "-> ";
  append_node_name(out, graph.nodes[far_end(edge, direction)]);
  out += " (";
  out += call_kind_name(edge.kind);
  // The node of a data name whose value is not known, or of a malformed
  // call, stands for no program: say so, as quickfix does.
  if (graph.nodes[edge.callee].unknown && edge.kind != CallKind::malformed) {
    out += ", not known";
  }
  out += ") ";
  const GraphSite& first = graph.sites[edge.first_site];
  append_escaped(out, graph.texts[graph.places[first.place].file]);
  out += ':' + std::to_string(first.line) + ':' + std::to_string(first.column);
  if (edge.count > 1) out += ", " + std::to_string(edge.count) + " calls";
  out += mark;
  out += '\n';
}

// One step of the walk: a node being followed and the next of its edges.
struct Frame {
  std::uint32_t node = 0;
  std::size_t next = 0;
};

}  // namespace

void render_tree(const Selection& selection, Document& document) {
  const CallGraph& graph = selection.graph;
  const OutputOptions& options = selection.options;
  std::string& out = document.out;
  const HierarchyDirection direction = options.callers.empty()
                                           ? HierarchyDirection::callees
                                           : HierarchyDirection::callers;
  const std::vector<bool> roots = nodes_named(
      graph, direction == HierarchyDirection::callers ? options.callers
                                                      : options.callees);
  const std::vector<GraphEdge> edges = hierarchy_edges(graph, options);
  const std::vector<std::vector<std::uint32_t>> by_node =
      edges_by_node(edges, graph.nodes.size(), direction);
  // A node is followed once in the whole document: reached again, on the
  // path that leads to it (a cycle) or elsewhere, it is marked instead, so
  // that the document grows with the edges, not with the paths. Under a
  // --depth, a node first followed deep in one branch may be reached
  // nearer the root in another, with more levels left below it: it is
  // followed again then, at most once per level, so that no edge within
  // the depth is left out.
  constexpr unsigned UNBOUNDED = ~0u;
  const auto levels_below = [&](std::size_t level) -> unsigned {
    if (options.depth == 0) return UNBOUNDED;
    return level < options.depth ? options.depth - static_cast<unsigned>(level)
                                 : 0;
  };
  // By node: the levels below it when it was last followed; 0: never.
  std::vector<unsigned> followed(graph.nodes.size(), 0);
  std::vector<bool> on_path(graph.nodes.size(), false);
  std::vector<Frame> path;  // the walk's own stack: no recursion depth
  for (std::uint32_t root = 0; root < graph.nodes.size(); ++root) {
    if (!roots[root]) continue;
    append_node_name(out, graph.nodes[root]);
    // A root that another root's hierarchy has drawn is not drawn again.
    const bool shown = followed[root] >= levels_below(0);
    out += shown && !by_node[root].empty() ? " (shown above)\n" : "\n";
    if (!end_row(document)) return;
    if (shown) continue;
    followed[root] = levels_below(0);
    on_path[root] = true;
    path.push_back(Frame{root, 0});
    while (!path.empty()) {
      Frame& frame = path.back();
      const std::vector<std::uint32_t>& out_edges = by_node[frame.node];
      if (frame.next == out_edges.size()) {
        on_path[frame.node] = false;
        path.pop_back();
        continue;
      }
      const GraphEdge& edge = edges[out_edges[frame.next++]];
      const std::uint32_t end = far_end(edge, direction);
      const std::size_t level = path.size();  // the edge's line's level
      const unsigned below = levels_below(level);
      std::string_view mark;
      if (on_path[end]) {
        mark = " (cycle)";
      } else if (below > 0 && followed[end] >= below && !by_node[end].empty()) {
        mark = " (shown above)";
      }
      append_edge_line(out, graph, edge, direction, level, mark);
      if (!end_row(document)) return;
      if (mark.empty() && below > followed[end]) {
        followed[end] = below;
        on_path[end] = true;
        path.push_back(Frame{end, 0});
      }
    }
  }
}

}  // namespace tabulon
