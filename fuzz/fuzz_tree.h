// fuzz/fuzz_tree.h: one fuzz input as a few files in a scratch directory.
//
// An input holds several files one after the other. The first runs up to
// the first line that starts with PIECE_MARKER; each such line names the
// next file (the rest of the line, as is) and that file's bytes follow,
// up to the next marker line or the end of the input. The seeds write
// their files this way, and libFuzzer's mutations then change both the
// bytes and the names, blanks, case and odd bytes included.
//
// The scratch directory lives in /dev/shm when there is one (no disk
// writes at libFuzzer's rate of inputs), else in /tmp, and is removed
// with everything in it when the process ends.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace tabulon::fuzzing {

inline constexpr std::string_view PIECE_MARKER{"@@@ "};

struct Piece {
  std::string name;  // empty for the first piece
  std::string bytes;
};

// The pieces of an input, at most `limit` of them (the rest of the input
// stays in the last one). There is always at least one.
inline std::vector<Piece> split_pieces(std::string_view input,
                                       std::size_t limit) {
  std::vector<Piece> pieces(1);
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = input.find('\n', at);
    end = end == std::string_view::npos ? input.size() : end + 1;
    const std::string_view line = input.substr(at, end - at);
    if (line.substr(0, PIECE_MARKER.size()) == PIECE_MARKER &&
        pieces.size() < limit) {
      std::string_view name = line.substr(PIECE_MARKER.size());
      if (!name.empty() && name.back() == '\n') name.remove_suffix(1);
      pieces.push_back(Piece{std::string(name), {}});
    } else {
      pieces.back().bytes.append(line);
    }
    at = end;
  }
  return pieces;
}

// A relative path made from a piece's name: components split at '/',
// empty ones and "." and ".." dropped, NUL bytes (which no file name can
// hold) made '_', at most `depth` components of at most 100 bytes each.
// Empty when nothing usable is left.
inline std::string safe_relative_path(std::string_view name,
                                      std::size_t depth) {
  std::string path;
  std::size_t components = 0;
  std::size_t at = 0;
  while (at <= name.size() && components < depth) {
    std::size_t end = name.find('/', at);
    if (end == std::string_view::npos) end = name.size();
    std::string part(name.substr(at, std::min<std::size_t>(end - at, 100)));
    at = end + 1;
    if (part.empty() || part == "." || part == "..") continue;
    for (char& c : part) {
      if (c == '\0') c = '_';
    }
    if (!path.empty()) path.push_back('/');
    path.append(part);
    ++components;
  }
  return path;
}

class ScratchDirectory {
 public:
  ScratchDirectory() {
    for (const char* base : {"/dev/shm", "/tmp"}) {
      std::string pattern = std::string(base) + "/tabulon-fuzz-graph.XXXXXX";
      if (::mkdtemp(pattern.data()) != nullptr) {
        root = pattern;
        return;
      }
    }
    fail("fuzz", "cannot make a scratch directory");
  }
  ~ScratchDirectory() { remove_all(root); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Empties the directory, keeping the directory itself.
  void clear() {
    remove_all(root);
    if (::mkdir(root.c_str(), 0700) != 0) fail("fuzz", "cannot remake");
  }

  // Writes `bytes` to `relative` below the root, making its directories.
  // False when the name cannot be a file here (a directory of that name,
  // a file where a directory should be): the caller skips that piece.
  bool write(const std::string& relative, const std::string& bytes) const {
    std::string path = root;
    std::size_t at = 0;
    for (;;) {
      const std::size_t slash = relative.find('/', at);
      if (slash == std::string::npos) break;
      path = root + "/" + relative.substr(0, slash);
      if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
      at = slash + 1;
    }
    path = root + "/" + relative;
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) return false;
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
      fail("fuzz", "cannot write a scratch file");
    }
    return true;
  }

  std::string root;

 private:
  static void remove_all(const std::string& path) {
    ::nftw(
        path.c_str(),
        [](const char* name, const struct stat*, int, struct FTW*) {
          return ::remove(name) == 0 || errno == ENOENT ? 0 : -1;
        },
        16, FTW_DEPTH | FTW_PHYS);
  }
};

}  // namespace tabulon::fuzzing
