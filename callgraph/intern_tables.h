// callgraph/intern_tables.h: each text, list and value set of a graph
// being built, kept once.
//
// The builder (callgraph/call_graph.cc) keeps a site as indices into
// these tables, so that a path, a name or a copy chain that a thousand
// sites name is stored once. Each table hands out the same index for the
// same content, whichever thread adds it; the order of the indices
// follows the order of arrival, which callgraph/graph_order.h takes out
// again before anything is written. Not thread safe: the builder's lock
// guards them. Internal to callgraph/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "callgraph/call_graph.h"

namespace tabulon {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// Every text once; texts[0] is "".
struct TextTable {
  // Each text once, where it stays while the table lives (a deque never
  // moves its elements), so that the index can point into it.
  std::deque<std::string> texts;
  std::unordered_map<std::string_view, std::uint32_t, TextHash> index;

  // "" is text 0 without a look-up: most sites have no data name, no
  // reason and no copy chain.
  TextTable() : texts(1) {}

  // A text met before costs no allocation; a new one is copied, so that
  // the table's strings are made by the thread that fills it. Inline: the
  // builder calls it for every text of every site.
  std::uint32_t add(std::string_view text) {
    if (text.empty()) return 0;
    const auto found = index.find(text);
    if (found != index.end()) return found->second;
    const auto next = static_cast<std::uint32_t>(texts.size());
    index.emplace(texts.emplace_back(text), next);
    return next;
  }

  // The texts by index, moved out one by one. Leaves the table as new.
  std::vector<std::string> take();
};

// The same for copy chains and step lists; list 0 is the empty list.
template <typename Item>
struct ListTable {
  std::map<std::vector<Item>, std::uint32_t> index;

  ListTable() { (void)add({}); }

  std::uint32_t add(std::vector<Item>&& list) {
    const auto next = static_cast<std::uint32_t>(index.size());
    return index.try_emplace(std::move(list), next).first->second;
  }

  // Leaves the table as new.
  std::vector<std::vector<Item>> take() {
    std::vector<std::vector<Item>> lists(index.size());
    for (auto it = index.begin(); it != index.end();) {
      auto node = index.extract(it++);
      lists[node.mapped()] = std::move(node.key());
    }
    (void)add({});
    return lists;
  }
};

// The value sets of the graph, each once: a set is its values' texts and
// steps and the namespace its values name, for the same texts name other
// nodes in another namespace. sets[0] is the empty set.
struct SetTable {
  std::vector<std::vector<GraphValue>> sets{{}};
  std::vector<NodeKind> kinds{NodeKind::program};
  std::unordered_multimap<std::size_t, std::uint32_t> by_hash;

  // The index of `set` (its values' callee not yet set), 0 for an empty
  // one.
  std::uint32_t add(std::vector<GraphValue>&& set, NodeKind kind);
};

}  // namespace tabulon
