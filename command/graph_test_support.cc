/*
 * Builds and removes directory chains whose full path is too long for one system call, and evens
 * out run times in captured output. The tree functions hold a descriptor on the directory they are
 * in and name just the next component relative to it, so only `top` itself goes to the kernel as a
 * path.
 */
#include "command/graph_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>

namespace tabulon::testing {
namespace {

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

void remove_below(int descriptor) {
  // closedir also closes the descriptor it was given, so the listing runs on a duplicate and
  // `descriptor` stays usable for the calls below.
  const int listing = ::dup(descriptor);
  DIR* directory = ::fdopendir(listing);
  if (directory == nullptr) return;
  // Names are gathered first so that removing entries cannot disturb readdir.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  for (const std::string& name : names) {
    // With O_NOFOLLOW a link to a directory fails to open and is itself unlinked, its target
    // untouched.
    const int child =
        ::openat(descriptor, name.c_str(), DIRECTORY_FLAGS | O_NOFOLLOW);
    if (child < 0) {
      ::unlinkat(descriptor, name.c_str(), 0);
      continue;
    }
    remove_below(child);
    ::close(child);
    ::unlinkat(descriptor, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

std::string make_deep_tree(
    const std::string& top, const std::string& component, std::size_t length,
    const std::vector<std::pair<std::string, std::string>>& files) {
  EXPECT_EQ(0, ::mkdir(top.c_str(), 0755)) << top;
  int descriptor = ::open(top.c_str(), DIRECTORY_FLAGS);
  std::string path = top;
  // With top "t", component "abc" and length 6 the path grows from 1 to 5 to 9 bytes, so it may
  // overshoot.
  while (path.size() < length) {
    EXPECT_EQ(0, ::mkdirat(descriptor, component.c_str(), 0755));
    const int child = ::openat(descriptor, component.c_str(), DIRECTORY_FLAGS);
    ::close(descriptor);
    descriptor = child;
    path += "/" + component;
  }
  for (const auto& [name, content] : files) {
    const int file = ::openat(descriptor, name.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(file, 0) << name;
    EXPECT_EQ(static_cast<ssize_t>(content.size()),
              ::write(file, content.data(), content.size()));
    ::close(file);
  }
  ::close(descriptor);
  return path;
}

void remove_deep_tree(const std::string& top) {
  const int descriptor = ::open(top.c_str(), DIRECTORY_FLAGS | O_NOFOLLOW);
  if (descriptor < 0) return;
  remove_below(descriptor);
  ::close(descriptor);
  ::rmdir(top.c_str());
}

std::string without_time(std::string err) {
  for (std::size_t end = err.find(" s\n"); end != std::string::npos;
       end = err.find(" s\n", end + 1)) {
    std::size_t start = end;
    while (start > 0 &&
           (std::isdigit(static_cast<unsigned char>(err[start - 1])) != 0 ||
            err[start - 1] == '.')) {
      --start;
    }
    if (start < end && err[start] != '.') {
      err.replace(start, end - start, "T");
      // The next search finds this same " s" again, now after the "T", replaces nothing and moves
      // on.
      end = start;
    }
  }
  return err;
}

}  // namespace tabulon::testing
