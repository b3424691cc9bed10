// callgraph/called_marks.cc: the nodes that rows reach (see
// callgraph/called_marks.h).
#include "callgraph/called_marks.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tabulon {
namespace {

constexpr std::uint32_t NONE = UINT32_MAX;

}  // namespace

// Marks the nodes that rows target. A program is called by another when
// a program's row other than its own targets it, or when such a row
// targets a transaction that starts it. Works per value set, not per row,
// so that N values at M sites cost N + M.
void mark_called(CallGraph& graph) {
  // Who names each set: no site (NONE), one caller, or several (MANY).
  constexpr std::uint32_t MANY = NONE - 1;
  std::vector<std::uint32_t> set_caller(graph.value_sets.size(), NONE);
  std::vector<std::uint32_t> set_program_caller(graph.value_sets.size(),
                                                NONE);
  const auto note = [](std::uint32_t& seen, std::uint32_t caller) {
    seen = seen == NONE || seen == caller ? caller : MANY;
  };
  const auto mark = [&](std::uint32_t callee, std::uint32_t caller,
                        bool by_program) {
    GraphNode& node = graph.nodes[callee];
    node.called = true;
    if (by_program && caller != callee) node.called_by_other = true;
  };
  for (const GraphSite& site : graph.sites) {
    const bool by_program = kind_row(site.kind).caller == NodeKind::program;
    if (site.known != TargetKnown::resolved) {
      mark(site.callee, site.caller, by_program);
    }
    const std::uint32_t values = site_values(graph, site);
    if (values != 0) {
      note(set_caller[values], site.caller);
      if (by_program) note(set_program_caller[values], site.caller);
    }
  }
  for (std::size_t i = 1; i < graph.value_sets.size(); ++i) {
    if (set_caller[i] == NONE) continue;
    for (const GraphValue& value : graph.value_sets[i]) {
      mark(value.callee, set_caller[i], false);
      if (set_program_caller[i] != NONE) {
        mark(value.callee, set_program_caller[i], true);
      }
    }
  }
  // The programs each transaction starts, and then the programs that a
  // transaction some other program names reaches.
  std::vector<std::vector<std::uint32_t>> started(graph.nodes.size());
  for (const GraphSite& site : graph.sites) {
    if (kind_row(site.kind).caller == NodeKind::program) continue;
    for_each_row(graph, site, [&](const CallRow& row) {
      graph.nodes[row.callee].started_by.push_back(site.caller);
      if (site.kind == CallKind::starts) {
        started[site.caller].push_back(row.callee);
      }
    });
  }
  for (GraphNode& node : graph.nodes) {
    std::sort(node.started_by.begin(), node.started_by.end());
    node.started_by.erase(
        std::unique(node.started_by.begin(), node.started_by.end()),
        node.started_by.end());
  }
  const auto reach = [&](std::uint32_t transaction, std::uint32_t caller) {
    for (const std::uint32_t program : started[transaction]) {
      mark(program, caller, true);
    }
  };
  std::vector<bool> set_done(graph.value_sets.size(), false);
  for (const GraphSite& site : graph.sites) {
    if (kind_row(site.kind).caller != NodeKind::program ||
        kind_row(site.kind).callee != NodeKind::transaction) {
      continue;
    }
    if (site.known != TargetKnown::resolved) reach(site.callee, site.caller);
    const std::uint32_t values = site_values(graph, site);
    if (values == 0 || set_done[values]) continue;
    set_done[values] = true;
    for (const GraphValue& value : graph.value_sets[values]) {
      reach(value.callee, set_program_caller[values]);
    }
  }
}

}  // namespace tabulon
