/*
 * Picks out the waiting invocations that name a function of the tree and turns them into graph
 * sites. One pass judges and counts, a second copies the matches in waiting order.
 */
#include "callgraph/function_sites.h"

#include <unordered_map>
#include <utility>

#include "model/cobol_name.h"

namespace tabulon {

std::vector<GraphSite> defined_function_sites(
    PendingFunctions& pending, const std::vector<ProgramUnit>& units,
    const std::vector<std::string>& texts) {
  std::vector<GraphSite> sites;
  NameSet functions;
  for (const ProgramUnit& unit : units) {
    if (unit.function) functions.insert(unit.name);
  }
  if (!functions.empty()) {
    // Whether each target text names a function, decided once per text:
    // a tree's invocations name few functions many times.
    std::unordered_map<std::uint32_t, bool> names_function;
    // Counting first lets one reserve fit exactly: targets 7, 7, 9 with only 7 a function give two
    // lookups and a count of 2.
    std::size_t count = 0;
    for (const PendingFunction& site : pending) {
      const auto [found, added] = names_function.try_emplace(site.target);
      if (added) found->second = functions.contains(texts[site.target]);
      count += found->second ? 1 : 0;
    }
    sites.reserve(count);
    for (const PendingFunction& site : pending) {
      if (!names_function[site.target]) continue;
      GraphSite& row = sites.emplace_back();
      row.kind = CallKind::function;
      row.known = TargetKnown::literal;
      row.place = site.place;
      row.target = site.target;
      row.line = site.line;
      row.column = site.column;
    }
  }
  // Runs even when no unit is a function; clear() alone could keep storage.
  PendingFunctions().swap(pending);
  return sites;
}

}  // namespace tabulon
