/*
 * Holds the real file system, the in-memory one and display_path to the promises of their headers.
 * The tests on the real system build a growing file, a FIFO, links and an over-long directory
 * chain in a scratch directory and ask about them through real_file_system(). The DisplayPath
 * tests run tables of spellings from inside such a directory, since the result depends on the
 * process's current directory.
 */
#include "filesystem/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "filesystem/display_path.h"
#include "filesystem/memory_file_system.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using namespace testing;

// Reads until a call gives 0, which also ends a failed read, so a caller that cares must look at
// `error`. `grew` is told only at the end, so it is checked after this returns. The default piece
// of 7 makes even ten bytes take more than one read.
std::string read_whole(SequentialFile& file, std::size_t piece = 7) {
  std::string text;
  std::vector<char> buffer(piece);
  for (;;) {
    const std::size_t got = file.read(buffer);
    if (got == 0) return text;
    text.append(buffer.data(), got);
  }
}

TEST(RealFileSystem, ReadsUpToTheSizeSeenWhenOpened) {
  ScratchDirectory scratch;
  const std::string path = scratch / "GROWS.cbl";
  write_file(path, "0123456789");
  OpenedFile opened = real_file_system().open_sequential(path);
  ASSERT_NE(nullptr, opened.file);
  // Another program appends after the open: the read stops at ten bytes.
  const int appender = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appender, 0);
  ASSERT_EQ(5, ::write(appender, "ABCDE", 5));
  ::close(appender);
  EXPECT_EQ("0123456789", read_whole(*opened.file));
  EXPECT_TRUE(opened.file->grew);
  EXPECT_EQ(0, opened.file->error);

  // A second open takes the new size, 15 bytes, as its bound, so the appended bytes are read and
  // no longer count as growth. Appending keeps the inode, hence the equal identities.
  OpenedFile again = real_file_system().open_sequential(path);
  ASSERT_NE(nullptr, again.file);
  EXPECT_EQ("0123456789ABCDE", read_whole(*again.file, 64));
  EXPECT_FALSE(again.file->grew);
  EXPECT_EQ(opened.identity, again.identity);
}

TEST(RealFileSystem, RefusesWhatIsNoRegularFileOrTooLarge) {
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkfifo((scratch / "PIPE.cbl").c_str(), 0600));
  write_file(scratch / "BIG.cpy", std::string(100, 'x'));
  FileSystem& files = real_file_system();
  // A FIFO with no writer is refused at once, never waited on.
  const OpenedFile fifo = files.open_sequential(scratch / "PIPE.cbl");
  EXPECT_EQ(nullptr, fifo.file);
  EXPECT_TRUE(fifo.not_regular);
  EXPECT_TRUE(files.open_sequential(scratch.path()).not_regular);
  EXPECT_EQ(ENOENT, files.open_sequential(scratch / "NONE.cbl").error);
  EXPECT_FALSE(files.is_regular_file(scratch / "PIPE.cbl"));

  // The limit is inclusive: 99 refuses the 100-byte file with no text at all, 100 takes it whole.
  const LoadedFile refused = files.load_file(scratch / "BIG.cpy", 99);
  EXPECT_TRUE(refused.too_large);
  EXPECT_EQ("", refused.text);
  const LoadedFile taken = files.load_file(scratch / "BIG.cpy", 100);
  EXPECT_FALSE(taken.too_large);
  EXPECT_EQ(100u, taken.text.size());
  EXPECT_FALSE(taken.grew);
}

// A directory chain whose path is longer than PATH_MAX, made with mkdirat
// from the scratch directory; the path of its deepest directory.
std::string deep_directory(const std::string& top) {
  const std::string segment(200, 'd');
  int descriptor = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = top;
  // Each round adds 201 characters, so the path ends at least 300 past PATH_MAX and even the
  // parent of the deepest directory is at least 99 past it.
  while (path.size() < PATH_MAX + 300) {
    // Only the 200-character name goes to the system, relative to the open parent; the whole path
    // would be refused with ENAMETOOLONG.
    EXPECT_EQ(0, ::mkdirat(descriptor, segment.c_str(), 0755));
    const int next = ::openat(descriptor, segment.c_str(), O_RDONLY);
    ::close(descriptor);
    descriptor = next;
    path += "/" + segment;
  }
  const int file = ::openat(descriptor, "LONG.cpy", O_WRONLY | O_CREAT, 0644);
  EXPECT_EQ(5, ::write(file, "TEXT\n", 5));
  ::close(file);
  ::close(descriptor);
  return path;
}

