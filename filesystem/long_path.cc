#include "filesystem/long_path.h"

#include <unistd.h>

#include <cerrno>

namespace tabulon {
namespace {

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens `directory` (the text of a path, possibly longer than PATH_MAX)
// one piece at a time: each piece is as many whole components as fit in
// PATH_MAX - 1 bytes, opened relative to the one before.
int open_in_pieces(std::string_view directory, int flags) {
  if (directory.empty()) return ::open(".", DIRECTORY_FLAGS | flags);
  if (directory.size() < PATH_MAX) {
    return ::open(std::string(directory).c_str(), DIRECTORY_FLAGS | flags);
  }
  int descriptor = -1;
  std::string piece;
  while (!directory.empty()) {
    std::size_t length = directory.size();
    if (length >= PATH_MAX) {
      length = directory.rfind('/', PATH_MAX - 1);
      // A component longer than a piece cannot name anything.
      if (length == std::string_view::npos || length == 0) {
        if (directory[0] != '/') {
          if (descriptor >= 0) ::close(descriptor);
          errno = ENAMETOOLONG;
          return -1;
        }
        length = 1;  // the root
      }
    }
    piece.assign(directory.substr(0, length));
    directory.remove_prefix(length);
    while (!directory.empty() && directory[0] == '/') {
      directory.remove_prefix(1);
    }
    const int next =
        descriptor < 0
            ? ::open(piece.c_str(), DIRECTORY_FLAGS | flags)
            : ::openat(descriptor, piece.c_str(), DIRECTORY_FLAGS | flags);
    const int error = errno;
    if (descriptor >= 0) ::close(descriptor);
    errno = error;
    if (next < 0) return -1;
    descriptor = next;
  }
  return descriptor;
}

}  // namespace

PathAt::~PathAt() {
  if (owned >= 0) ::close(owned);
}

bool PathAt::locate(const std::string& path) {
  if (owned >= 0) ::close(owned);
  owned = -1;
  directory = AT_FDCWD;
  if (path.size() < PATH_MAX) {
    name = path.c_str();
    return true;
  }
  const std::size_t slash = path.rfind('/');
  owned = open_in_pieces(std::string_view(path).substr(0, slash), 0);
  if (owned < 0) return false;
  directory = owned;
  last = path.substr(slash + 1);
  name = last.empty() ? "." : last.c_str();
  return true;
}

int open_directory(const std::string& path, int flags) {
  return open_in_pieces(path, flags);
}

int open_directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ::open(".", DIRECTORY_FLAGS);
  if (slash == 0) return ::open("/", DIRECTORY_FLAGS);
  return open_in_pieces(std::string_view(path).substr(0, slash), 0);
}

}  // namespace tabulon
