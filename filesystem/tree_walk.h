// filesystem/tree_walk.h: the sources under the PATHs of a run.
//
// Owns the walk of the PATH operands: which PATHs exist, which files are
// sources, and every way a tree can be turned against a walk. A directory
// is walked through descriptors (openat, fdopendir), never by full path,
// so depth and path length cost no system call a PATH_MAX, and at most 33
// directories are open at any time however deep the tree is (the top of
// the current path; a deeper parent is opened again through ".." and
// checked to be the same directory). A directory moved away while the
// walk is below it loses only its own remaining entries, with a warning.
// Symbolic links to directories are never followed and a directory met
// again below itself (a bind mount) is skipped, so the walk always ends.
// Entries are visited in bytewise name order, so that warnings come in the
// same order whatever order the directory yields. Leaves reading the
// sources to others; prints nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filesystem/file_system.h"

namespace tabulon {

struct WalkedSource {
  // The PATH operand, or it joined with the names below it by "/": a
  // path to open relative to the current directory (it may be longer than
  // PATH_MAX when the tree is deep).
  std::string path;
  bool named = false;     // the PATH itself, not found in a directory
  bool link = false;      // a symbolic link to the file
  FileIdentity identity;  // the file it is (through a link)
};

// A file with a copybook extension (has_copybook_extension) that the walk
// met in a directory and did not take as a source: a copybook of the tree,
// whether or not a COPY reads it. Its path is the directory's, so that a
// tree of many copybooks keeps each folder's path once.
struct WalkedCopybook {
  std::uint32_t directory = 0;  // index into WalkResult::directories
  bool link = false;            // a symbolic link to the file
  std::string name;             // the entry's name in that directory
  FileIdentity identity;        // the file it is (through a link)
};

// Something the walk could not take as it stood, for a "FILE: text" line.
struct WalkWarning {
  std::string path;  // as in WalkedSource::path
  std::string text;  // the message after "FILE: "
};

struct WalkResult {
  // PATHs that could not be found or examined, each with its reason
  // ("No such file or directory"): the run must not go on.
  std::vector<WalkWarning> inaccessible;
  std::vector<WalkedSource> sources;  // in walk order, duplicates possible
  std::vector<WalkWarning> warnings;  // in walk order
  // Every directory listed, in walk order (as WalkedSource::path names
  // files), and those of them that hold a file with a copybook extension
  // (has_copybook_extension): where the copybook search looks after -I.
  std::vector<std::string> directories;
  std::vector<std::string> copybook_directories;
  // Only when WalkRequest::copybooks asks: the copybooks of the tree, in
  // walk order, each regular file (or symbolic link to one) once per path
  // that leads to it.
  std::vector<WalkedCopybook> copybooks;
  // Some of the tree could not be read: a directory that refuses to be
  // opened or listed, a PATH that is no regular file or directory.
  bool incomplete = false;
};

// Whether one of the --exclude `patterns` matches the entry `name` at
// `path` (the walk's path, which starts with its PATH operand): the name
// alone, the path, or the path without a leading "./", so that `old`,
// `src/old` and `*/old/*` all say what a user means.
[[nodiscard]] bool is_excluded(const std::vector<std::string>& patterns,
                               std::string_view path, const std::string& name);

// What FileSystem::walk is asked: walk_paths's arguments.
struct WalkRequest {
  std::vector<std::string> paths;
  std::vector<std::string> extensions;
  std::vector<std::string> excludes;
  std::function<void(std::size_t sources_found)> progress;
  bool copybooks = false;  // fill WalkResult::copybooks
};

// Checks every PATH first (following a symbolic link named as a PATH);
// when one is inaccessible, returns with `inaccessible` filled and walks
// nothing. A PATH that names a file or directory an earlier PATH named
// (by device and inode) is skipped, and a directory is walked once in a
// run however many PATHs reach it (one named inside another), so that
// naming a folder 200 times costs what naming it once does; a source may
// still come twice, by a link or a hard link (see `identity`). Otherwise a PATH
// that is a file is a source whatever its name; a directory is walked
// recursively, skipping entries whose name starts with ".", taking regular
// files (and symbolic links to them) whose extension is in `extensions` (lower
// case, no dot; any case matches), and skipping with a warning a FIFO, device
// or socket that has such an extension or a link that leads nowhere. An entry
// that is gone by the time the walk opens it (ENOENT) gives a warning but
// leaves the result complete: the tree as it now stands has no such entry.
// `progress`, when given, hears the number of sources found so far after
// each directory listed. An entry below a PATH that one of `excludes`
// matches (shell patterns, as fnmatch(3) takes them without flags, so `*`
// matches a `/` too) against its name, its path (the PATH joined with the
// names below it) or that path without a leading "./" is left out: a
// directory is not walked, a file is no source. The PATHs themselves are
// never left out. With `copybooks`, each entry of a directory walked that
// has a copybook extension, is no source and is a regular file or a
// symbolic link to one is listed in WalkResult::copybooks; anything else
// of that name is passed over without a warning, as it is no source.
WalkResult walk_paths(
    const std::vector<std::string>& paths,
    const std::vector<std::string>& extensions,
    const std::function<void(std::size_t sources_found)>& progress = {},
    const std::vector<std::string>& excludes = {}, bool copybooks = false);

// Whether `file_name` (a name, not a path) ends in a dot and one of the
// extensions, compared case-insensitively. A name that only starts with a
// dot has no extension.
[[nodiscard]] bool has_source_extension(
    std::string_view file_name, const std::vector<std::string>& extensions);

// Whether `file_name` has an extension that only copybooks have: .cpy or
// .copy, in any case.
[[nodiscard]] bool has_copybook_extension(std::string_view file_name);

}  // namespace tabulon
