/*
 * Answers which output formats exist, what each can do and which filters a run asks for, all from
 * two constant tables. A format's name leads to a row whose function pointers write its documents;
 * filters_asked turns the options of a run into bits of the same kind as the row's filters, so
 * that one mask can compare them. The tables live for the whole run, so pointers and spans into
 * them stay valid.
 */
#include "render/output_format.h"

#include <iterator>

#include "render/format_renderers.h"

namespace tabulon {
namespace {

// The order of the rows matters, as the first one is the fallback of format_of. dot and json give
// one function for all three documents; tree gives nullptr for two, and render_document then keeps
// render_tree.
constexpr OutputFormat OUTPUT_FORMATS[] = {
    {"calls", "CSV, one row per call", EVERY_FILTER, render_calls,
     render_uncalled_csv, render_unused_copybooks_csv},
    {"edges", "CSV, one row per caller, callee and kind, with a count",
     EVERY_FILTER, render_edges, render_uncalled_csv,
     render_unused_copybooks_csv},
    {"matrix", "CSV, a row per caller and a column per callee", EVERY_FILTER,
     render_matrix, render_uncalled_csv, render_unused_copybooks_csv},
    {"quickfix", "FILE:LINE:COLUMN: lines for an editor's list of places",
     EVERY_FILTER, render_quickfix, render_uncalled_quickfix,
     render_unused_copybooks_quickfix, warn_quickfix_paths},
    {"dot", "a Graphviz digraph", EVERY_FILTER | FILTER_CLUSTER | FILTER_SHOW,
     render_dot, render_dot, render_dot},
    {"json", "one JSON object of programs and calls", EVERY_FILTER, render_json,
     render_json, render_json},
    {"tree", "the call hierarchy of --callers or --callees, indented",
     FILTER_CALLERS | FILTER_CALLEES | FILTER_KIND | FILTER_DEPTH, render_tree,
     nullptr, nullptr},
};

struct FilterOption {
  FormatFilter filter;
  std::string_view option;
};

constexpr FilterOption FILTER_OPTIONS[] = {
    {FILTER_CALLERS, "callers"},
    {FILTER_CALLEES, "callees"},
    {FILTER_UNRESOLVED, "unresolved"},
    {FILTER_MISSING, "missing"},
    {FILTER_UNCALLED, "uncalled"},
    {FILTER_KIND, "kind"},
    {FILTER_DEPTH, "depth"},
    {FILTER_CLUSTER, "cluster"},
    {FILTER_SHOW, "show"},
    {FILTER_UNUSED_COPYBOOKS, "unused-copybooks"},
};

}  // namespace

std::span<const OutputFormat> output_formats() {
  return {std::begin(OUTPUT_FORMATS), std::end(OUTPUT_FORMATS)};
}

const OutputFormat* find_output_format(std::string_view name) {
  for (const OutputFormat& row : OUTPUT_FORMATS) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::uint32_t filters_asked(const OutputOptions& options) {
  std::uint32_t asked = 0;
  if (!options.callers.empty()) asked |= FILTER_CALLERS;
  if (!options.callees.empty()) asked |= FILTER_CALLEES;
  if (options.unresolved_only) asked |= FILTER_UNRESOLVED;
  if (options.missing) asked |= FILTER_MISSING;
  if (options.uncalled) asked |= FILTER_UNCALLED;
  if (options.unused_copybooks) asked |= FILTER_UNUSED_COPYBOOKS;
  if (!options.kinds.empty()) asked |= FILTER_KIND;
  // 1 is the default in OutputOptions, so --depth 1 counts as not asked, while 0, no bound, does
  // count.
  if (options.depth != 1) asked |= FILTER_DEPTH;
  if (options.cluster) asked |= FILTER_CLUSTER;
  if (options.show_system || options.show_copybooks) asked |= FILTER_SHOW;
  return asked;
}

// The match is on the whole value, so two bits joined would find no row and give an empty name.
std::string_view filter_option(FormatFilter filter) {
  for (const FilterOption& row : FILTER_OPTIONS) {
    if (row.filter == filter) return row.option;
  }
  return "";
}

}  // namespace tabulon
