/*
 * Builds one small call graph from hand-made file results, renders it to Graphviz text twice and
 * compares the complete output as exact strings. The graph is rendered first with little more than
 * the format set, then with system names, copybooks and folder clusters switched on. Text that
 * both pictures share is held once and joined with what differs, so a change to node numbers, edge
 * styles or legend numbering has to be made in the shared pieces as well as in the two
 * expectations.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "callgraph/graph_test_records.h"
#include "model/system_names.h"
#include "render/render.h"

namespace tabulon {
namespace {

using testing::call;
using testing::file;
using testing::unit;

// Starts from an empty string on each call, so two renders of one graph can be compared without
// the first leaking into the second.
std::string render(const CallGraph& graph, const OutputOptions& options) {
  std::string out;
  render_output(graph, options, out);
  return out;
}

// Sets the format and leaves the other options at their defaults, which for dot means no system
// names, no copybooks and no clusters.
OutputOptions format(std::string_view f) {
  OutputOptions options;
  options.format = f;
  return options;
}

// Every sort of node dot draws apart, each linked to its file; --show
// brings in what is left out by default, --cluster groups by folder, and
// the legend names only what the picture holds.
TEST(RenderDot, DrawsEachSortApartWithLinksAndALegend) {
  std::vector<FileResult> results{
      file("src/main.cbl", {unit("MAIN", "src/main.cbl", 1)},
           {call("MAIN", "CUSTREC", CallKind::copy, "src/main.cbl", 3, 8),
            call("MAIN", "PAY", CallKind::call, "src/main.cbl", 10),
            call("MAIN", "CEE3ABD", CallKind::call, "src/main.cbl", 11),
            call("MAIN", "GONE", CallKind::link, "src/main.cbl", 12, 8),
            call("MAIN", "MENU", CallKind::transid, "src/main.cbl", 13, 8)}),
      file("lib/pay.cbl", {unit("PAY", "lib/pay.cbl", 2)}, {}),
      file(
          "jcl/night.jcl", {},
          {call("NIGHT:STEP1", "MAIN", CallKind::exec, "jcl/night.jcl", 4, 3)}),
  };
  // The results are moved into the graph and must not be read afterwards; both renders share the
  // one graph, so node numbers stay the same between them.
  const CallGraph graph =
      build_call_graph(std::move(results), builtin_system_names());
  const std::string_view head =
      "digraph \"calls\" {\n"
      "  rankdir=LR;\n"
      "  node [shape=box];\n";
  // The numbers after n are positions in the graph, not in the picture: n0 and n4 are hidden in
  // the first render, yet the rest are not renumbered. A plain call has no style of its own, so
  // its link follows the label directly.
  const std::string_view edges =
      "  n2 -> n1 [label=\"1\", style=bold, color=blue, URL=\"src/main.cbl\", "
      "tooltip=\"src/main.cbl:12\"];\n"
      "  n2 -> n3 [label=\"1\", URL=\"src/main.cbl\", "
      "tooltip=\"src/main.cbl:10\"];\n";
  // Held apart from the edges above because edges come in caller and callee order: once copybooks
  // are shown, the copy edge n2 -> n4 falls between n2 -> n3 and n2 -> n5.
  const std::string_view later_edges =
      "  n2 -> n5 [label=\"1\", style=bold, color=orange, "
      "URL=\"src/main.cbl\", tooltip=\"src/main.cbl:13\"];\n"
      "  n6 -> n2 [label=\"1\", color=brown, URL=\"jcl/night.jcl\", "
      "tooltip=\"jcl/night.jcl:4\"];\n";
  // The number in a legend edge's names is the row of its kind in the kind table, so reordering
  // that table changes this text.
  const std::string_view legend_edges =
      "    legend_from0 [label=\"\", shape=point];\n"
      "    legend_to0 [label=\"\", shape=point];\n"
      "    legend_from0 -> legend_to0 [label=\"call\"];\n"
      "    legend_from1 [label=\"\", shape=point];\n"
      "    legend_to1 [label=\"\", shape=point];\n"
      "    legend_from1 -> legend_to1 [label=\"link\", style=bold, "
      "color=blue];\n";
  // The numbers jump from 1 to 5 because kinds without a drawn edge are skipped and leave their
  // numbers unused.
  const std::string_view later_legend_edges =
      "    legend_from5 [label=\"\", shape=point];\n"
      "    legend_to5 [label=\"\", shape=point];\n"
      "    legend_from5 -> legend_to5 [label=\"transid\", style=bold, "
      "color=orange];\n"
      "    legend_from6 [label=\"\", shape=point];\n"
      "    legend_to6 [label=\"\", shape=point];\n"
      "    legend_from6 -> legend_to6 [label=\"exec\", color=brown];\n";
  // Closes the legend cluster, then the digraph; the legend is the last thing written.
  const std::string_view end = "  }\n}\n";
  OutputOptions options = format("dot");
  // With CEE3ABD and CUSTREC hidden, their edges go too, since an edge needs both ends drawn, and
  // the legend has no copybook, system or copy entry. MENU is dashed for want of a definition but
  // still counts as a transaction, so "not in the tree" is there for GONE alone.
  EXPECT_EQ(std::string(head) +
                "  n1 [label=\"GONE\", style=dashed];\n"
                "  n2 [label=\"MAIN\", URL=\"src/main.cbl\", "
                "tooltip=\"src/main.cbl:1\"];\n"
                "  n3 [label=\"PAY\", URL=\"lib/pay.cbl\", "
                "tooltip=\"lib/pay.cbl:2\"];\n"
                "  n5 [label=\"MENU\", shape=hexagon, style=dashed];\n"
                "  n6 [label=\"NIGHT:STEP1\", shape=component, "
                "URL=\"jcl/night.jcl\", tooltip=\"jcl/night.jcl:4\"];\n" +
                std::string(edges) + std::string(later_edges) +
                "  subgraph cluster_legend {\n"
                "    label=\"legend\";\n"
                "    color=gray;\n"
                "    legend_node0 [label=\"program\"];\n"
                "    legend_node2 [label=\"transaction\", shape=hexagon];\n"
                "    legend_node3 [label=\"job step\", shape=component];\n"
                "    legend_node4 [label=\"not in the tree\", "
                "style=dashed];\n" +
                std::string(legend_edges) + std::string(later_legend_edges) +
                std::string(end),
            render(graph, options));

  // The same options are reused, so the format stays dot and only the filters and the grouping
  // change.
  options.show_system = true;
  options.show_copybooks = true;
  options.cluster = true;
  // Nodes without a place come first, outside the clusters, in graph order; the clusters follow in
  // byte order of folder, jcl, lib, src, which puts n6 before n3 and n2.
  EXPECT_EQ(
      std::string(head) +
          "  n0 [label=\"CEE3ABD\", style=rounded, color=gray, "
          "fontcolor=gray];\n"
          "  n1 [label=\"GONE\", style=dashed];\n"
          "  n4 [label=\"CUSTREC\", shape=note, style=dashed];\n"
          "  n5 [label=\"MENU\", shape=hexagon, style=dashed];\n"
          "  subgraph cluster_0 {\n"
          "    label=\"jcl\";\n"
          "    n6 [label=\"NIGHT:STEP1\", shape=component, "
          "URL=\"jcl/night.jcl\", tooltip=\"jcl/night.jcl:4\"];\n"
          "  }\n"
          "  subgraph cluster_1 {\n"
          "    label=\"lib\";\n"
          "    n3 [label=\"PAY\", URL=\"lib/pay.cbl\", "
          "tooltip=\"lib/pay.cbl:2\"];\n"
          "  }\n"
          "  subgraph cluster_2 {\n"
          "    label=\"src\";\n"
          "    n2 [label=\"MAIN\", URL=\"src/main.cbl\", "
          "tooltip=\"src/main.cbl:1\"];\n"
          "  }\n"
          "  n2 -> n0 [label=\"1\", URL=\"src/main.cbl\", "
          "tooltip=\"src/main.cbl:11\"];\n" +
          std::string(edges) +
          "  n2 -> n4 [label=\"1\", style=dashed, color=gray, "
          "URL=\"src/main.cbl\", tooltip=\"src/main.cbl:3\"];\n" +
          std::string(later_edges) +
          "  subgraph cluster_legend {\n"
          "    label=\"legend\";\n"
          "    color=gray;\n"
          "    legend_node0 [label=\"program\"];\n"
          "    legend_node1 [label=\"copybook\", shape=note];\n"
          "    legend_node2 [label=\"transaction\", shape=hexagon];\n"
          "    legend_node3 [label=\"job step\", shape=component];\n"
          "    legend_node4 [label=\"not in the tree\", style=dashed];\n"
          "    legend_node5 [label=\"system\", style=rounded, color=gray, "
          "fontcolor=gray];\n" +
          std::string(legend_edges) + std::string(later_legend_edges) +
          "    legend_from8 [label=\"\", shape=point];\n"
          "    legend_to8 [label=\"\", shape=point];\n"
          "    legend_from8 -> legend_to8 [label=\"copy\", style=dashed, "
          "color=gray];\n" +
          std::string(end),
      render(graph, options));
}

}  // namespace
}  // namespace tabulon
