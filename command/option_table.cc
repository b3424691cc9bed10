// command/option_table.cc: the rows of tabulon-graph's options (see
// command/option_table.h).
#include "command/option_table.h"

namespace tabulon {

// A const array at namespace scope has internal linkage by default; extern lets other files link
// to this one. The null third field in each row makes getopt_long return the fourth, so a row that
// holds a letter, as "output" holds 'o', reaches the same case as its short form.
extern const option LONG_OPTIONS[] = {
    {"copy-dir", required_argument, nullptr, 'I'},
    {"ext", required_argument, nullptr, EXT},
    {"jcl-ext", required_argument, nullptr, JCL_EXT},
    {"proc-dir", required_argument, nullptr, PROC_DIR},
    {"exclude", required_argument, nullptr, EXCLUDE},
    {"replace-on-failure", no_argument, nullptr, REPLACE_ON_FAILURE},
    {"format", required_argument, nullptr, FORMAT},
    {"callers", required_argument, nullptr, CALLERS},
    {"callees", required_argument, nullptr, CALLEES},
    {"unresolved", no_argument, nullptr, UNRESOLVED},
    {"missing", no_argument, nullptr, MISSING},
    {"uncalled", no_argument, nullptr, UNCALLED},
    {"unstarted", no_argument, nullptr, UNSTARTED},
    {"unused-copybooks", no_argument, nullptr, UNUSED_COPYBOOKS},
    {"kind", required_argument, nullptr, KIND},
    {"depth", required_argument, nullptr, DEPTH},
    {"cluster", no_argument, nullptr, CLUSTER},
    {"show", required_argument, nullptr, SHOW},
    {"source-format", required_argument, nullptr, SOURCE_FORMAT},
    {"debug-lines", no_argument, nullptr, DEBUG_LINES},
    {"system", required_argument, nullptr, SYSTEM},
    {"system-file", required_argument, nullptr, SYSTEM_FILE},
    {"no-system-names", no_argument, nullptr, NO_SYSTEM_NAMES},
    {"no-tree-copybooks", no_argument, nullptr, NO_TREE_COPYBOOKS},
    {"define", required_argument, nullptr, DEFINE},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},
    {nullptr, 0, nullptr, 0},
};

// Compares whole names only: "form" finds nothing here, although getopt_long accepts it as an
// abbreviation of "format". The loop tests for the null name first, because comparing against a
// null pointer would be undefined.
const option* long_option_named(std::string_view name) {
  for (const option* entry = LONG_OPTIONS; entry->name != nullptr; ++entry) {
    if (name == entry->name) return entry;
  }
  return nullptr;
}

// Maps a returned value back to its row: 'o' gives the row of "output". The closing row's 0 is
// never matched, since the loop stops at its null name.
const option* long_option_with_value(int value) {
  for (const option* entry = LONG_OPTIONS; entry->name != nullptr; ++entry) {
    if (entry->val == value) return entry;
  }
  return nullptr;
}

}  // namespace tabulon
