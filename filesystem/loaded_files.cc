/*
 * Passes each load on to the base file system and then, under the lock the queries share, records
 * its path by identity, or as unopened when it failed without one.
 */
#include "filesystem/loaded_files.h"

namespace tabulon {

LoadedFile LoadedFilesRecord::load_file(const std::string& path,
                                        std::uint64_t limit) {
  LoadedFile loaded = base_.load_file(path, limit);
  // A file refused as too large was still opened: its identity counts.
  if (loaded.identity.inode != 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // try_emplace leaves an existing entry alone, so a file loaded again by another name keeps its
    // first path.
    loaded_.try_emplace(loaded.identity, path);
  } else if (loaded.error != 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    unopened_.insert(path);
  }
  return loaded;
}

std::vector<std::string> LoadedFilesRecord::unopened() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return {unopened_.begin(), unopened_.end()};
}

const std::string* LoadedFilesRecord::loaded_as(
    const FileIdentity& identity) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = loaded_.find(identity);
  return found == loaded_.end() ? nullptr : &found->second;
}

}  // namespace tabulon
