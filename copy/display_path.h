// copy/display_path.h: how the outputs and messages name a file.
//
// Asks the system for the current directory and, for a path with "..",
// for the real directory; never opens a file.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// `path` as the outputs show it: "." segments and repeated slashes
// dropped, ".." taken with the segment before it, and relative to the
// current directory when it lies below it; otherwise as given, so
// normalised. For a path that holds "..", where a symbolic link before it
// makes the lexical parent differ from the real one, the real path of its
// directory decides whether it lies below; outside, a ".." stays where
// dropping it would name another directory. Asks the system for the
// current directory (and for a ".." the real directory) only for an
// absolute path or one that holds "..".
std::string display_path(std::string_view path);

}  // namespace tabulon
