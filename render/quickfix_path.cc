/*
 * Writes a path for a quickfix line and, apart from that, finds the paths that such a line cannot
 * carry faithfully. Both public functions read the original path, so neither needs the other to
 * run first.
 */
#include "render/quickfix_path.h"

#include <cstddef>

namespace tabulon {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first ":DIGITS:" in `path`, as it stands there; "" when none.
std::string_view line_number_inside(std::string_view path) {
  for (std::size_t colon = path.find(':'); colon != std::string_view::npos;
       colon = path.find(':', colon + 1)) {
    // The colon after a failed try may open the next: in "a::5:" the first colon has no digit
    // after it, and the second gives ":5:".
    std::size_t end = colon + 1;
    while (end < path.size() && is_digit(path[end])) ++end;
    if (end > colon + 1 && end < path.size() && path[end] == ':') {
      return path.substr(colon, end + 1 - colon);
    }
  }
  return {};
}

}  // namespace

void append_quickfix_path(std::string& out, std::string_view path) {
  if (!path.empty() && path.front() != '/' && path.front() != '.' &&
      path.find(':') != std::string_view::npos) {
    out += "./";
  }
  for (const char c : path) {
    if (c == '\n') {
      out += "\\x0A";
    } else if (c == '\r') {
      out += "\\x0D";
    } else {
      out += c;
    }
  }
}

std::string quickfix_path_problem(std::string_view path) {
  // A line end is looked for first, so a path with both problems gets this message alone.
  if (path.find_first_of("\n\r") != std::string_view::npos) {
    return "this path holds a line end, which the quickfix lines write "
           "escaped: an editor cannot open the file from them";
  }
  const std::string_view number = line_number_inside(path);
  if (!number.empty()) {
    return "this path holds '" + std::string(number) +
           "', which an editor reading the quickfix lines takes for the end "
           "of the file name and a line number";
  }
  return {};
}

}  // namespace tabulon
