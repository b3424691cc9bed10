/*
 * Turns a finished call graph into the figures and lines of text that end a run. count_graph fills
 * only the graph's share of RunCounts, so the caller must supply the other fields before
 * summary_text formats them all. reach_text stands apart from the counts: it applies the
 * document's own selection to the graph and counts the sites that could reach the programs
 * concerned.
 */
#include "command/run_summary.h"

#include <cstdio>

#include "command/message_text.h"
#include "render/selection.h"

namespace tabulon {
namespace {

// Only 1 takes the singular: 0 gives "0 files", 1 gives "1 file".
std::string counted(std::uint64_t count, std::string_view one,
                    std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

// The fields filled here are reset first, so a second call does not add to the first; the others
// are left alone.
void count_graph(const CallGraph& graph, RunCounts& counts) {
  counts.programs = 0;
  counts.missing_programs = 0;
  for (const GraphNode& node : graph.nodes) {
    if (node.kind != NodeKind::program) continue;
    // A program with a definition belongs to the tree. One without counts as missing only if it is
    // also called; otherwise it appears in neither figure.
    if (!node.definitions.empty()) {
      ++counts.programs;
    } else if (node_missing(node) && node.called) {
      ++counts.missing_programs;
    }
  }
  counts.sites = graph.sites.size();
  counts.sites_by_kind = {};
  counts.sites_by_known = {};
  for (const GraphSite& site : graph.sites) {
    ++counts.sites_by_kind[static_cast<std::size_t>(site.kind)];
    // Malformed sites have no target, so the classes add up to the sites less the malformed ones:
    // 8 sites with 1 malformed give 7.
    if (site.kind != CallKind::malformed) {
      ++counts.sites_by_known[static_cast<std::size_t>(site.known)];
    }
  }
}

std::string summary_text(const RunCounts& counts) {
  std::string text = "tabulon-graph: ";
  text += counted(counts.files, "file", "files") + ", ";
  text += counted(counts.lines, "line", "lines") + ", ";
  text += counted(counts.programs, "program", "programs") + ", ";
  text += counted(counts.sites, "site", "sites") + ":";
  // The count and the name share an index, so the rows must stay in the order of the CallKind
  // values that count_graph used as indexes.
  for (std::size_t i = 0; i < KIND_ROWS.size(); ++i) {
    text += i == 0 ? " " : ", ";
    text += std::to_string(counts.sites_by_kind[i]);
    text += ' ';
    text += KIND_ROWS[i].name;
  }
  text += "\ntabulon-graph: targets:";
  for (std::size_t i = 0; i < TARGET_KNOWN_NAMES.size(); ++i) {
    text += i == 0 ? " " : ", ";
    text += std::to_string(counts.sites_by_known[i]);
    text += ' ';
    text += TARGET_KNOWN_NAMES[i];
  }
  text += "; ";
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

std::string reach_text(const CallGraph& graph, const OutputOptions& options) {
  // Tested first so that other documents do not pay for a selection.
  if (options.callers.empty() && !options.uncalled) return "";
  const Selection selection = select_calls(graph, options);
  const std::size_t count = sites_could_reach(selection).size();
  std::string text = "tabulon-graph: " +
                     counted(count, "open or unknown site could",
                             "open or unknown sites could");
  // If both options are set, this wording wins and the callers are not named.
  if (options.uncalled) return text + " call the programs listed\n";
  text += " also call ";
  for (std::size_t i = 0; i < options.callers.size(); ++i) {
    if (i > 0) text += ", ";
    text += escaped_for_message(options.callers[i]);
  }
  return text + '\n';
}

}  // namespace tabulon
