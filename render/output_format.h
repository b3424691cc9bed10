// render/output_format.h: the table of output formats.
//
// One row per format: the name --format takes, the line --help shows for
// it, the filters it can apply, and the functions that write its
// documents. A new format is one row here and one file with its renderer
// (render/format_renderers.h). The command line (command/option_values.cc
// for --format, command/option_checks.cc for the filters), the help text
// and render_output all read this table; nothing else lists the formats.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "render/document.h"
#include "render/render.h"
#include "render/selection.h"

namespace tabulon {

// The options that narrow a document, one bit each, so that a row can say
// which of them its format applies.
enum FormatFilter : std::uint32_t {
  FILTER_CALLERS = 1u << 0,     // --callers
  FILTER_CALLEES = 1u << 1,     // --callees
  FILTER_UNRESOLVED = 1u << 2,  // --unresolved
  FILTER_MISSING = 1u << 3,     // --missing
  FILTER_UNCALLED = 1u << 4,    // --uncalled
  FILTER_KIND = 1u << 5,        // --kind
  FILTER_DEPTH = 1u << 6,       // --depth
  FILTER_CLUSTER = 1u << 7,     // --cluster
  FILTER_SHOW = 1u << 8,        // --show
  FILTER_UNUSED_COPYBOOKS = 1u << 9,  // --unused-copybooks
};
// What every document about calls applies; dot adds its drawing options.
inline constexpr std::uint32_t EVERY_FILTER =
    FILTER_CALLERS | FILTER_CALLEES | FILTER_UNRESOLVED | FILTER_MISSING |
    FILTER_UNCALLED | FILTER_KIND | FILTER_DEPTH | FILTER_UNUSED_COPYBOOKS;

using RenderDocument = void (*)(const Selection& selection, Document& document);
// Appends what the document cannot show as its reader would take it.
using WarnDocument = void (*)(const Selection& selection,
                              std::vector<Warning>& warnings);

struct OutputFormat {
  std::string_view name;  // as --format takes it
  std::string_view help;  // what --help says of it, one short line
  std::uint32_t filters = EVERY_FILTER;      // FormatFilter bits it applies
  RenderDocument render = nullptr;           // the document about calls
  RenderDocument render_uncalled = nullptr;  // the --uncalled document
  // The --unused-copybooks document.
  RenderDocument render_unused_copybooks = nullptr;
  WarnDocument warn = nullptr;  // nullptr: nothing to tell
};

// Every format, in the order --help and the messages list them; the first
// is the default.
[[nodiscard]] std::span<const OutputFormat> output_formats();

// The row named `name` exactly, or nullptr.
[[nodiscard]] const OutputFormat* find_output_format(std::string_view name);

// The FormatFilter bits of the filters `options` asks for.
[[nodiscard]] std::uint32_t filters_asked(const OutputOptions& options);

// The option that asks for `filter` (one bit), without its dashes.
[[nodiscard]] std::string_view filter_option(FormatFilter filter);

}  // namespace tabulon
