#include "render/call_hierarchy.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "callgraph/graph_test_records.h"
#include "render/render.h"

namespace tabulon {
namespace {

using testing::call;
using testing::unit;

// A -> B -> C -> A (a cycle through a LINK), D -> C twice, D -> B by XCTL,
// E -> D; F calls only through a data name of no known value. Nodes in
// name order: A B C D E F (0..5), then the data name's.
CallGraph cycle_graph() {
  std::vector<FileResult> results;
  results.push_back(testing::file(
      "g.cbl",
      {unit("A", "g.cbl", 1), unit("B", "g.cbl", 10), unit("C", "g.cbl", 20),
       unit("D", "g.cbl", 30), unit("E", "g.cbl", 40), unit("F", "g.cbl", 50)},
      {
          call("A", "B", CallKind::call, "g.cbl", 2),
          call("B", "C", CallKind::call, "g.cbl", 11),
          call("C", "A", CallKind::link, "g.cbl", 21, 8),
          call("D", "C", CallKind::call, "g.cbl", 31),
          call("D", "C", CallKind::call, "g.cbl", 32),
          call("D", "B", CallKind::xctl, "g.cbl", 33, 8),
          call("E", "D", CallKind::call, "g.cbl", 41),
          testing::data_call("F", "WS-P", CallKind::call, {}, "g.cbl", 51),
      }));
  return build_call_graph(std::move(results));
}

std::string render_with(const CallGraph& graph, OutputOptions options) {
  std::string out;
  render_output(graph, options, out);
  return out;
}

TEST(NodesWithin, FollowsEachDirectionToItsDepthThroughCycles) {
  const CallGraph graph = cycle_graph();
  OutputOptions options;
  const std::vector<GraphEdge> edges = hierarchy_edges(graph, options);
  std::vector<bool> c_only(graph.nodes.size(), false);
  c_only[2] = true;
  struct Case {
    HierarchyDirection direction;
    unsigned depth;
    std::vector<bool> within;  // A B C D E F WS-P
  };
  const Case cases[] = {
      {HierarchyDirection::callers, 1, {0, 0, 1, 0, 0, 0, 0}},
      {HierarchyDirection::callers, 2, {0, 1, 1, 1, 0, 0, 0}},
      {HierarchyDirection::callers, 3, {1, 1, 1, 1, 1, 0, 0}},
      {HierarchyDirection::callers, 0, {1, 1, 1, 1, 1, 0, 0}},
      {HierarchyDirection::callees, 1, {0, 0, 1, 0, 0, 0, 0}},
      {HierarchyDirection::callees, 2, {1, 0, 1, 0, 0, 0, 0}},
      {HierarchyDirection::callees, 0, {1, 1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(c.within, nodes_within(edges, c_only, c.direction, c.depth));
  }
}

// The tree shows each edge once with its first site and its count; a
// node already on the path is a cycle and one drawn before is not drawn
// again, so the document grows with the edges, not the paths.
TEST(RenderTree, DrawsTheHierarchyToItsDepth) {
  const CallGraph graph = cycle_graph();
  struct Case {
    std::vector<std::string> callers;
    std::vector<std::string> callees;
    unsigned depth;
    std::vector<CallKind> kinds;
    std::string_view tree;
  };
  const Case cases[] = {
      {{"c"},
       {},
       1,
       {},
       "C\n"
       "  <- B (call) g.cbl:11:12\n"
       "  <- D (call) g.cbl:31:12, 2 calls\n"},
      {{"C"},
       {},
       0,
       {},
       "C\n"
       "  <- B (call) g.cbl:11:12\n"
       "    <- A (call) g.cbl:2:12\n"
       "      <- C (link) g.cbl:21:8 (cycle)\n"
       "    <- D (xctl) g.cbl:33:8\n"
       "      <- E (call) g.cbl:41:12\n"
       "  <- D (call) g.cbl:31:12, 2 calls (shown above)\n"},
      {{"C"},
       {},
       2,
       {},
       "C\n"
       "  <- B (call) g.cbl:11:12\n"
       "    <- A (call) g.cbl:2:12\n"
       "    <- D (xctl) g.cbl:33:8\n"
       "  <- D (call) g.cbl:31:12, 2 calls\n"
       "    <- E (call) g.cbl:41:12\n"},
      // D, followed first two levels down, is followed again nearer the
      // root, where the depth leaves more below it.
      {{"C"},
       {},
       3,
       {},
       "C\n"
       "  <- B (call) g.cbl:11:12\n"
       "    <- A (call) g.cbl:2:12\n"
       "      <- C (link) g.cbl:21:8 (cycle)\n"
       "    <- D (xctl) g.cbl:33:8\n"
       "      <- E (call) g.cbl:41:12\n"
       "  <- D (call) g.cbl:31:12, 2 calls\n"
       "    <- E (call) g.cbl:41:12\n"},
      {{"C"},
       {},
       0,
       {CallKind::call},
       "C\n"
       "  <- B (call) g.cbl:11:12\n"
       "    <- A (call) g.cbl:2:12\n"
       "  <- D (call) g.cbl:31:12, 2 calls\n"
       "    <- E (call) g.cbl:41:12\n"},
      {{},
       {"e"},
       0,
       {},
       "E\n"
       "  -> D (call) g.cbl:41:12\n"
       "    -> B (xctl) g.cbl:33:8\n"
       "      -> C (call) g.cbl:11:12\n"
       "        -> A (link) g.cbl:21:8\n"
       "          -> B (call) g.cbl:2:12 (cycle)\n"
       "    -> C (call) g.cbl:31:12, 2 calls (shown above)\n"},
      {{"F"}, {}, 0, {}, "F\n"},
      {{}, {"F"}, 0, {}, "F\n  -> WS-P (call, not known) g.cbl:51:12\n"},
      {{"B", "A"},
       {},
       0,
       {},
       "A\n"
       "  <- C (link) g.cbl:21:8\n"
       "    <- B (call) g.cbl:11:12\n"
       "      <- A (call) g.cbl:2:12 (cycle)\n"
       "      <- D (xctl) g.cbl:33:8\n"
       "        <- E (call) g.cbl:41:12\n"
       "    <- D (call) g.cbl:31:12, 2 calls (shown above)\n"
       "B (shown above)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    OutputOptions options;
    options.format = "tree";
    options.callers = c.callers;
    options.callees = c.callees;
    options.depth = c.depth;
    options.kinds = c.kinds;
    EXPECT_EQ(c.tree, render_with(graph, options));
  }
}

// --depth widens --callers and --callees in every format: the calls into
// (or out of) every node within depth - 1 steps.
TEST(RenderOutput, DepthKeepsTheCallsOfTheWholeHierarchy) {
  const CallGraph graph = cycle_graph();
  OutputOptions options;
  options.format = "quickfix";
  options.callers = {"C"};
  options.depth = 2;
  EXPECT_EQ(
      "g.cbl:2:12: A -> B (call)\n"
      "g.cbl:11:12: B -> C (call)\n"
      "g.cbl:31:12: D -> C (call)\n"
      "g.cbl:32:12: D -> C (call)\n"
      "g.cbl:33:8: D -> B (xctl)\n"
      "g.cbl:41:12: E -> D (call)\n",
      render_with(graph, options));
  options.kinds = {CallKind::xctl, CallKind::link};
  options.depth = 0;
  options.callers = {"A"};
  EXPECT_EQ("g.cbl:21:8: C -> A (link)\n", render_with(graph, options));
}

}  // namespace
}  // namespace tabulon
