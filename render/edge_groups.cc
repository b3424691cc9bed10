#include "render/edge_groups.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace tabulon {

// Within an edge the calls stay in the graph's order (their addresses,
// as the calls stand in one array), so that the first is first.
void for_each_edge(const std::vector<const GraphCall*>& calls,
                   const std::function<bool(const Edge&)>& visit) {
  std::vector<const GraphCall*> sorted = calls;
  const auto rank = [](const GraphCall* c) {
    return std::make_tuple(c->caller, c->callee, call_kind_name(c->kind));
  };
  std::sort(sorted.begin(), sorted.end(),
            [&](const GraphCall* a, const GraphCall* b) {
              const auto ra = rank(a);
              const auto rb = rank(b);
              return ra != rb ? ra < rb : std::less<const GraphCall*>()(a, b);
            });
  for (std::size_t first = 0; first < sorted.size();) {
    std::size_t end = first + 1;
    while (end < sorted.size() && rank(sorted[end]) == rank(sorted[first])) {
      ++end;
    }
    const GraphCall* call = sorted[first];
    if (!visit(Edge{call->caller, call->callee,
                    static_cast<std::uint32_t>(end - first), call->kind,
                    call})) {
      return;
    }
    first = end;
  }
}

}  // namespace tabulon
