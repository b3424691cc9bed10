// lsp/workspace/overlay_file_system.h: the disk as the editor sees it.
//
// A FileSystem (filesystem/file_system.h) that answers for the files the
// editor has open with their editor texts and for every other file with
// the disk's, so that the reader and the copybook search take an unsaved
// buffer exactly where they would take its file, copybooks included, and
// never learn the difference. An open file that does not exist on disk
// yet is a regular file of its directory. The texts are borrowed: they
// must stay unchanged while the file system is used, from any number of
// threads (nothing in it changes after construction).
#pragma once

#include <map>
#include <string>

#include "filesystem/file_system.h"

namespace tabulon {

class OverlayFileSystem final : public FileSystem {
 public:
  // `texts`: absolute path -> the editor's text of that file.
  OverlayFileSystem(FileSystem& base, std::map<std::string, const std::string*> texts);

  OpenedFile open_sequential(const std::string& path) override;
  LoadedFile load_file(const std::string& path, std::uint64_t limit) override;
  bool is_regular_file(const std::string& path) override;
  bool list_directory(const std::string& directory,
                      std::vector<std::string>& names) override;
  bool current_directory(std::string& path) override;
  bool real_path(const std::string& path, std::string& resolved) override;
  bool same_file(const std::string& a, const std::string& b) override;

 private:
  // The editor's text of `path`, or nullptr.
  const std::string* overlay(const std::string& path, std::size_t* index) const;

  FileSystem& base_;
  std::map<std::string, const std::string*> texts_;
  std::string current_;  // the base's current directory, for relative paths
};

}  // namespace tabulon
