#include "command/run_summary.h"

#include <cstdio>

namespace tabulon {
namespace {

constexpr std::array<CallKind, 6> KINDS{
    CallKind::call, CallKind::dynamic, CallKind::unresolved,
    CallKind::link, CallKind::xctl,    CallKind::malformed};

std::string counted(std::uint64_t count, std::string_view one,
                    std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

void count_graph(const CallGraph& graph, RunCounts& counts) {
  counts.programs = 0;
  counts.missing_programs = 0;
  for (const ProgramNode& node : graph.programs) {
    if (!node.definitions.empty()) {
      ++counts.programs;
    } else if (!node.unresolved && node.called) {
      ++counts.missing_programs;
    }
  }
  counts.calls = graph.calls.size();
  counts.calls_by_kind = {};
  counts.unknown_targets = 0;
  for (const GraphCall& call : graph.calls) {
    ++counts.calls_by_kind[static_cast<std::size_t>(call.kind)];
    if (call.kind != CallKind::malformed && call.unknown) {
      ++counts.unknown_targets;
    }
  }
}

std::string summary_text(const RunCounts& counts) {
  std::string text = "tabulon-graph: ";
  text += counted(counts.files, "file", "files") + ", ";
  text += counted(counts.lines, "line", "lines") + ", ";
  text += counted(counts.programs, "program", "programs") + ", ";
  text += counted(counts.calls, "call", "calls") + ":";
  for (std::size_t i = 0; i < KINDS.size(); ++i) {
    text += i == 0 ? " " : ", ";
    text += std::to_string(counts.calls_by_kind[i]);
    text += ' ';
    text += call_kind_name(KINDS[i]);
  }
  text += "\ntabulon-graph: ";
  text += counted(counts.unknown_targets, "target", "targets") + " unknown, ";
  text +=
      counted(counts.missing_programs, "missing program", "missing programs") +
      ", ";
  text += counted(counts.missing_copybooks, "missing copybook",
                  "missing copybooks") +
          ", ";
  text += counted(counts.files_not_read, "file", "files") + " not read, ";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s\n", counts.seconds);
  text += seconds;
  return text;
}

}  // namespace tabulon
