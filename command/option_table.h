// command/option_table.h: the options tabulon-graph's command line knows,
// as getopt_long reads them.
//
// One row per long option, its one-letter form where it has one; the
// meaning of each option is command/options.cc's, the checks on its value
// command/option_values.h's. A new option is a value of LongOnly, a row
// of LONG_OPTIONS, a case of take_option and a line of the help text.
// Internal to command/.
#pragma once

#include <getopt.h>

#include <string_view>

namespace tabulon {

// Values of the options that have no one-letter form, above every char.
enum LongOnly : int {
  EXT = 256,
  FORMAT,
  CALLERS,
  CALLEES,
  UNRESOLVED,
  MISSING,
  UNCALLED,
  UNSTARTED,
  UNUSED_COPYBOOKS,
  KIND,
  DEPTH,
  CLUSTER,
  SHOW,
  SOURCE_FORMAT,
  DEBUG_LINES,
  SYSTEM,
  SYSTEM_FILE,
  NO_SYSTEM_NAMES,
  HELP,
  EXCLUDE,
  VERSION,
  JCL_EXT,
  PROC_DIR,
  NO_TREE_COPYBOOKS,
  REPLACE_ON_FAILURE,
  DEFINE,
};

// Ends with the row of nullptr that getopt_long needs.
extern const option LONG_OPTIONS[];

// The leading ':' makes getopt_long tell a missing argument (':') from an
// unknown option ('?'), and opterr = 0 keeps its own messages off stderr:
// every message comes from command/refused_options.h, through the
// caller's sink.
constexpr char SHORT_OPTIONS[] = ":I:o:j:q";

// The row of the long option spelled `name` in full; nullptr for none.
[[nodiscard]] const option* long_option_named(std::string_view name);

// The row of the long option whose value is `value`; nullptr for none.
[[nodiscard]] const option* long_option_with_value(int value);

}  // namespace tabulon