TEST(RealFileSystem, TakesPathsLongerThanPathMax) {
  ScratchDirectory scratch;
  const std::string directory = deep_directory(scratch.path());
  const std::string path = directory + "/LONG.cpy";
  ASSERT_GE(path.size(), static_cast<std::size_t>(PATH_MAX));
  FileSystem& files = real_file_system();
  EXPECT_TRUE(files.is_regular_file(path));
  EXPECT_FALSE(files.is_regular_file(directory));
  std::vector<std::string> names;
  ASSERT_TRUE(files.list_directory(directory, names));
  EXPECT_EQ(std::vector<std::string>{"LONG.cpy"}, names);
  EXPECT_EQ("TEXT\n", files.load_file(path, 100).text);
  OpenedFile opened = files.open_sequential(path);
  ASSERT_NE(nullptr, opened.file);
  EXPECT_EQ("TEXT\n", read_whole(*opened.file));
  EXPECT_TRUE(files.same_file(
      path, directory + "/../" + std::string(200, 'd') + "/LONG.cpy"));
  EXPECT_EQ(0, directory_status(directory));
  EXPECT_EQ(ENOTDIR, directory_status(path));
  EXPECT_EQ(ENOENT, directory_status(directory + "/NONE"));
  EXPECT_FALSE(entry_missing(path));
  EXPECT_TRUE(entry_missing(directory + "/NONE"));
  // The link's target does not exist, but the link itself is an entry, so the name is not missing.
  ASSERT_EQ(0, ::symlinkat("nowhere", AT_FDCWD,
                           (scratch.path() + "/DANGLING").c_str()));
  EXPECT_FALSE(entry_missing(scratch.path() + "/DANGLING"));
  // A relative spelling of it, from the scratch directory.
  InDirectory here(scratch.path());
  EXPECT_TRUE(files.is_regular_file("." + path.substr(scratch.path().size())));
}

TEST(MemoryFileSystem, HoldsATreeAndGrowingFiles) {
  MemoryFileSystem files;
  files.add_file("src/A.cbl", "ABC");
  // Ten bytes of content with a size of 4 when opened: reads stop at "0123" and report `grew`, and
  // a limit of 3 is already too small.
  files.add_file("/work/src/copy/B.cpy", "0123456789", 4);
  files.add_directory("empty");
  std::vector<std::string> names;
  ASSERT_TRUE(files.list_directory("src", names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"A.cbl", "copy"}), names);
  // `names` still holds the entries of "src" here, so the comparison below passes only if listing
  // replaces the vector's contents.
  ASSERT_TRUE(files.list_directory("", names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"empty", "src"}), names);
  EXPECT_FALSE(files.list_directory("src/A.cbl", names));
  EXPECT_TRUE(files.is_regular_file("./src/copy/../A.cbl"));
  EXPECT_FALSE(files.is_regular_file("src/copy"));
  EXPECT_TRUE(files.same_file("src/A.cbl", "/work/src/A.cbl"));

  const LoadedFile loaded = files.load_file("src/copy/B.cpy", 100);
  EXPECT_EQ("0123", loaded.text);
  EXPECT_TRUE(loaded.grew);
  EXPECT_TRUE(files.load_file("src/copy/B.cpy", 3).too_large);
  OpenedFile opened = files.open_sequential("src/copy/B.cpy");
  ASSERT_NE(nullptr, opened.file);
  EXPECT_EQ("0123", read_whole(*opened.file, 3));
  EXPECT_TRUE(opened.file->grew);
  EXPECT_TRUE(files.open_sequential("src").not_regular);
  EXPECT_EQ(ENOENT, files.open_sequential("src/NONE.cbl").error);

  // This file system's current directory is /work, so the first path loses that prefix and the
  // second, outside it, stays absolute.
  EXPECT_EQ("src/A.cbl", display_path(files, "/work/src/./A.cbl"));
  EXPECT_EQ("/elsewhere/A.cbl", display_path(files, "/elsewhere/A.cbl"));
}

