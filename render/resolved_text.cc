/*
 * Turns a call row and the graph's records into words: steps and reasons hold indexes into
 * graph.texts, which are looked up here and joined, leaving the graph unchanged.
 */
#include "render/resolved_text.h"

namespace tabulon {

std::string_view row_known_name(const CallRow& row) {
  if (row.unknown_part) return target_known_name(row.site->known);
  // An open site's class belongs to its unknown part alone, so its value rows read "resolved".
  return target_known_name(row.site->known == TargetKnown::literal
                               ? TargetKnown::literal
                               : TargetKnown::resolved);
}

std::string resolved_from_text(const CallGraph& graph, std::uint32_t from) {
  std::string text;
  for (const GraphStep& step : graph.step_lists[from]) {
    if (!text.empty()) text += ' ';
    if (step.how == StepHow::move_constant) {
      // Its place is the MOVE's; the text names the constant, and the
      // VALUE step after it says where the value stands.
      text += "move " + graph.texts[step.name];
      // Skipping the place lets the next step complete the phrase, as in "move NAME value
      // FILE:LINE".
      continue;
    }
    text += step_how_name(step.how);
    // Index 0 means the step has no name.
    if (step.name != 0) text += " " + graph.texts[step.name];
    text += " " + graph.texts[step.file] + ":" + std::to_string(step.line);
  }
  return text;
}

std::string reason_text(const CallGraph& graph, const CallRow& row) {
  if (!row.unknown_part) return {};
  const GraphSiteDetail& detail = site_detail(graph, *row.site);
  std::string text = graph.texts[detail.reason];
  // Without this return, a place could stand alone behind a leading space.
  if (text.empty()) return text;
  if (detail.reason_file != 0 || detail.reason_line != 0) {
    text += " " + graph.texts[detail.reason_file] + ":" +
            std::to_string(detail.reason_line);
  }
  return text;
}

}  // namespace tabulon
