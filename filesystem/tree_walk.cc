#include "filesystem/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

namespace tabulon {
namespace {

constexpr int DIRECTORY_FLAGS =
    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

std::string reason(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

FileIdentity identity_of(const struct stat& status) {
  return FileIdentity{status.st_dev, status.st_ino};
}

// One directory on the way down: the subdirectories still to visit.
struct Frame {
  std::vector<std::string> subdirectories;  // sorted
  std::size_t next = 0;
  std::size_t path_length = 0;  // of the directory's own path text
  FileIdentity identity;
  int descriptor = -1;  // open while the walk may need it; -1 when closed
};

// How many directories of the current path, counted from the top, the
// walk keeps open.
constexpr std::size_t HELD_DIRECTORIES = 32;

}  // namespace

bool is_excluded(const std::vector<std::string>& patterns,
                 std::string_view path, const std::string& name) {
  if (patterns.empty()) return false;
  const std::string whole(path);
  std::string_view relative = path;
  while (relative.starts_with("./")) relative.remove_prefix(2);
  const std::string trimmed(relative);
  for (const std::string& pattern : patterns) {
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0 ||
        ::fnmatch(pattern.c_str(), whole.c_str(), 0) == 0 ||
        ::fnmatch(pattern.c_str(), trimmed.c_str(), 0) == 0) {
      return true;
    }
  }
  return false;
}

namespace {

struct Walk {
  const std::vector<std::string>& extensions;
  const std::vector<std::string>& excludes;
  const std::function<void(std::size_t)>& progress;
  bool list_copybooks = false;  // fill WalkResult::copybooks
  WalkResult& result;
  // Every directory listed so far in the run: one reached again by
  // another PATH is not listed again.
  std::set<FileIdentity> listed;

  // Walks the directory open on `descriptor` (which this takes over),
  // named `path`.
  void walk_tree(int descriptor, std::string path);

  void warn(const std::string& path, std::string text, bool loses_sources) {
    result.warnings.push_back(WalkWarning{path, std::move(text)});
    if (loses_sources) result.incomplete = true;
  }

  // Reads the entries of the directory open on `descriptor` into `frame`
  // and the result; false when it cannot be listed.
  bool list_directory(int descriptor, std::string& path, Frame& frame);

  // Lists the copybook `name` of the directory open on `descriptor`, whose
  // d_type is `type` (`status` its lstat when `looked_at`): a regular file
  // or a link to one, nothing else.
  void take_copybook(int descriptor, const std::string& name,
                     unsigned char type, ino_t inode, bool looked_at,
                     struct stat& status, const Frame& frame);