TEST(DisplayPath, RelativeToTheCurrentDirectory) {
  ScratchDirectory scratch;
  InDirectory here(scratch.path());
  // getcwd gives the directory with its links resolved, the form display_path compares with;
  // scratch.path() might be spelt through a link. Called with a null buffer it allocates the
  // result, which must be freed.
  char* cwd = ::getcwd(nullptr, 0);
  const std::string current = cwd;
  std::free(cwd);
  struct Case {
    std::string path;
    std::string shown;
  };
  // `current + "x/a.cbl"` is a sibling whose name merely begins with the current directory's;
  // below() wants a '/' right after the prefix, so it stays absolute.
  const Case cases[] = {
      {"a/b.cbl", "a/b.cbl"},
      {"./a/b.cbl", "a/b.cbl"},
      {"././a.cbl", "a.cbl"},
      {".//a.cbl", "a.cbl"},
      {"../x/a.cbl", "../x/a.cbl"},
      {current + "/a/b.cbl", "a/b.cbl"},
      {current + "//a.cbl", "a.cbl"},
      {current + "x/a.cbl", current + "x/a.cbl"},
      {"/elsewhere/a.cbl", "/elsewhere/a.cbl"},
      {"a.cbl", "a.cbl"},
      {"a//b/./c.cbl", "a/b/c.cbl"},
      {"a/b/../c.cbl", "a/c.cbl"},  // a/b does not exist: taken lexically
      {current + "/a/./b/../c.cbl", "a/c.cbl"},
      {"/elsewhere/../other/./a.cbl", "/other/a.cbl"},
      {"/../a.cbl", "/a.cbl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.shown, display_path(c.path));
  }
}

TEST(DisplayPath, ParentSegmentsFollowTheRealDirectory) {
  // scratch/work is the current directory; scratch/out lies outside it,
  // and work/link leads to out/deep, whose real parent is out, not work.
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch.path() + "/work").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((scratch.path() + "/work/inc").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((scratch.path() + "/out").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((scratch.path() + "/out/deep").c_str(), 0755));
  // A relative link target is taken from the directory holding the link, here work, so it reaches
  // scratch/out/deep.
  ASSERT_EQ(0,
            ::symlink("../out/deep", (scratch.path() + "/work/link").c_str()));
  InDirectory here(scratch.path() + "/work");
  char* cwd = ::getcwd(nullptr, 0);
  const std::string current = cwd;
  std::free(cwd);
  struct Case {
    std::string path;
    std::string shown;
  };
  // For "link/../B.cbl" the directory "link/.." resolves to scratch/out, which is not below work.
  // The lexical form "B.cbl" has directory ".", a different one, so the ".." is kept.
  // "../out/../out/B.cbl" is outside too, but its lexical directory "../out" is the same as the
  // written one, so it is shortened.
  const Case cases[] = {
      {"inc/../A.cbl", "A.cbl"},
      {"inc/./SUB.cpy", "inc/SUB.cpy"},
      {"../work/inc/SUB.cpy", "inc/SUB.cpy"},  // COPY '../work/inc/SUB.cpy'
      {"./../work/./A.cbl", "A.cbl"},
      {current + "/inc/../A.cbl", "A.cbl"},
      {current + "/../work/A.cbl", "A.cbl"},
      {"inc/..", "."},
      {"../out/../out/B.cbl", "../out/B.cbl"},  // outside: normalised
      {"..", ".."},
      {"link/B.cbl", "link/B.cbl"},
      // link/.. is out, not work: dropping ".." would name work/B.cbl.
      {"link/../B.cbl", "link/../B.cbl"},
      {"link/./../B.cbl", "link/../B.cbl"},
      {"link/../../work/A.cbl", "A.cbl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.shown, display_path(c.path));
  }
}

}  // namespace
}  // namespace tabulon
