// filesystem/long_path.h: paths longer than the system takes by name.
//
// A path of PATH_MAX bytes or more fails in every system call that takes
// a name (ENAMETOOLONG), yet a deep tree holds such files. Here such a
// path becomes a directory descriptor and a name in it: the directories
// on the way are opened a piece of under PATH_MAX bytes at a time, each
// piece relative to the directory before it, which resolves links and
// ".." exactly as the system resolves the whole path. Used by filesystem/
// only; nothing here prints or allocates more than the path's length.
#pragma once

#include <fcntl.h>
#include <limits.h>

#include <string>

namespace tabulon {

// Where a path lies, as *at() system calls take it: `directory` and
// `name`. For a path shorter than PATH_MAX, AT_FDCWD and the path itself,
// with no system call; otherwise a descriptor of the path's directory,
// open while this lives, and the last component.
class PathAt {
 public:
  PathAt() = default;
  ~PathAt();
  PathAt(const PathAt&) = delete;
  PathAt& operator=(const PathAt&) = delete;

  // False with errno set when a directory on the way cannot be opened.
  [[nodiscard]] bool locate(const std::string& path);

  int directory = AT_FDCWD;
  const char* name = "";

 private:
  int owned = -1;
  std::string last;
};

// Opens the directory `path` (of any length) with `flags` added to
// O_RDONLY | O_DIRECTORY | O_CLOEXEC; -1 with errno set when it fails.
[[nodiscard]] int open_directory(const std::string& path, int flags = 0);

// The directory that holds `path`, opened as open_directory opens one;
// a path with no "/" gives ".". The caller closes it.
[[nodiscard]] int open_directory_of(const std::string& path);

}  // namespace tabulon
