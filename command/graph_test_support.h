// command/graph_test_support.h: what the tests of command/ share.
//
// Deep directory trees (paths longer than PATH_MAX cannot be made or
// removed by name, so these functions go one directory at a time by
// descriptor) and the summary with its time taken out.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tabulon::testing {

// Makes `top` in the current directory and under it a chain of
// directories named `component`, until the chain's path reaches at least
// `length` bytes, then writes `files` (name, content) into the deepest
// one. Returns the deepest directory's path, relative to the current
// directory.
std::string make_deep_tree(
    const std::string& top, const std::string& component, std::size_t length,
    const std::vector<std::pair<std::string, std::string>>& files);

// Removes `top` (in the current directory) with everything below it.
void remove_deep_tree(const std::string& top);

// `err` with the time at the end of the summary ("0.04 s" before a line
// end), the one figure that changes from run to run, written "T s".
std::string without_time(std::string err);

}  // namespace tabulon::testing
