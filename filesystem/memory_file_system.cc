/*
 * Answers file system calls from two maps, one of files and one of directories, both keyed by
 * normalised absolute path. The queries first pass their path through absolute(), so different
 * spellings of one path meet at the same key. Adding a file also records the directories above it,
 * which is what lets walks and listings find it. Opening, loading and walking hand out identities
 * built from one device number and a counter shared by files and directories. Directories hold no
 * list of their contents: names_in and list_directory work these out by scanning the keys of both
 * maps.
 */
#include "filesystem/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "filesystem/display_path.h"
#include "filesystem/tree_walk.h"

namespace tabulon {
namespace {

// A device number no real file system has, so that identities of files
// in memory never equal those of files on disk.
constexpr dev_t MEMORY_DEVICE = static_cast<dev_t>(-2);

// Borrows the text instead of copying it, so the stored file must stay in place and unchanged for
// as long as this reader is used.
class MemorySequentialFile final : public SequentialFile {
 public:
  MemorySequentialFile(std::string_view text, std::uint64_t bound)
      : text_(text) {
    // The bound is the size at opening, which may be below the text's length; the bytes past it
    // are never handed out, only reported through `grew`.
    size = bound;
  }

  std::size_t read(std::span<char> buffer) override {
    const std::uint64_t left = size - taken_;
    // Growth is noticed only by the read that finds nothing left. With 10 bytes of text, a bound
    // of 6 and a buffer of 4, the reads return 4, 2 and then 0, and the last one sets `grew`.
    if (left == 0) {
      grew = text_.size() > size;
      return 0;
    }
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    std::memcpy(buffer.data(), text_.data() + taken_, count);
    taken_ += count;
    return count;
  }

