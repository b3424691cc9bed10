// callgraph/intern_tables.cc: the out-of-line half of the tables that keep
// a graph's texts and value sets once (see callgraph/intern_tables.h).
#include "callgraph/intern_tables.h"

#include <iterator>

namespace tabulon {

// Frees the index before building the vector, so both aren't held together. Strings are moved in
// order, so indices stay good; the table keeps one empty string.
std::vector<std::string> TextTable::take() {
  decltype(index)().swap(index);
  std::vector<std::string> taken(std::make_move_iterator(texts.begin()),
                                 std::make_move_iterator(texts.end()));
  std::deque<std::string>(1).swap(texts);
  return taken;
}

// Returns 0 for an empty set, which readers take as no values. Order matters: the same values in
// another order make another set. The kind is compared but callee is not.
std::uint32_t SetTable::add(std::vector<GraphValue>&& set, NodeKind kind) {
  if (set.empty()) return 0;
  std::size_t hash = static_cast<std::size_t>(kind) + set.size();
  for (const GraphValue& v : set) {
    hash = (hash ^ (std::size_t{v.target} << 20 ^ v.from)) *
           0x9E3779B97F4A7C15U;
  }
  const auto same = [&](std::uint32_t index) {
    const std::vector<GraphValue>& other = sets[index];
    if (kinds[index] != kind || other.size() != set.size()) return false;
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (other[i].target != set[i].target || other[i].from != set[i].from) {
        return false;
      }
    }
    return true;
  };
  const auto [first, last] = by_hash.equal_range(hash);
  // Different sets can share a hash, so each candidate is compared in full.
  for (auto it = first; it != last; ++it) {
    if (same(it->second)) return it->second;
  }
  const auto index = static_cast<std::uint32_t>(sets.size());
  sets.push_back(std::move(set));
  kinds.push_back(kind);
  by_hash.emplace(hash, index);
  return index;
}

}  // namespace tabulon
