// filesystem/display_path.h: how every output and message names a file.
//
// One rule for every path the tools show, so that a file reached by two
// spellings ("./a/b.cbl", "a//b.cbl", "$PWD/a/b.cbl") is shown, sorted
// and compared as one. Asks the file system (filesystem/file_system.h)
// only for what the rule needs: the current directory and, for a "..",
// the real directory before it.
#pragma once

#include <string>
#include <string_view>

#include "filesystem/file_system.h"

namespace tabulon {

// `path` as the outputs show it: "." segments and repeated slashes
// dropped, ".." taken with the segment before it, and relative to the
// current directory when it lies below it; otherwise as given, so
// normalised. For a path that holds "..", where a symbolic link before it
// makes the lexical parent differ from the real one, the real path of its
// directory decides whether it lies below; outside, a ".." stays where
// dropping it would name another directory. Asks `files` for the current
// directory (and for a ".." the real directory) only for an absolute path
// or one that holds ".."; asked again each time, so a caller may change
// directory between calls.
std::string display_path(FileSystem& files, std::string_view path);

// display_path on the system's own file system.
std::string display_path(std::string_view path);

// `path` with its "." segments and repeated slashes dropped and, when
// `resolve_parents`, each ".." taken with the segment before it (a ".."
// at the root stays at the root; one with nothing before it stays); "."
// for a path that names the current directory.
std::string normalised_path(std::string_view path, bool resolve_parents);

}  // namespace tabulon
