// callgraph/node_names.h: which node each name of a graph is, and how the
// node is spelled.
//
// Owns the join of names: every unit and ENTRY name of the tree against
// every caller and target that a site or a value names, as COBOL names
// compare (model/cobol_name.h), one node per namespace and name, a target
// not known apart from a program of the same name. Reports the names
// defined more than once. Leaves the order of everything but the nodes to
// callgraph/graph_order.h, and what rows reach a node to
// callgraph/called_marks.h. Internal to callgraph/; never prints.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "callgraph/call_graph.h"
#include "model/file_result.h"
#include "model/kinds.h"
#include "model/system_names.h"

namespace tabulon {

// The nodes while the graph is built, in the order they are met; each
// gets its place in the graph once all are known.
struct NodeTable {
  struct Key {
    NodeKind kind = NodeKind::program;
    std::string key;
    bool unknown = false;
    auto operator<=>(const Key&) const = default;
  };
  std::vector<Key> keys;
  std::vector<GraphNode> nodes;
  // The key, with the namespace and "0" (a node of the tree) or "1" (a
  // target not known) in front.
  std::unordered_map<std::string, std::uint32_t> lookup;

  std::uint32_t find_or_add(NodeKind kind, std::string key, bool unknown);
};

// The namespace a site's target lives in: a malformed site's node of no
// name stands with the programs, as the calls it failed to be.
NodeKind callee_namespace(CallKind kind);

// The nodes of `units` (with their definitions, ENTRY names and the
// FUNCTION-ID mark) and of every caller and target that `graph`'s sites
// and value sets name: sets each site's caller and callee and each
// value's callee to an index into the table's nodes, and puts one
// warning per name defined more than once in graph.warnings.
// `set_kinds[i]` is the namespace the values of set i name. Reads
// graph.texts; never touches its chains or step lists, which another
// thread may be ranking meanwhile.
[[nodiscard]] NodeTable join_node_names(const std::vector<ProgramUnit>& units,
                                        const std::vector<NodeKind>& set_kinds,
                                        CallGraph& graph);

// The table's nodes in key order: by_key[k] is the table index of the
// k-th node, rank[i] the place of table node i.
struct NodeOrder {
  std::vector<std::uint32_t> by_key;
  std::vector<std::uint32_t> rank;
};
[[nodiscard]] NodeOrder order_nodes(const NodeTable& table);

// Spells each node that no unit names as its first row spells it (its
// target, or its caller for a caller that is no unit), and gives job
// steps, transactions and copybooks their definitions from the sites
// that stand for them. Needs graph.sites in their final order and with
// table indices as caller and callee.
void spell_nodes(const CallGraph& graph, NodeTable& table);

// Moves the table's nodes into graph.nodes in key order, each marked
// unknown or system (a program or copybook of `system` that nothing
// defines) and its ENTRY names sorted. Leaves the sites' and values'
// indices as they are: the caller renumbers them with `order.rank`.
void take_nodes(NodeTable& table, const NodeOrder& order,
                const SystemNames& system, CallGraph& graph);

}  // namespace tabulon
