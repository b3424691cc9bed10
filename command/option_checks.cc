// command/option_checks.cc: the combinations of options that cannot run
// (see command/option_checks.h).
#include "command/option_checks.h"

#include <cstdint>
#include <string_view>

#include "command/message_text.h"
#include "render/output_format.h"

namespace tabulon {
namespace {

// The option of the list of nodes asked for, "" when none.
std::string_view list_option(const OutputOptions& output) {
  if (output.unused_copybooks) return "unused-copybooks";
  if (output.unstarted) return "unstarted";
  return output.uncalled ? "uncalled" : "";
}

// --uncalled lists programs, --unused-copybooks copybook files, not calls:
// no call filter can apply to them, and --missing and each other are lists
// of their own. The first option given with one that cannot be, "" when
// none.
std::string_view option_that_conflicts(const OutputOptions& output) {
  if (!lists_nodes(output)) return "";
  if (output.unused_copybooks && output.uncalled) {
    return output.unstarted ? "unstarted" : "uncalled";
  }
  if (output.missing) return "missing";
  if (!output.callers.empty()) return "callers";
  if (!output.callees.empty()) return "callees";
  if (output.unresolved_only) return "unresolved";
  if (!output.kinds.empty()) return "kind";
  if (output.depth != 1) return "depth";
  return "";
}

// What the hierarchy options need that the line does not give, as a
// message; "" when they are complete. --depth follows one direction, so it
// takes one of --callers and --callees; tree draws the hierarchy of one.
std::string hierarchy_problem(const OutputOptions& output) {
  const bool callers = !output.callers.empty();
  const bool callees = !output.callees.empty();
  if (output.format == "tree" && callers == callees) {
    return "'--format=tree' needs one of '--callers' and '--callees'";
  }
  if (output.depth != 1 && callers == callees) {
    return "'--depth' needs one of '--callers' and '--callees'";
  }
  return "";
}

}  // namespace

std::string combination_problem(const OutputOptions& output) {
  if (const std::string_view other = option_that_conflicts(output);
      !other.empty()) {
    return program_line("options '--" + std::string(other) + "' and '--" +
                        std::string(list_option(output)) +
                        "' are mutually exclusive");
  }
  if (const std::string problem = hierarchy_problem(output); !problem.empty()) {
    return program_line(problem);
  }
  const OutputFormat* format = find_output_format(output.format);
  const std::uint32_t refused = filters_asked(output) & ~format->filters;
  if (refused != 0) {
    const auto filter = static_cast<FormatFilter>(refused & (~refused + 1));
    return program_line(
        "option '--" + std::string(filter_option(filter)) +
        "' does not apply to '--format=" + std::string(format->name) + "'");
  }
  return "";
}

}  // namespace tabulon
