// tests/graph/run_command.h: real processes for the graph's end-to-end
// tests.
//
// Runs a binary (tabulon-graph, Graphviz's dot) in a directory of the
// test's choosing, with default signal dispositions and no signal
// blocked, as a user's shell starts it, and collects its standard output
// and standard error apart. Copies a fixture tree into a scratch
// directory, hidden entries included.
#pragma once

#include <string>
#include <vector>

namespace tabulon::testing {

struct CommandRun {
  int status = -1;  // the exit status; 128 + N for a death by signal N
  std::string out;
  std::string err;
  bool timed_out = false;
};

// Runs `arguments[0]` (a path, or a name looked up in PATH) with the rest
// as its arguments in `directory`, stdin from /dev/null; kills it after
// `timeout_seconds`.
CommandRun run_command(const std::string& directory,
                       const std::vector<std::string>& arguments,
                       int timeout_seconds = 60);

// True when `name` is an executable file in one of PATH's directories.
bool command_exists(const std::string& name);

// Copies the files and directories under `from` into the existing
// directory `to`, keeping every byte.
void copy_tree(const std::string& from, const std::string& to);

}  // namespace tabulon::testing
