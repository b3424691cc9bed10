// filesystem/file_system.h: the one layer through which tabulon-graph
// touches files.
//
// Owns every question the pipeline asks of the file system: opening a
// source for reading, whether a name is a regular file, the names in a
// directory (for the copybook search), loading a copybook whole, and the
// display paths of files (the current directory and real directories that
// display_path needs). Everything above this layer works on paths as
// strings and never calls the system itself, so that a test can run the
// readers on a MemoryFileSystem (filesystem/memory_file_system.h) instead
// of scratch files. How the PATHs are walked is filesystem/tree_walk.h;
// replacing the -o file is filesystem/output_file.h.
//
// Paths of any length are taken as they are: the real file system opens a
// path of PATH_MAX bytes or more through the directories that lead to it,
// a piece at a time, so that no caller ever needs another name for a file
// (and no finished text ever needs its paths rewritten).
//
// Every read is bounded before it allocates: a file is read only up to
// the size it had when it was opened, and a file that was larger by the
// time its end was reached says so (`grew`), so that a file that keeps
// growing can neither hold the run nor take its memory. Nothing here
// prints, throws or ends the run; failures come back as errno values.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// Which file a path leads to, for cycles and for "the same file twice".
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
  auto operator<=>(const FileIdentity&) const = default;
};

// A file open for reading from its first byte on, never past the size it
// had when it was opened.
class SequentialFile {
 public:
  virtual ~SequentialFile() = default;

  // Up to `buffer.size()` next bytes into `buffer`: how many, 0 at the
  // end. A failed read gives 0 with `error` set; reading stops there. At
  // the end, `grew` tells that the file held more than it did when it was
  // opened: those bytes are not read.
  [[nodiscard]] virtual std::size_t read(std::span<char> buffer) = 0;

  int error = 0;
  bool grew = false;
  std::uint64_t size = 0;  // the bound: the size when opened
};

// The outcome of FileSystem::open_sequential.
struct OpenedFile {
  std::unique_ptr<SequentialFile> file;  // nullptr when not opened
  int error = 0;                         // errno when it could not be opened
  bool not_regular = false;  // a FIFO, device, socket or directory: not read
  FileIdentity identity;
};

// The outcome of FileSystem::load_file: a whole file in memory.
struct LoadedFile {
  std::string text;  // what the reads gave, at most `limit` bytes
  int error = 0;     // errno when it could not be opened or read
  bool not_regular = false;
  bool too_large = false;  // larger than the limit: nothing was read
  bool grew = false;       // larger at its end than when opened
  FileIdentity identity;
};

struct WalkRequest;
struct WalkResult;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Walks the PATHs of `request` for sources, as filesystem/tree_walk.h
  // says. Unless a file system walks its own tree, this is the system's
  // walk (walk_paths).
  [[nodiscard]] virtual WalkResult walk(const WalkRequest& request);

  // Opens `path` for reading. Only a regular file is opened for reading
  // (a FIFO could block the run, a device could be endless): anything
  // else comes back with `not_regular`. Never blocks on a FIFO.
  [[nodiscard]] virtual OpenedFile open_sequential(const std::string& path) = 0;

  // Reads the regular file at `path` whole when it holds at most `limit`
  // bytes; a larger one is refused before any of it is read or any memory
  // is taken for it.
  [[nodiscard]] virtual LoadedFile load_file(const std::string& path,
                                             std::uint64_t limit) = 0;

  // Whether `path` leads (through links) to a regular file.
  [[nodiscard]] virtual bool is_regular_file(const std::string& path) = 0;

  // The names in `directory` ("" is the current directory), "." and ".."
  // left out, in no particular order; false when it cannot be listed.
  [[nodiscard]] virtual bool list_directory(
      const std::string& directory, std::vector<std::string>& names) = 0;

  // The current directory, its links resolved; false when unknown.
  [[nodiscard]] virtual bool current_directory(std::string& path) = 0;

  // The absolute path of `path` with every link resolved; false when it
  // cannot be resolved (it does not exist, or is too long to resolve).
  [[nodiscard]] virtual bool real_path(const std::string& path,
                                       std::string& resolved) = 0;

  // Whether both paths exist and lead to the same file.
  [[nodiscard]] virtual bool same_file(const std::string& a,
                                       const std::string& b) = 0;
};

// The system's own file system, one per process, safe on any thread.
FileSystem& real_file_system();

// Two questions the command asks of the system's own file system about
// the names it was given, paths of any length taken as they are:
// 0 when `path` leads (through links) to a directory; otherwise ENOTDIR
// or why it cannot be looked at (ENOENT, EACCES, ...).
[[nodiscard]] int directory_status(const std::string& path);
// Whether nothing at all stands under the name `path` (ENOENT), not even
// a link that leads nowhere; false when it cannot be told.
[[nodiscard]] bool entry_missing(const std::string& path);

}  // namespace tabulon
