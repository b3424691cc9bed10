#include "render/selection.h"

#include <algorithm>
#include <string>

#include "render/call_hierarchy.h"

namespace tabulon {
namespace {

// The keys of a node's names: its own and its ENTRY names.
std::vector<std::string> node_keys(const ProgramNode& node) {
  std::vector<std::string> keys{program_key(node.name)};
  for (const std::string& entry : node.entry_names) {
    keys.push_back(program_key(entry));
  }
  return keys;
}

bool filtering(const OutputOptions& options) {
  return !options.callers.empty() || !options.callees.empty() ||
         options.unresolved_only || options.missing || !options.kinds.empty();
}

std::vector<const GraphCall*> kept_calls(const CallGraph& graph,
                                         const OutputOptions& options) {
  std::vector<bool> callee_named = nodes_named(graph, options.callers);
  std::vector<bool> caller_named = nodes_named(graph, options.callees);
  // --depth widens the one of --callers and --callees given (the command
  // line refuses both with it) to the nodes within its steps.
  if (options.depth != 1) {
    const std::vector<HierarchyEdge> edges = hierarchy_edges(graph, options);
    if (!options.callers.empty()) {
      callee_named = nodes_within(edges, callee_named,
                                  HierarchyDirection::callers, options.depth);
    } else if (!options.callees.empty()) {
      caller_named = nodes_within(edges, caller_named,
                                  HierarchyDirection::callees, options.depth);
    }
  }
  std::vector<const GraphCall*> kept;
  for (const GraphCall& call : graph.calls) {
    const ProgramNode& callee = graph.programs[call.callee];
    if (!callee_named[call.callee] || !caller_named[call.caller]) continue;
    if (!kind_kept(options, call.kind)) continue;
    if (options.unresolved_only && !call.unknown) continue;
    if (options.missing && !is_missing(callee)) continue;
    kept.push_back(&call);
  }
  return kept;
}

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

}  // namespace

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

Selection select_calls(const CallGraph& graph, const OutputOptions& options) {
  Selection selection{graph, options, {}, {}};
  if (!options.uncalled) selection.calls = kept_calls(graph, options);
  selection.shown = shown_nodes(graph, options, selection.calls);
  return selection;
}

}  // namespace tabulon
