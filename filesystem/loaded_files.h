// filesystem/loaded_files.h: a file system that remembers what it loaded.
//
// Reads through another FileSystem and keeps, for each file it loaded
// whole (the copybooks of a run: sources are read as SequentialFiles),
// its identity and the path it was loaded by, so that the command can
// tell afterwards whether a name it is about to replace is one of them
// (and which copybooks of the tree were read), and the paths it could
// not open at all.
// Safe on any thread, as the FileSystem it reads through must be.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "filesystem/file_system.h"

namespace tabulon {

class LoadedFilesRecord final : public FileSystem {
 public:
  explicit LoadedFilesRecord(FileSystem& base) : base_(base) {}

  OpenedFile open_sequential(const std::string& path) override {
    return base_.open_sequential(path);
  }
  LoadedFile load_file(const std::string& path, std::uint64_t limit) override;
  bool is_regular_file(const std::string& path) override {
    return base_.is_regular_file(path);
  }
  bool list_directory(const std::string& directory,
                      std::vector<std::string>& names) override {
    return base_.list_directory(directory, names);
  }
  bool current_directory(std::string& path) override {
    return base_.current_directory(path);
  }
  bool real_path(const std::string& path, std::string& resolved) override {
    return base_.real_path(path, resolved);
  }
  bool same_file(const std::string& a, const std::string& b) override {
    return base_.same_file(a, b);
  }

  // The path a file of `identity` was loaded by, or nullptr when none
  // was. Only once the loading threads are done.
  [[nodiscard]] const std::string* loaded_as(
      const FileIdentity& identity) const;

  // The paths of the loads that failed before the file was opened, so
  // that its identity is not known (permission refused, gone), each once,
  // sorted. Only once the loading threads are done.
  [[nodiscard]] std::vector<std::string> unopened() const;

 private:
  FileSystem& base_;
  mutable std::mutex mutex_;
  std::map<FileIdentity, std::string> loaded_;  // the first path of each
  std::set<std::string> unopened_;
};

}  // namespace tabulon
