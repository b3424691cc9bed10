// The system's file system behind filesystem/file_system.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "filesystem/file_system.h"
#include "filesystem/long_path.h"

namespace tabulon {
namespace {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so the regular-file check after
// it gets its turn. O_NOCTTY stops a terminal named as a path from becoming the controlling one.
constexpr int READ_FLAGS = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

FileIdentity identity_of(const struct stat& status) {
  return FileIdentity{status.st_dev, status.st_ino};
}

// A read of at most `size` bytes, retried after a signal; -1 with errno.
ssize_t read_some(int descriptor, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Whether a byte follows where the file had its end when it was opened.
bool holds_more(int descriptor) {
  // The byte is taken from the descriptor, so this comes only after the last wanted read. A failed
  // read counts as no growth.
  char byte;
  return read_some(descriptor, &byte, 1) > 0;
}

// Reads one open file up to the size it had when opened, and owns its descriptor until
// destruction. `taken_` never passes `size`, and once `at_end_` is set each later read returns 0
// without a system call.
class RealSequentialFile final : public SequentialFile {
 public:
  RealSequentialFile(int descriptor, std::uint64_t bound)
      : descriptor_(descriptor) {
    size = bound;
  }
  ~RealSequentialFile() override { ::close(descriptor_); }
  RealSequentialFile(const RealSequentialFile&) = delete;
  RealSequentialFile& operator=(const RealSequentialFile&) = delete;

  std::size_t read(std::span<char> buffer) override {
    // An empty buffer gives 0 without marking the end, so a later read still goes on.
    if (at_end_ || buffer.empty()) return 0;
    const std::uint64_t left = size - taken_;
    if (left == 0) {
      // The end as the file stood when opened: one byte more tells that it
      // grew, and costs the read that would have found the end anyway.
      grew = holds_more(descriptor_);
      at_end_ = true;
      return 0;
    }
    // Asking for no more than `left` keeps the subtraction above from wrapping. With size 10 and a
    // buffer of 4, full reads take 4, 4 and 2 bytes, and the next call probes for growth.
    const ssize_t got = read_some(
        descriptor_, buffer.data(),
        static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
    if (got <= 0) {
      if (got < 0) error = errno;
      at_end_ = true;  // shrunk, or failed
      return 0;
    }
    taken_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }

 private:
  int descriptor_;
  std::uint64_t taken_ = 0;
  bool at_end_ = false;
};

// Opens `path` for reading; -1 with errno set.
int open_for_reading(const std::string& path) {
  PathAt at;
  if (!at.locate(path)) return -1;
  return ::openat(at.directory, at.name, READ_FLAGS);
}

// Follows a symbolic link at the end of the path, unlike entry_missing. On failure errno is left
// for directory_status to return.
bool stat_path(const std::string& path, struct stat& status) {
  PathAt at;
  return at.locate(path) && ::fstatat(at.directory, at.name, &status, 0) == 0;
}

class RealFileSystem final : public FileSystem {
 public:
  OpenedFile open_sequential(const std::string& path) override {
    OpenedFile opened;
    const int descriptor = open_for_reading(path);
    if (descriptor < 0) {
      opened.error = errno;
      return opened;
    }
    struct stat status;
    // The check is on the open descriptor, not the path, so the file examined is the file read
    // even if the name is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      opened.not_regular = true;
      ::close(descriptor);
      return opened;
    }
    opened.identity = identity_of(status);
    // From here the descriptor belongs to the file object, whose destructor closes it.
    opened.file = std::make_unique<RealSequentialFile>(
        descriptor, static_cast<std::uint64_t>(status.st_size));
    return opened;
  }

  LoadedFile load_file(const std::string& path, std::uint64_t limit) override {
    LoadedFile loaded;
    const int descriptor = open_for_reading(path);
    if (descriptor < 0) {
      loaded.error = errno;
      return loaded;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      loaded.not_regular = true;
      ::close(descriptor);
      return loaded;
    }
    loaded.identity = identity_of(status);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // Decided before any memory is taken for the text; a file of exactly `limit` bytes is still
    // loaded.
    if (size > limit) {
      loaded.too_large = true;
      ::close(descriptor);
      return loaded;
    }
    std::string& text = loaded.text;
    text.resize(static_cast<std::size_t>(size));
    std::size_t held = 0;
    // One read may return less than asked, so this goes on until the text is full, the file ends
    // early or a read fails.
    while (held < text.size()) {
      const ssize_t got =
          read_some(descriptor, text.data() + held, text.size() - held);
      if (got <= 0) {
        if (got < 0) loaded.error = errno;
        break;
      }
      held += static_cast<std::size_t>(got);
    }
    // Growth is asked about only after a complete read. An empty file skips the loop and comes
    // straight here.
    if (held == text.size() && loaded.error == 0) {
      loaded.grew = holds_more(descriptor);
    }
    ::close(descriptor);
    if (held < text.size()) {
      text.resize(held);
      text.shrink_to_fit();  // it shrank while read
    }
    return loaded;
  }

  bool is_regular_file(const std::string& path) override {
    struct stat status;
    return stat_path(path, status) && S_ISREG(status.st_mode);
  }

  bool list_directory(const std::string& directory,
                      std::vector<std::string>& names) override {
    names.clear();
    const int descriptor =
        open_directory(directory.empty() ? "." : directory, O_NONBLOCK);
    DIR* listing = descriptor < 0 ? nullptr : ::fdopendir(descriptor);
    if (listing == nullptr) {
      // A failed fdopendir leaves the descriptor with the caller; after a successful one closedir
      // closes it.
      if (descriptor >= 0) ::close(descriptor);
      return false;
    }
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return true;
  }

  bool current_directory(std::string& path) override {
    // With a null buffer the C library allocates one of the needed length, which must be freed
    // here.
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) return false;
    path = here;
    std::free(here);
    return true;
  }

  bool real_path(const std::string& path, std::string& resolved) override {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return false;
    resolved = real;
    std::free(real);
    return true;
  }

  bool same_file(const std::string& a, const std::string& b) override {
    struct stat first;
    struct stat second;
    // Links are followed and device and inode compared, so two hard links to a file are the same
    // file.
    return stat_path(a, first) && stat_path(b, second) &&
           identity_of(first) == identity_of(second);
  }
};

}  // namespace

FileSystem& real_file_system() {
  // Built on the first call and shared by all callers.
  static RealFileSystem files;
  return files;
}

int directory_status(const std::string& path) {
  struct stat status;
  if (!stat_path(path, status)) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

bool entry_missing(const std::string& path) {
  PathAt at;
  struct stat status;
  if (!at.locate(path)) return errno == ENOENT;
  // The link itself is examined, so a dangling link counts as present. A failure other than
  // ENOENT, such as a refused permission, answers false.
  return ::fstatat(at.directory, at.name, &status, AT_SYMLINK_NOFOLLOW) != 0 &&
         errno == ENOENT;
}

}  // namespace tabulon