  // Looks at one entry of a directory; `type` is its d_type.
  void take_entry(int descriptor, std::string& path, const std::string& name,
                  unsigned char type, ino_t inode, Frame& frame);
};

void append_name(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

void Walk::take_entry(int descriptor, std::string& path,
                      const std::string& name, unsigned char type, ino_t inode,
                      Frame& frame) {
  const bool source_name = has_source_extension(name, extensions);
  const std::size_t length = path.size();
  append_name(path, name);
  if (is_excluded(excludes, path, name)) {
    path.resize(length);
    return;
  }
  struct stat status;
  bool looked_at = false;
  if (type == DT_UNKNOWN) {
    // Some file systems leave the type out of the listing.
    if (::fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) ==
        0) {
      type = IFTODT(status.st_mode);
      looked_at = true;
    } else if (errno == ENOENT && source_name) {
      warn(path, "no longer exists; skipped", false);
    } else if (errno != ENOENT) {
      // A directory or a source may hide behind it.
      warn(path, reason("cannot be looked at", errno) + "; skipped", true);
    }
  }
  if (type == DT_DIR) {
    frame.subdirectories.push_back(name);
  } else if (!source_name && type != DT_UNKNOWN && list_copybooks &&
             has_copybook_extension(name)) {
    take_copybook(descriptor, name, type, inode, looked_at, status, frame);
  } else if (!source_name || type == DT_UNKNOWN) {
    // Not a source, or gone before it could be looked at (said above).
  } else if (type == DT_REG) {
    // The listing's inode number, on the directory's device, is the file's
    // identity (a regular file is no mount point): a look at each file
    // would cost a system call per source, a third of a run of many small
    // ones. One the listing left untyped was looked at above.
    const FileIdentity identity =
        looked_at ? identity_of(status)
                  : FileIdentity{frame.identity.device, inode};
    result.sources.push_back(WalkedSource{path, false, false, identity});
  } else if (type != DT_LNK) {
    warn(path, "not a regular file; skipped", false);
  } else if (::fstatat(descriptor, name.c_str(), &status, 0) != 0) {
    warn(path, reason("symbolic link cannot be followed", errno) + "; skipped",
         false);
  } else if (S_ISREG(status.st_mode)) {
    // A link to a file is a source like the file.
    result.sources.push_back(
        WalkedSource{path, false, true, identity_of(status)});
  } else if (!S_ISDIR(status.st_mode)) {
    // A link to a directory is never walked, and needs no warning.
    warn(path, "not a regular file; skipped", false);
  }
  path.resize(length);
}

void Walk::take_copybook(int descriptor, const std::string& name,
                         unsigned char type, ino_t inode, bool looked_at,
                         struct stat& status, const Frame& frame) {
  // The directory is the one listed last: list_directory adds it before
  // it takes its entries.
  const auto directory =
      static_cast<std::uint32_t>(result.directories.size() - 1);
  if (type == DT_REG) {
    // Identified as take_entry identifies a source, so that a file the run
    // reads as a source by another path compares equal.
    result.copybooks.push_back(WalkedCopybook{
        directory, false, name,
        looked_at ? identity_of(status)
                  : FileIdentity{frame.identity.device, inode}});
  } else if (type == DT_LNK &&
             ::fstatat(descriptor, name.c_str(), &status, 0) == 0 &&
             S_ISREG(status.st_mode)) {
    result.copybooks.push_back(
        WalkedCopybook{directory, true, name, identity_of(status)});
  }
}

bool Walk::list_directory(int descriptor, std::string& path, Frame& frame) {
  // fdopendir takes over the descriptor it is given; the walk keeps its
  // own to open the subdirectories from.
  const int listing = ::dup(descriptor);
  DIR* directory = listing < 0 ? nullptr : ::fdopendir(listing);
  if (directory == nullptr) {
    const int error = errno;
    if (listing >= 0) ::close(listing);
    warn(path, reason("cannot read directory", error), true);
    return false;
  }
  struct Entry {
    std::string name;
    unsigned char type;
    ino_t inode;
  };
  std::vector<Entry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) break;
    if (entry->d_name[0] == '.') continue;  // hidden, "." and ".."
    entries.push_back(Entry{entry->d_name, entry->d_type, entry->d_ino});
  }
  const int error = errno;
  ::closedir(directory);
  if (error != 0) {
    warn(path, reason("cannot read directory", error), true);
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  frame.path_length = path.size();
  result.directories.push_back(path);
  bool copybooks = false;
  for (const Entry& entry : entries) {
    copybooks = copybooks || (entry.type != DT_DIR &&
                              has_copybook_extension(entry.name));
    take_entry(descriptor, path, entry.name, entry.type, entry.inode, frame);
  }
  if (copybooks) result.copybook_directories.push_back(path);
  if (progress) progress(result.sources.size());
  return true;
}

void Walk::walk_tree(int descriptor, std::string path) {
  std::vector<Frame> stack(1);
  struct stat status;
  if (::fstat(descriptor, &status) != 0) {
    warn(path, reason("cannot open directory", errno), true);
    ::close(descriptor);
    return;
  }
  stack.back().identity = identity_of(status);
  if (!listed.insert(stack.back().identity).second ||
      !list_directory(descriptor, path, stack.back())) {
    ::close(descriptor);
    return;
  }
  stack.back().descriptor = descriptor;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.subdirectories.size()) {
      const int finished = top.descriptor;
      stack.pop_back();
      if (stack.empty()) {
        ::close(finished);
        break;
      }
      Frame& parent = stack.back();
      path.resize(parent.path_length);
      if (parent.descriptor < 0) {
        parent.descriptor = ::openat(finished, "..", DIRECTORY_FLAGS);
        if (parent.descriptor >= 0 &&
            (::fstat(parent.descriptor, &status) != 0 ||
             !(identity_of(status) == parent.identity))) {
          ::close(parent.descriptor);
          parent.descriptor = -1;
        }
        if (parent.descriptor < 0) {
          // Moved away while the walk was below it: what is left of it
          // and of the directories between it and the nearest one still
          // open cannot be reached by descriptor any more.
          warn(path,
               "directory moved while it was read; the rest of it skipped",
               true);
          while (stack.back().descriptor < 0) stack.pop_back();
          path.resize(stack.back().path_length);
        }
      }
      ::close(finished);
      continue;
    }
    const std::string& name = top.subdirectories[top.next++];
    path.resize(top.path_length);
    append_name(path, name);
    const int child = ::openat(top.descriptor, name.c_str(), DIRECTORY_FLAGS);
    if (child < 0) {
      // ELOOP or ENOTDIR: it was replaced by a link or a file since it was
      // listed, and neither is walked.
      if (errno == ENOENT) {
        warn(path, "no longer exists; skipped", false);
      } else if (errno != ELOOP && errno != ENOTDIR) {
        warn(path, reason("cannot open directory", errno), true);
      }
      continue;
    }
    Frame frame;
    frame.descriptor = child;
    if (::fstat(child, &status) != 0) {
      warn(path, reason("cannot open directory", errno), true);
      ::close(child);
      continue;
    }
    frame.identity = identity_of(status);
    bool loop = false;
    for (const Frame& above : stack)
      loop = loop || above.identity == frame.identity;
    if (loop) {
      warn(path, "directory holds itself (a file system loop); skipped", false);
      ::close(child);
      continue;
    }
    if (!listed.insert(frame.identity).second) {
      ::close(child);  // walked already, from another PATH
      continue;
    }
    if (!list_directory(child, path, frame)) {
      ::close(child);
      continue;
    }
    // The directories nearest the top stay open, so that a directory
    // moved elsewhere while the walk is below it costs nothing of the
    // rest. Deeper ones are closed and opened again through ".." (checked
    // to be the same directory) on the way back up, so that a tree
    // thousands of levels deep needs no more descriptors than a shallow
    // one.
    if (stack.size() > HELD_DIRECTORIES) {
      ::close(top.descriptor);
      top.descriptor = -1;
    }
    stack.push_back(std::move(frame));
  }
}

}  // namespace

