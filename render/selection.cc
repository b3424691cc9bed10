/*
 * Turns the output options into flags by node index and applies them to the rows of the graph.
 * select_calls resolves the caller and callee names first, widens one of the two sets for a depth
 * other than 1, and computes the shown nodes last, since without a list of nodes they can depend
 * on the finished sets. row_kept is the one test behind both edge functions, so drawn nodes and
 * written edges agree.
 */
#include "render/selection.h"

#include <algorithm>
#include <string>

#include "callgraph/graph_queries.h"
#include "model/cobol_name.h"
#include "render/call_hierarchy.h"

namespace tabulon {
namespace {

// Depth is not tested here: it only widens a set that --callers or --callees has already narrowed,
// so alone it filters nothing.
bool filtering(const OutputOptions& options) {
  return !options.callers.empty() || !options.callees.empty() ||
         options.unresolved_only || options.missing || !options.kinds.empty();
}

std::vector<bool> shown_nodes(const Selection& selection) {
  const CallGraph& graph = selection.graph;
  std::vector<bool> shown(graph.nodes.size(), false);
  if (selection.options.unused_copybooks) {
    for (const UnusedCopybook& unused : graph.unused_copybooks) {
      shown[unused.node] = true;
    }
    return shown;
  }
  if (selection.options.uncalled) {
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      const GraphNode& node = graph.nodes[i];
      // A program with a definition, no other caller and one starter is shown under --uncalled,
      // but hidden once --unstarted is given too.
      shown[i] = node.kind == NodeKind::program &&
                 !node.definitions.empty() && !node.called_by_other &&
                 (!selection.options.unstarted || node.started_by.empty());
    }
    return shown;
  }
  if (!filtering(selection.options)) {
    // Every row is kept: its ends are the callers of the sites and the
    // nodes some row targets, found without counting edges.
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      const GraphNode& node = graph.nodes[i];
      shown[i] = node.called ||
                 (node.kind == NodeKind::program && !node.definitions.empty());
    }
    for (const GraphSite& site : graph.sites) shown[site.caller] = true;
    return shown;
  }
  // Only the ends of kept rows are set, so a node named in --callers that no kept row touches
  // stays hidden.
  for (const GraphEdge& edge : kept_edges(selection)) {
    shown[edge.caller] = true;
    shown[edge.callee] = true;
  }
  return shown;
}

}  // namespace

std::vector<bool> nodes_named(const CallGraph& graph,
                              const std::vector<std::string>& names) {
  // Without names every flag starts true, which row_kept reads as no restriction. With names that
  // match no node, every flag ends false.
  std::vector<bool> named(graph.nodes.size(), names.empty());
  if (names.empty()) return named;
  NameSet wanted(names.begin(), names.end());
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const GraphNode& node = graph.nodes[i];
    named[i] = wanted.contains(node.name) ||
               std::any_of(node.entries.begin(), node.entries.end(),
                           [&](const GraphEntry& entry) {
                             return wanted.contains(entry.name);
                           });
  }
  return named;
}

bool is_missing(const GraphNode& node) { return node_missing(node); }

const FilePlace* node_place(const Selection& selection, std::uint32_t node) {
  const CallGraph& graph = selection.graph;
  const std::vector<FilePlace>& places = graph.nodes[node].definitions;
  if (selection.options.unused_copybooks) {
    // Needs the list sorted by node, then definition. Definition 0 is the lowest probe, so the
    // search lands on the node's first unused file: with (3,1), (3,2), (5,0), node 3 finds (3,1)
    // and returns places[1]. Node 4 lands on (5,0), fails the check below and falls back to its
    // first definition.
    const auto first = std::lower_bound(
        graph.unused_copybooks.begin(), graph.unused_copybooks.end(),
        UnusedCopybook{node, 0});
    if (first != graph.unused_copybooks.end() && first->node == node) {
      return &places[first->definition];
    }
  }
  return places.empty() ? nullptr : &places.front();
}

bool row_kept(const Selection& selection, const CallRow& row) {
  const OutputOptions& options = selection.options;
  if (lists_nodes(options)) return false;
  if (!selection.callee_named[row.callee]) return false;
  if (!selection.caller_named[row.site->caller]) return false;
  if (!kind_kept(options, row.site->kind)) return false;
  // This test and the kind test look at the site, so they decide alike for all its rows; the
  // missing test looks at the callee and can keep just some of them.
  if (options.unresolved_only && !target_not_known(row.site->known)) {
    return false;
  }
  if (options.missing && !is_missing(selection.graph.nodes[row.callee])) {
    return false;
  }
  return true;
}

std::vector<GraphEdge> kept_edges(const Selection& selection) {
  // row_kept would refuse every row anyway; returning here saves the walk over the graph.
  if (lists_nodes(selection.options)) return {};
  return graph_edges(selection.graph, [&](const CallRow& row) {
    return row_kept(selection, row);
  });
}

bool for_each_kept_edge(const Selection& selection, const EdgeVisit& visit) {
  // True means that no visit failed, so an empty list is not taken for a failed write.
  if (lists_nodes(selection.options)) return true;
  return for_each_edge(
      selection.graph,
      [&](const CallRow& row) { return row_kept(selection, row); }, visit);
}

std::vector<std::uint32_t> sites_could_reach(const Selection& selection) {
  const CallGraph& graph = selection.graph;
  // A COPY names its copybook as written: none is open or unknown.
  if (selection.options.unused_copybooks) return {};
  std::vector<bool> targets(graph.nodes.size(), false);
  if (selection.options.uncalled) {
    // Reads the finished shown flags, so the selection must come from select_calls.
    targets = selection.shown;
  } else if (!selection.options.callers.empty()) {
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      // After a depth other than 1 this is the widened set, so the nodes it added count as targets
      // too.
      targets[i] = selection.callee_named[i] && !graph.nodes[i].unknown;
    }
  } else {
    return {};
  }
  return sites_that_could_reach(graph, targets);
}

Selection select_calls(const CallGraph& graph, const OutputOptions& options) {
  // The members are filled by position, and the names cross over: the callers of X are the rows
  // whose callee is X. Swapping the two calls would still compile, as both give the same type.
  Selection selection{graph,
                      options,
                      nodes_named(graph, options.callers),
                      nodes_named(graph, options.callees),
                      {}};
  // --depth widens the one of --callers and --callees given (the command
  // line refuses both with it) to the nodes within its steps.
  if (options.depth != 1 && !lists_nodes(options)) {
    const std::vector<GraphEdge> edges = hierarchy_edges(graph, options);
    if (!options.callers.empty()) {
      selection.callee_named =
          nodes_within(edges, selection.callee_named,
                       HierarchyDirection::callers, options.depth);
    } else if (!options.callees.empty()) {
      selection.caller_named =
          nodes_within(edges, selection.caller_named,
                       HierarchyDirection::callees, options.depth);
    }
  }
  // shown is empty until this line, so nothing above may index it.
  selection.shown = shown_nodes(selection);
  return selection;
}

}  // namespace tabulon
