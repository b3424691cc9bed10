// command/options.h: tabulon-graph's command line.
//
// Owns the options and their values: what each one means, the checks on
// each value, the help and version texts, and the messages for a command
// line that cannot run. Parsing follows GNU conventions through
// getopt_long: options and PATHs in any order, `--` ends the options,
// long options may be abbreviated while unambiguous, `--opt=value` and
// `--opt value` alike. Leaves the PATHs themselves (whether they exist,
// what they hold) to filesystem/tree_walk.h; prints nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command/job_sources.h"
#include "copy/token_reader.h"
#include "model/system_names.h"
#include "render/render.h"

namespace tabulon {

inline constexpr std::string_view PROGRAM_NAME{"tabulon-graph"};
inline constexpr std::string_view TRY_HELP_LINE{
    "Try 'tabulon-graph --help' for more information.\n"};

// Most threads a run starts, whatever -j asks for: more than this only
// costs memory and start-up time on any machine the tool runs on.
inline constexpr unsigned JOBS_LIMIT = 256;

struct GraphOptions {
  ReadOptions read;      // -I, --source-format, --debug-lines
  OutputOptions output;  // --format, --callers, --callees and the lists
  // Extensions that make a file in a directory a source: lower case,
  // without the dot. --ext replaces the whole list.
  std::vector<std::string> extensions{"cbl", "cob", "cobol", "pco", "cbx"};
  JobReadOptions batch;  // --jcl-ext, --proc-dir
  // --exclude patterns: entries below a PATH that the walk leaves out.
  std::vector<std::string> excludes;
  // The copybook search covers, after -I, the directories under the
  // PATHs that hold a copybook (--no-tree-copybooks: not).
  bool tree_copybooks = true;
  std::vector<std::string> paths;  // the PATH operands, in the order given
  std::string output_file;         // -o; "" writes to standard output
  // --replace-on-failure: a run that fails still replaces the -o file.
  bool replace_on_failure = false;
  unsigned jobs = 0;   // -j; 0: one per core
  bool quiet = false;  // -q
  // The runtime's names: the built-in list (unless --no-system-names),
  // every --system value (each checked here) and every --system-file,
  // which the run reads (system_names_of), whatever their order.
  bool builtin_system_names = true;
  std::vector<std::string> system_patterns;
  std::vector<std::string> system_files;
};

enum class CommandOutcome : std::uint8_t {
  run,          // the options are complete: go on with the run
  help,         // --help: show help_text() on standard output, exit 0
  version,      // --version: show version_text(), exit 0
  usage_error,  // show the message and TRY_HELP_LINE on stderr, exit 2
};

// Reads argv[1..argc-1] into `options` (which starts as the defaults).
// On usage_error `message` is one line, "tabulon-graph: ..." with its line
// end, naming the offending option or value (escaped, so that any byte of
// it stays on that line). Needs argv writable: getopt_long reorders it.
// Resets getopt's state first, so that it can run many times in one
// process; not safe to run from two threads at once.
[[nodiscard]] CommandOutcome parse_command_line(int argc, char** argv,
                                                GraphOptions& options,
                                                std::string& message);

// The --help text, ending with a line end.
std::string_view help_text();
// The --version text, ending with a line end.
std::string_view version_text();

}  // namespace tabulon
