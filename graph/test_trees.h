// graph/test_trees.h: deep directory trees for the tests of graph/.
//
// Paths longer than PATH_MAX cannot be made or removed by name, so these
// helpers go one directory at a time by descriptor.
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

}  // namespace tabulon::testing
