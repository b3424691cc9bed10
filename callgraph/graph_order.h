// callgraph/graph_order.h: the order of a graph's sites and value sets.
//
// Sites and sets are numbered as files arrive, in whatever order the
// threads bring them; everything a document shows is sorted here by
// content (texts in byte order, nodes in key order), so that no output
// depends on thread timing or directory order. Internal to callgraph/;
// never prints.
#pragma once

#include <cstdint>
#include <vector>

#include "callgraph/call_graph.h"

namespace tabulon {

// The texts, chains and step lists in byte order, so that the sorts
// compare numbers and the order never depends on which file the graph
// took first.
struct TextOrder {
  std::vector<std::uint32_t> texts;   // rank of each text
  std::vector<std::uint32_t> chains;  // of each copy chain
  std::vector<std::uint32_t> steps;   // of each step list
};

// Ranks graph.texts, graph.chains and graph.step_lists into `order`.
// Reads nothing else of `graph`, so that it can run on a thread of its
// own while the names are joined.
void order_texts(const CallGraph& graph, TextOrder& order);

// Sorts each value set's values by node, then by how they came.
// `node_rank[i]` is the final place of node i, the index the values hold.
void sort_value_sets(CallGraph& graph,
                     const std::vector<std::uint32_t>& node_rank,
                     const TextOrder& order);

// Sorts graph.sites by file, line, column, then every other field (as
// CallGraph::sites says). Needs the value sets sorted.
void sort_sites(CallGraph& graph, const std::vector<std::uint32_t>& node_rank,
                const TextOrder& order);

}  // namespace tabulon
