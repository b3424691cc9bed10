// callgraph/unread_copybooks.h: the copybook files of a tree that no
// COPY read, as nodes of the graph.
//
// Owns what such a file is in the graph: a definition (at line 1) of the
// copybook node named by its file name without the extension, as names
// compare, made for it when no COPY names it, and a place in
// CallGraph::unused_copybooks unless the runtime supplies that name. Adds
// no site and no row, so that no document about calls changes. Which
// files no COPY read is the command's to tell (by file identity); the
// join of names is callgraph/node_names.h. Internal to callgraph/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "callgraph/call_graph.h"
#include "callgraph/node_names.h"
#include "model/system_names.h"

namespace tabulon {

// The copybook files of the tree that no COPY read, by display path, each
// with the table node it defines.
struct UnreadCopybooks {
  std::vector<std::string> paths;    // sorted, each once
  std::vector<std::uint32_t> nodes;  // by path: an index into the table
  // Once defined: each file's table node and its place among the node's
  // definitions.
  std::vector<UnusedCopybook> defined;
};

// Sorts and dedups `paths` and finds or adds the copybook node of each
// in `table`. Run before the table's nodes are put in order, so that the
// nodes it adds take their places among the others.
[[nodiscard]] UnreadCopybooks join_unread_copybooks(
    std::vector<std::string> paths, NodeTable& table);

// Spells each node the files made that nothing else spelled as its
// first file's name, and adds each file to its node's definitions after
// those of the COPY statements (a path that a COPY read, as any
// copybook's definition, is left out), noting where in `files.defined`;
// the paths
// are moved into the definitions. Run after spell_nodes, which gives the
// COPY statements' definitions.
void define_unread_copybooks(UnreadCopybooks& files, NodeTable& table);

// Fills graph.unused_copybooks from `files.defined`, each node renumbered
// by `rank`, but for nodes whose name is one of `system`'s, sorted;
// graph.nodes must be in their final order.
void list_unused_copybooks(const UnreadCopybooks& files,
                           const std::vector<std::uint32_t>& rank,
                           const SystemNames& system, CallGraph& graph);

}  // namespace tabulon