WalkResult walk_paths(const std::vector<std::string>& paths,
                      const std::vector<std::string>& extensions,
                      const std::function<void(std::size_t)>& progress,
                      const std::vector<std::string>& excludes,
                      bool copybooks) {
  enum class Kind : std::uint8_t { file, directory, other, again };
  WalkResult result;
  std::vector<Kind> kinds;
  std::vector<FileIdentity> identities;
  std::vector<bool> links;
  std::set<FileIdentity> named;
  for (const std::string& path : paths) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
      result.inaccessible.push_back(WalkWarning{path, std::strerror(errno)});
      kinds.push_back(Kind::other);
      identities.emplace_back();
      links.push_back(false);
      continue;
    }
    identities.push_back(identity_of(status));
    kinds.push_back(!named.insert(identities.back()).second ? Kind::again
                    : S_ISREG(status.st_mode)               ? Kind::file
                    : S_ISDIR(status.st_mode)               ? Kind::directory
                                                            : Kind::other);
    struct stat own;
    links.push_back(::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode));
  }
  if (!result.inaccessible.empty()) return result;
  Walk walk{extensions, excludes, progress, copybooks, result, {}};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (kinds[i] == Kind::again) {
      // Named before: its sources are there already.
    } else if (kinds[i] == Kind::file) {
      result.sources.push_back(
          WalkedSource{paths[i], true, links[i], identities[i]});
    } else if (kinds[i] == Kind::other) {
      // A FIFO named here would keep the reader waiting for a writer that
      // may never come; a device could be endless.
      result.warnings.push_back(
          WalkWarning{paths[i], "not a regular file or directory; skipped"});
      result.incomplete = true;
    } else {
      // The PATH may be a link to a directory: it was named, so it is
      // followed (no O_NOFOLLOW here, unlike every directory below it).
      const int descriptor =
          ::open(paths[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (descriptor < 0) {
        result.warnings.push_back(
            WalkWarning{paths[i], reason("cannot open directory", errno)});
        result.incomplete = true;
        continue;
      }
      walk.walk_tree(descriptor, paths[i]);
    }
  }
  return result;
}

bool has_source_extension(std::string_view file_name,
                          const std::vector<std::string>& extensions) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = file_name.substr(dot + 1);
  for (const std::string& wanted : extensions) {
    if (wanted.size() != extension.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < wanted.size() && same; ++i) {
      const char c = extension[i];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) ==
             wanted[i];
    }
    if (same) return true;
  }
  return false;
}

bool has_copybook_extension(std::string_view file_name) {
  static const std::vector<std::string> COPYBOOK_EXTENSIONS{"cpy", "copy"};
  return has_source_extension(file_name, COPYBOOK_EXTENSIONS);
}

WalkResult FileSystem::walk(const WalkRequest& request) {
  return walk_paths(request.paths, request.extensions, request.progress,
                    request.excludes, request.copybooks);
}

}  // namespace tabulon
