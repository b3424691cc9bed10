// filesystem/memory_file_system.h: a file system held in memory, for
// tests.
//
// Holds regular files by path, their directories implied by them, and a
// current directory, so that the readers' tests describe a tree in a
// table instead of writing scratch files. Paths are taken lexically
// (normalised_path): there are no links, and ".." is the parent written
// before it. A file may be made to grow while it is read, as a file that
// another program appends to does. Not safe for use from several threads
// while files are added.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "filesystem/file_system.h"

namespace tabulon {

class MemoryFileSystem final : public FileSystem {
 public:
  // Adds or replaces the file at `path` (relative to the current
  // directory, or absolute). With `size_when_opened` below the text's
  // size, an open sees that many bytes, and the rest arrives while it is
  // read: the reader stops at the first ones and is told that it grew.
  void add_file(std::string_view path, std::string_view text,
                std::uint64_t size_when_opened = UINT64_MAX);

  // Adds a directory with no files in it (one with files exists anyway).
  void add_directory(std::string_view path);

  // The absolute directory that relative paths start from: "/work" until
  // set.
  void set_current_directory(std::string_view path);

  // The walk of filesystem/tree_walk.h over the tree in memory, where
  // there are no links, FIFOs or unreadable directories to warn about.
  WalkResult walk(const WalkRequest& request) override;
  OpenedFile open_sequential(const std::string& path) override;
  LoadedFile load_file(const std::string& path, std::uint64_t limit) override;
  bool is_regular_file(const std::string& path) override;
  bool list_directory(const std::string& directory,
                      std::vector<std::string>& names) override;
  bool current_directory(std::string& path) override;
  bool real_path(const std::string& path, std::string& resolved) override;
  bool same_file(const std::string& a, const std::string& b) override;

 private:
  struct File {
    std::string text;
    std::uint64_t size_when_opened = 0;
    ino_t inode = 0;
  };
  std::string absolute(std::string_view path) const;
  const File* find(const std::string& path) const;
  bool is_directory(const std::string& absolute_path) const;
  // The names in the directory at `absolute_path`, sorted.
  std::vector<std::string> names_in(const std::string& absolute_path) const;

  std::map<std::string, File> files_;  // by absolute path
  std::map<std::string, ino_t> directories_;
  std::string current_ = "/work";
  ino_t next_inode_ = 1;
};

}  // namespace tabulon