 private:
  std::string_view text_;
  std::uint64_t taken_ = 0;
};

// Gives "/a" for "/a/b" and "/" for "/a". A path without a slash also gives "/", so the loops that
// climb until "/" come to an end.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

std::string MemoryFileSystem::absolute(std::string_view path) const {
  if (!path.empty() && path[0] == '/') return normalised_path(path, true);
  // With the current directory "/work", "x" is looked up as "/work/x".
  return normalised_path(current_ + "/" + std::string(path), true);
}

void MemoryFileSystem::add_file(std::string_view path, std::string_view text,
                                std::uint64_t size_when_opened) {
  const std::string at = absolute(path);
  // Adding a path again reuses its entry but gives it a new inode, so its identity differs from
  // the one handed out before.
  File& file = files_[at];
  file.text = text;
  // The default of UINT64_MAX is cut to the text's length here, which makes a file that does not
  // grow.
  file.size_when_opened =
      std::min<std::uint64_t>(size_when_opened, text.size());
  file.inode = next_inode_++;
  for (std::string directory = parent_of(at); directory != "/";
       directory = parent_of(directory)) {
    // A directory already present keeps its inode, though the counter still moves on. In an empty
    // tree, "/work/a/x" takes 1, "/work/a" 2 and "/work" 3; adding "/work/a/y" then takes 4 and
    // passes over 5 and 6. Inodes are therefore unique but not consecutive.
    directories_.try_emplace(directory, next_inode_++);
  }
}

void MemoryFileSystem::add_directory(std::string_view path) {
  for (std::string directory = absolute(path); directory != "/";
       directory = parent_of(directory)) {
    directories_.try_emplace(directory, next_inode_++);
  }
}

void MemoryFileSystem::set_current_directory(std::string_view path) {
  // Not joined to the previous current directory, so the path must be absolute. Nor is the
  // directory added to the tree.
  current_ = normalised_path(path, true);
}

const MemoryFileSystem::File* MemoryFileSystem::find(
    const std::string& path) const {
  const auto found = files_.find(absolute(path));
  return found == files_.end() ? nullptr : &found->second;
}

bool MemoryFileSystem::is_directory(const std::string& absolute_path) const {
  // The root exists without an entry. Every other directory, the current one included, exists only
  // once it or something below it has been added.
  return absolute_path == "/" || directories_.contains(absolute_path);
}

OpenedFile MemoryFileSystem::open_sequential(const std::string& path) {
  OpenedFile opened;
  const File* file = find(path);
  if (file == nullptr) {
    // A directory is reported as not regular with no error set; ENOENT is kept for a path that is
    // in neither map.
    opened.not_regular = is_directory(absolute(path));
    if (!opened.not_regular) opened.error = ENOENT;
    return opened;
  }
  opened.identity = FileIdentity{MEMORY_DEVICE, file->inode};
  opened.file = std::make_unique<MemorySequentialFile>(file->text,
                                                       file->size_when_opened);
  return opened;
}

LoadedFile MemoryFileSystem::load_file(const std::string& path,
                                       std::uint64_t limit) {
  LoadedFile loaded;
  const File* file = find(path);
  if (file == nullptr) {
    loaded.not_regular = is_directory(absolute(path));
    if (!loaded.not_regular) loaded.error = ENOENT;
    return loaded;
  }
  loaded.identity = FileIdentity{MEMORY_DEVICE, file->inode};
  // The limit is compared with the size at opening, so text that arrives later cannot make a file
  // too large. The identity is already filled in by then.
  if (file->size_when_opened > limit) {
    loaded.too_large = true;
    return loaded;
  }
  loaded.text = file->text.substr(0, file->size_when_opened);
  loaded.grew = file->text.size() > file->size_when_opened;
  return loaded;
}

bool MemoryFileSystem::is_regular_file(const std::string& path) {
  return find(path) != nullptr;
}

std::vector<std::string> MemoryFileSystem::names_in(
    const std::string& absolute_path) const {
  std::vector<std::string> names;
  // The closing slash keeps siblings apart: "/work/ab" does not start with "/work/a/".
  const std::string prefix = absolute_path == "/" ? "/" : absolute_path + "/";
  const auto take = [&](const std::string& path) {
    if (!path.starts_with(prefix) || path.size() == prefix.size()) return;
    const std::string_view rest = std::string_view(path).substr(prefix.size());
    // A further slash means the path lies deeper than this directory.
    if (rest.find('/') == std::string_view::npos) names.emplace_back(rest);
  };
  for (const auto& [path, file] : files_) take(path);
  for (const auto& [path, inode] : directories_) take(path);
  // Each map is in order by itself, but the directories were appended after the files, so the
  // joined list needs sorting.
  std::sort(names.begin(), names.end());
  return names;
}

WalkResult MemoryFileSystem::walk(const WalkRequest& request) {
  WalkResult result;
  for (const std::string& path : request.paths) {
    const std::string at = absolute(path);
    if (!files_.contains(at) && !is_directory(at)) {
      result.inaccessible.push_back({path, std::strerror(ENOENT)});
    }
  }
  // One missing path stops the whole walk, after all the missing ones have been collected.
  if (!result.inaccessible.empty()) return result;
  std::set<std::string> named;
  std::set<std::string> listed;
  // The walk of one directory: its sources in name order, then each of
  // its directories in turn, as the system's walk goes.
  const auto walk_directory = [&](const auto& self, const std::string& shown,
                                  const std::string& at) -> void {
    // A directory reached twice, as when both it and its parent are named, is listed only the
    // first time.
    if (!listed.insert(at).second) return;
    // The index this directory is about to get in the result, which its copybooks refer to.
    const std::size_t directory = result.directories.size();
    result.directories.push_back(shown);
    bool copybooks = false;
    std::vector<std::pair<std::string, std::string>> below;
    for (const std::string& name : names_in(at)) {
      if (name[0] == '.') continue;
      const std::string child = at == "/" ? "/" + name : at + "/" + name;
      // Decided before the exclusions are applied and whether or not copybooks were requested, so
      // an excluded copybook still marks its directory.
      copybooks =
          copybooks || (!is_directory(child) && has_copybook_extension(name));
      std::string path = shown;
      if (!path.empty() && path.back() != '/') path += '/';
      path += name;
      if (is_excluded(request.excludes, path, name)) continue;
      if (is_directory(child)) {
        // Kept for later, so that all the sources of this directory precede those below it.
        below.emplace_back(std::move(path), child);
      } else if (has_source_extension(name, request.extensions)) {
        result.sources.push_back(
            WalkedSource{path, false, false,
                         FileIdentity{MEMORY_DEVICE, files_.at(child).inode}});
      } else if (request.copybooks && has_copybook_extension(name)) {
        result.copybooks.push_back(WalkedCopybook{
            static_cast<std::uint32_t>(directory), false, name,
            FileIdentity{MEMORY_DEVICE, files_.at(child).inode}});
      }
    }
    if (copybooks) result.copybook_directories.push_back(shown);
    // Reports the running total for the whole walk, once for each directory listed.
    if (request.progress) request.progress(result.sources.size());
    for (const auto& [path, child] : below) self(self, path, child);
  };
  for (const std::string& path : request.paths) {
    const std::string at = absolute(path);
    // Compares absolute paths, so "x" and "./x" count as one request and the first spelling is the
    // one shown.
    if (!named.insert(at).second) continue;
    const auto file = files_.find(at);
    if (file != files_.end()) {
      result.sources.push_back(WalkedSource{
          path, true, false, FileIdentity{MEMORY_DEVICE, file->second.inode}});
    } else {
      walk_directory(walk_directory, path, at);
    }
  }
  return result;
}

bool MemoryFileSystem::list_directory(const std::string& directory,
                                      std::vector<std::string>& names) {
  // Cleared before the check, so the list is empty on failure too.
  names.clear();
  const std::string at = absolute(directory.empty() ? "." : directory);
  if (!is_directory(at)) return false;
  const std::string prefix = at == "/" ? "/" : at + "/";
  const auto take = [&](const std::string& path) {
    if (!path.starts_with(prefix) || path.size() == prefix.size()) return;
    const std::string_view rest = std::string_view(path).substr(prefix.size());
    if (rest.find('/') == std::string_view::npos) names.emplace_back(rest);
  };
  // Unlike names_in, the result is not sorted as a whole: names of files come first, then those of
  // directories.
  for (const auto& [path, file] : files_) take(path);
  for (const auto& [path, inode] : directories_) take(path);
  return true;
}

bool MemoryFileSystem::current_directory(std::string& path) {
  path = current_;
  return true;
}

bool MemoryFileSystem::real_path(const std::string& path,
                                 std::string& resolved) {
  // Written even when nothing exists there and the result is false.
  resolved = absolute(path);
  return files_.contains(resolved) || is_directory(resolved);
}

bool MemoryFileSystem::same_file(const std::string& a, const std::string& b) {
  std::string first;
  std::string second;
  // Both paths must exist; two equal spellings of a missing path are not the same file.
  return real_path(a, first) && real_path(b, second) && first == second;
}

}  // namespace tabulon
