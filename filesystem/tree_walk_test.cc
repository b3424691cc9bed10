/*
 * Checks the directory walk against real trees, built with relative names in a scratch directory
 * that each fixture test makes its current one. Most tests create files, links or special files,
 * call walk_paths, and compare the sorted source paths and the warnings in walk order. The
 * progress callback doubles as a hook: it runs after each directory is listed, which lets a test
 * change the tree at a known point of the walk. Counts of /proc/self/fd before and after a walk
 * show whether descriptors were left open. The last test runs the same requests on disk and in a
 * MemoryFileSystem and expects equal results.
 */
#include "filesystem/tree_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "command/graph_test_support.h"
#include "filesystem/memory_file_system.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::InDirectory;
using testing::ScratchDirectory;
using testing::write_file;

// Lower case and without dots, as has_source_extension needs: it lowers the letters of the file
// name but not those of this list.
const std::vector<std::string> DEFAULT_EXTENSIONS{"cbl", "cob", "cobol", "pco",
                                                  "cbx"};

// Sorted, so that a test need not spell out the walk order; a source found twice still shows up
// twice.
std::vector<std::string> source_paths(const WalkResult& result) {
  std::vector<std::string> paths;
  for (const WalkedSource& source : result.sources)
    paths.push_back(source.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Left unsorted on purpose of the comparison: the expected lists also pin the bytewise order in
// which entries are visited.
std::vector<std::string> warning_lines(const WalkResult& result) {
  std::vector<std::string> lines;
  for (const WalkWarning& warning : result.warnings) {
    lines.push_back(warning.path + ": " + warning.text);
  }
  return lines;
}

// A failed ASSERT returns from this helper only, so the calling test is marked as failed but goes
// on.
void make_directory(const std::string& path) {
  ASSERT_EQ(0, ::mkdir(path.c_str(), 0755))
      << path << ": " << std::strerror(errno);
}

// A relative `target` is resolved from the directory that holds the link, not from the current
// one: "X.cpy" for "tree/copy/LINK.cpy" means tree/copy/X.cpy.
void make_link(const std::string& target, const std::string& path) {
  ASSERT_EQ(0, ::symlink(target.c_str(), path.c_str())) << path;
}

// `inside` is built from `scratch`, so `scratch` must be declared first. Destruction runs in
// reverse order, ending `inside` while the directory's object still exists.
class TreeWalk : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  InDirectory inside{scratch.path()};
};

// Each rejected name fails for its own reason: notes.txt and G.cpy have other extensions, src/cbl
// has no dot, and .hidden.cbl and all of .git start with one. named.txt is taken although its
// extension is not listed, because a file given as a PATH is a source whatever its name.
TEST_F(TreeWalk, TakesSourceExtensionsInAnyCaseAndSkipsHiddenEntries) {
  make_directory("src");
  make_directory("src/sub");
  make_directory("src/.git");
  for (const char* name :
       {"src/A.cbl", "src/B.COB", "src/c.Cobol", "src/d.pco", "src/e.CBX",
        "src/sub/F.cbl", "src/notes.txt", "src/G.cpy", "src/.hidden.cbl",
        "src/.git/H.cbl", "src/cbl", "named.txt"}) {
    write_file(name, "");
  }
  const WalkResult result =
      walk_paths({"src", "named.txt"}, DEFAULT_EXTENSIONS);
  EXPECT_TRUE(result.inaccessible.empty());
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_FALSE(result.incomplete);
  EXPECT_EQ((std::vector<std::string>{"named.txt", "src/A.cbl", "src/B.COB",
                                      "src/c.Cobol", "src/d.pco", "src/e.CBX",
                                      "src/sub/F.cbl"}),
            source_paths(result));
  for (const WalkedSource& source : result.sources) {
    // `named` must be true for the operand and false for everything found below src.
    EXPECT_EQ(source.path == "named.txt", source.named) << source.path;
  }
}

TEST_F(TreeWalk, ExtensionListReplacesTheDefaults) {
  make_directory("src");
  write_file("src/A.cbl", "");
  write_file("src/B.CPY", "");
  EXPECT_EQ(std::vector<std::string>{"src/B.CPY"},
            source_paths(walk_paths({"src"}, {"cpy"})));
}

// The copybooks of a tree, as "DIRECTORY NAME" lines in walk order.
std::vector<std::string> copybook_lines(const WalkResult& result) {
  std::vector<std::string> lines;
  for (const WalkedCopybook& copybook : result.copybooks) {
    lines.push_back(result.directories.at(copybook.directory) + " " +
                    copybook.name);
  }
  return lines;
}

// Walks one tree twice, first with "cpy" among the source extensions and then without it, to show
// that an entry is a source or a copybook but not both.
TEST_F(TreeWalk, ListsCopybooksWhenAskedButNoSourceHiddenOrExcludedFile) {
  make_directory("tree");
  make_directory("tree/copy");
  make_directory("tree/copy/old");
  make_directory("tree/copy/dir.cpy");
  for (const char* name :
       {"tree/A.cbl", "tree/S.cpy", "tree/copy/X.cpy", "tree/copy/Y.COPY",
        "tree/copy/.hidden.cpy", "tree/copy/notes.txt", "tree/copy/Z.cpy.bak",
        "tree/copy/old/OLD.cpy", "tree/copy/dir.cpy/IN.cpy",
        "tree/copy/SKIP.cpy"}) {
    write_file(name, "");
  }
  // Three links that differ in what they lead to: a regular file, nothing, and a directory. Only
  // the first can be listed as a copybook.
  make_link("X.cpy", "tree/copy/LINK.cpy");
  make_link("nowhere", "tree/copy/DANGLING.cpy");
  make_link("old", "tree/copy/DIRLINK.cpy");
  ASSERT_EQ(0, ::mkfifo("tree/copy/FIFO.cpy", 0644));
  std::vector<std::string> extensions = DEFAULT_EXTENSIONS;
  extensions.push_back("cpy");  // S.cpy is a source, and so no copybook
  const WalkResult result = walk_paths(
      {"tree", "tree/copy/X.cpy"}, extensions, {}, {"old", "SKIP*"}, true);
  // Every .cpy file is a source here or is left out by a pattern, and only .COPY is missing from
  // the source extensions, so Y.COPY alone remains.
  EXPECT_EQ(std::vector<std::string>{"tree/copy Y.COPY"},
            copybook_lines(result));
  // Only the FIFO and the link that leads nowhere, as sources with the
  // .cpy extension (which this walk takes) always were.
  EXPECT_EQ((std::vector<std::string>{
                "tree/copy/DANGLING.cpy: symbolic link cannot be followed: No "
                "such file or directory; skipped",
                "tree/copy/FIFO.cpy: not a regular file; skipped"}),
            warning_lines(result));

  // With the default extensions the .cpy files are copybooks, and a link
  // is the file it leads to.
  const WalkResult copybooks =
      walk_paths({"tree"}, DEFAULT_EXTENSIONS, {}, {"old"}, true);
  // Bytewise order puts upper case before lower case, so LINK, SKIP, X and Y come before anything
  // in dir.cpy. That directory is walked like any other and is not itself a copybook.
  EXPECT_EQ((std::vector<std::string>{
                "tree S.cpy", "tree/copy LINK.cpy", "tree/copy SKIP.cpy",
                "tree/copy X.cpy", "tree/copy Y.COPY",
                "tree/copy/dir.cpy IN.cpy"}),
            copybook_lines(copybooks));
  // The dangling link and the FIFO, which gave warnings as sources, are passed over silently as
  // copybooks.
  EXPECT_TRUE(copybooks.warnings.empty());
  // Stops the test before the indexes below could run past the end.
  ASSERT_EQ(6u, copybooks.copybooks.size());
  // Entry 1 is LINK.cpy and entry 3 is X.cpy, its target, so they share an identity; entry 2 is
  // SKIP.cpy, a file of its own.
  EXPECT_EQ(copybooks.copybooks[1].identity, copybooks.copybooks[3].identity);
  EXPECT_NE(copybooks.copybooks[2].identity, copybooks.copybooks[3].identity);

  EXPECT_TRUE(walk_paths({"tree"}, DEFAULT_EXTENSIONS).copybooks.empty());
}

// A slash is added only when the path does not already end in one, so "src/" and "src" give the
// same names below them. A leading "./" is kept as it was typed.
TEST_F(TreeWalk, PathSpellingIsKeptAndJoinedWithOneSlash) {
  make_directory("src");
  write_file("src/A.cbl", "");
  EXPECT_EQ(std::vector<std::string>{"src/A.cbl"},
            source_paths(walk_paths({"src/"}, DEFAULT_EXTENSIONS)));
  EXPECT_EQ(std::vector<std::string>{"./src/A.cbl"},
            source_paths(walk_paths({"./src"}, DEFAULT_EXTENSIONS)));
  EXPECT_EQ(std::vector<std::string>{"./src/A.cbl"},
            source_paths(walk_paths({"."}, DEFAULT_EXTENSIONS)));
}

// All PATHs are examined before the walk starts, so both bad ones are reported together. src is
// fine, yet nothing is taken from it. The second failure is ENOTDIR, since A.cbl is a file and
// cannot hold x.
TEST_F(TreeWalk, InaccessiblePathsStopTheWalkAndAreAllNamed) {
  make_directory("src");
  write_file("src/A.cbl", "");
  const WalkResult result =
      walk_paths({"gone", "src", "src/A.cbl/x"}, DEFAULT_EXTENSIONS);
  ASSERT_EQ(2u, result.inaccessible.size());
  EXPECT_EQ("gone", result.inaccessible[0].path);
  EXPECT_EQ("No such file or directory", result.inaccessible[0].text);
  EXPECT_EQ("src/A.cbl/x", result.inaccessible[1].path);
  EXPECT_EQ("Not a directory", result.inaccessible[1].text);
  EXPECT_TRUE(result.sources.empty());
}

// The directory links have no source extension and are passed over without a word. The links that
// cannot be resolved do have one, so each gives a warning.
TEST_F(TreeWalk, LinksToDirectoriesAreNotFollowedSoLoopsEnd) {
  make_directory("src");
  make_directory("src/sub");
  write_file("src/sub/A.cbl", "");
  write_file("real.cbl", "");
  make_link(".", "src/sub/self");  // a loop if it were followed
  make_link("..", "src/sub/up");
  make_link("../../real.cbl", "src/sub/LINKED.cbl");  // a link to a file
  make_link("LOOP2.cbl", "src/LOOP1.cbl");            // a loop of file links
  make_link("LOOP1.cbl", "src/LOOP2.cbl");
  make_link("nowhere", "src/BROKEN.cbl");
  make_link("nowhere", "src/broken.txt");  // no source name: not looked at
  const WalkResult result = walk_paths({"src"}, DEFAULT_EXTENSIONS);
  EXPECT_EQ((std::vector<std::string>{"src/sub/A.cbl", "src/sub/LINKED.cbl"}),
            source_paths(result));
  EXPECT_EQ((std::vector<std::string>{
                "src/BROKEN.cbl: symbolic link cannot be followed: No such "
                "file or directory; skipped",
                "src/LOOP1.cbl: symbolic link cannot be followed: Too many "
                "levels of symbolic links; skipped",
                "src/LOOP2.cbl: symbolic link cannot be followed: Too many "
                "levels of symbolic links; skipped"}),
            warning_lines(result));
  // A link that leads nowhere costs no source that exists, so the result still counts as complete.
  EXPECT_FALSE(result.incomplete);
}

// Only links found below a PATH are left unfollowed; one given as the PATH is opened, and the
// sources keep its name, "alias", rather than that of its target.
TEST_F(TreeWalk, NamedLinkToADirectoryIsFollowed) {
  make_directory("src");
  write_file("src/A.cbl", "");
  make_link("src", "alias");
  EXPECT_EQ(std::vector<std::string>{"alias/A.cbl"},
            source_paths(walk_paths({"alias"}, DEFAULT_EXTENSIONS)));
  // A link to itself fails the first check of the PATHs, so it ends up among the inaccessible ones
  // and not among the warnings.
  make_link("loop", "loop");
  const WalkResult loop = walk_paths({"loop"}, DEFAULT_EXTENSIONS);
  ASSERT_EQ(1u, loop.inaccessible.size());
  EXPECT_EQ("Too many levels of symbolic links", loop.inaccessible[0].text);
}

TEST_F(TreeWalk, DirectoryThatVanishesAfterItsListingIsSkipped) {
  make_directory("src");
  make_directory("src/a");
  make_directory("src/b");
  write_file("src/a/A.cbl", "");
  write_file("src/b/B.cbl", "");
  bool removed = false;
  // The first report comes after src is listed and before src/a and src/b
  // are opened: the moment a tree changing under the run hits the walk.
  const WalkResult result =
      walk_paths({"src"}, DEFAULT_EXTENSIONS, [&](std::size_t) {
        // The callback runs again after src/a is listed; the flag limits the removal to the first
        // call.
        if (removed) return;
        removed = true;
        ::unlink("src/b/B.cbl");
        ::rmdir("src/b");
      });
  EXPECT_EQ(std::vector<std::string>{"src/a/A.cbl"}, source_paths(result));
  EXPECT_EQ(std::vector<std::string>{"src/b: no longer exists; skipped"},
            warning_lines(result));
  // The tree as it now stands has no src/b, so nothing that could be read was missed.
  EXPECT_FALSE(result.incomplete);
}

TEST_F(TreeWalk, DirectoryMovedWhileTheWalkIsBelowIt) {
  // Near the top every directory of the path stays open: moving one
  // elsewhere loses nothing of the rest.
  make_directory("src");
  make_directory("src/a");
  make_directory("src/a/deep");
  make_directory("src/z");
  write_file("src/a/deep/D.cbl", "");
  write_file("src/z/Z.cbl", "");
  std::size_t listed = 0;
  const WalkResult shallow =
      walk_paths({"src"}, DEFAULT_EXTENSIONS, [&](std::size_t) {
        // Directories are listed in the order src, src/a, src/a/deep, so the third report comes
        // while the walk is at the bottom.
        if (++listed == 3) ::rename("src/a", "moved");  // src/a/deep listed
      });
  // D.cbl keeps the path it was found under, although its directory has since been moved.
  EXPECT_EQ((std::vector<std::string>{"src/a/deep/D.cbl", "src/z/Z.cbl"}),
            source_paths(shallow));
  EXPECT_TRUE(shallow.warnings.empty());
  EXPECT_FALSE(shallow.incomplete);

  // Deep down the walk comes back up through "..": a directory taken out
  // of its parent leaves that parent's other entries out, with a warning,
  // and the walk goes on from the nearest directory it still holds.
  std::string path = "deep";
  make_directory(path);
  // The walk holds the top 32 directories, deep and d1 to d31, plus the one it is in. Forty levels
  // go beyond that, so d32 to d39 are closed on the way down and must be opened again on the way
  // up.
  for (int level = 1; level <= 40; ++level) {
    path += "/d" + std::to_string(level);
    make_directory(path);
    // d36 sorts before late-sibling, so the walk goes down through d36 first and would reach the
    // sibling only after coming back to d35.
    if (level == 35) {
      make_directory(path + "/late-sibling");
      write_file(path + "/late-sibling/L.cbl", "");
    }
  }
  write_file("deep/Z.cbl", "");
  // The counter is shared with the shallow walk and must start again for the count of 41 to be
  // right.
  listed = 0;
  const std::size_t open_before =
      testing::directory_entries("/proc/self/fd").size();
  const WalkResult deep =
      walk_paths({"deep"}, DEFAULT_EXTENSIONS, [&](std::size_t) {
        // After the deepest directory is listed, its parent d39 moves out
        // of d38 to the top of the tree; late-sibling, in d35 after d36,
        // is then out of reach.
        if (++listed == 41) {
          std::string d39 = "deep";
          for (int level = 1; level <= 39; ++level) {
            d39 += "/d" + std::to_string(level);
          }
          EXPECT_EQ(0, ::rename(d39.c_str(), "deep/d39"));
        }
      });
  std::string d38 = "deep";
  for (int level = 1; level <= 38; ++level) d38 += "/d" + std::to_string(level);
  // Z.cbl was taken when deep itself was listed, before the move. L.cbl is missing because d35 was
  // closed and could not be reached again.
  EXPECT_EQ(std::vector<std::string>{"deep/Z.cbl"}, source_paths(deep));
  // Giving up on the closed directories must still close each descriptor that was open.
  EXPECT_EQ(open_before, testing::directory_entries("/proc/self/fd").size());
  // The warning names d38. From d40, ".." still leads to d39, which moved along with it; from d39
  // it now leads to deep, whose identity is not that of d38. The walk then falls back to d31, the
  // nearest one still open.
  EXPECT_EQ(std::vector<std::string>{d38 + ": directory moved while it was "
                                           "read; the rest of it skipped"},
            warning_lines(deep));
  EXPECT_TRUE(deep.incomplete);
}

// The walk tells the kind of an entry from the listing or a stat and does not open it, so a FIFO
// without a writer cannot hold it up. pipe.txt has no source extension and gives no warning.
TEST_F(TreeWalk, FifoSocketAndDeviceAreSkippedWithoutBlocking) {
  make_directory("src");
  ASSERT_EQ(0, ::mkfifo("src/PIPE.cbl", 0644));
  ASSERT_EQ(0, ::mkfifo("src/pipe.txt", 0644));
  // A link is judged by what it leads to, here a character device.
  make_link("/dev/null", "src/NULL.cbl");
  const int socket_descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket_descriptor, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The relative name fits easily into sun_path, which holds only about a hundred bytes. The bind
  // creates the socket's entry in src.
  std::strcpy(address.sun_path, "src/SOCK.cbl");
  ASSERT_EQ(
      0, ::bind(socket_descriptor, reinterpret_cast<const sockaddr*>(&address),
                sizeof address));
  write_file("src/A.cbl", "");
  const WalkResult result = walk_paths({"src"}, DEFAULT_EXTENSIONS);
  ::close(socket_descriptor);
  EXPECT_EQ(std::vector<std::string>{"src/A.cbl"}, source_paths(result));
  EXPECT_EQ(
      (std::vector<std::string>{"src/NULL.cbl: not a regular file; skipped",
                                "src/PIPE.cbl: not a regular file; skipped",
                                "src/SOCK.cbl: not a regular file; skipped"}),
      warning_lines(result));
  EXPECT_FALSE(result.incomplete);

  // Named, it cannot be read as asked: the run loses a source.
  const WalkResult named =
      walk_paths({"src/PIPE.cbl", "src/A.cbl"}, DEFAULT_EXTENSIONS);
  EXPECT_EQ(std::vector<std::string>{"src/A.cbl"}, source_paths(named));
  EXPECT_EQ(
      std::vector<std::string>{
          "src/PIPE.cbl: not a regular file or directory; skipped"},
      warning_lines(named));
  // The same FIFO found inside src left the result complete; as a PATH it was asked for, so
  // skipping it makes the result incomplete, while the next PATH is still taken.
  EXPECT_TRUE(named.incomplete);
}

// A newline, a tab and bytes that are not valid UTF-8 must come back unchanged, since the path is
// later used to open the file.
TEST_F(TreeWalk, NamesWithAnyBytesArePassedAsTheyAre) {
  make_directory("src");
  const std::vector<std::string> names{"src/a b.cbl", "src/new\nline.cbl",
                                       "src/latin\xe9\xff.cbl",
                                       "src/tab\t.cbl"};
  for (const std::string& name : names) write_file(name, "");
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, source_paths(walk_paths({"src"}, DEFAULT_EXTENSIONS)));
}

// glibc lists a directory 32 KiB of entries at a time: 6,000 names of
// 40 bytes take eight of those reads, so an entry lost or repeated where
// one read ends and the next begins changes the count. More files would
// only cost time.
TEST_F(TreeWalk, ManyFilesInOneDirectoryAcrossSeveralListingReads) {
  make_directory("big");
  const std::string padding(24, 'x');
  for (int i = 0; i < 6000; ++i) {
    // Even numbers get the source extension, so 3,000 of the 6,000 files are expected.
    const std::string name =
        "big/P" + std::to_string(i) + padding + (i % 2 == 0 ? ".cbl" : ".txt");
    const int descriptor =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0) << name;
    ::close(descriptor);
  }
  const WalkResult result = walk_paths({"big"}, DEFAULT_EXTENSIONS);
  EXPECT_EQ(3000u, result.sources.size());
  std::vector<std::string> paths = source_paths(result);
  // Equal paths are neighbours after sorting, so this finds any repeat. Without it, one lost and
  // one repeated entry would still add up to 3,000.
  EXPECT_EQ(paths.end(), std::adjacent_find(paths.begin(), paths.end()));
  EXPECT_TRUE(result.warnings.empty());
}

// Covers both limits a deep tree can hit: the number of open descriptors, with many short names,
// and the length of a path, with fewer long ones.
TEST_F(TreeWalk, PathsOfFourThousandBytesAndBeyondPathMax) {
  struct Case {
    std::string component;
    std::size_t length;
  };
  const Case cases[] = {
      {"d", 4000},  // 2,000 levels: far more than open files allow
      {std::string(200, 'n'), 4000},
      {std::string(250, 'm'), 9000},  // longer than PATH_MAX
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string bottom =
        testing::make_deep_tree("top", c.component, c.length, {{"A.cbl", ""}});
    // Taken after the tree is built, so that only the walk can change the count.
    const std::size_t open_before =
        testing::directory_entries("/proc/self/fd").size();
    const WalkResult result = walk_paths({"top"}, DEFAULT_EXTENSIONS);
    EXPECT_EQ(open_before, testing::directory_entries("/proc/self/fd").size());
    EXPECT_EQ(std::vector<std::string>{bottom + "/A.cbl"},
              source_paths(result));
    EXPECT_TRUE(result.warnings.empty());
    // The next case builds its tree under the same name.
    testing::remove_deep_tree("top");
  }
}

// The last dot decides, so A.cbl.bak has the extension "bak". A dot in first place starts a hidden
// name and no extension, and "A." has an empty one. Lengths must agree too, which rules out cblx
// and cb.
TEST(HasSourceExtension, ComparesTheLastExtensionInAnyCase) {
  const std::vector<std::string> extensions{"cbl", "cob"};
  struct Case {
    std::string name;
    bool source;
  };
  const Case cases[] = {
      {"A.cbl", true},      {"A.CBL", true},   {"a.b.Cob", true},
      {"A.cbl.bak", false}, {"cbl", false},    {".cbl", false},
      {"A.", false},        {"A.cblx", false}, {"A.cb", false},
      {"a b.cbl", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.source, has_source_extension(c.name, extensions)) << c.name;
  }
}

// The walk of a tree in memory goes as the system's walk of the same tree
// on disk: the same sources in the same order, named or found, with the
// same extensions, hidden entries and --exclude patterns.
TEST_F(TreeWalk, MemoryWalkGoesAsTheSystemWalk) {
  // The same names go to disk and into memory. They include hidden entries, a directory with a dot
  // in its name, two directories called old, and files with copybook extensions.
  const std::vector<std::string> files{
      "src/B.cbl",     "src/a.COB",         "src/.hidden/H.cbl",
      "src/old/O.cbl", "src/new/old/N.cbl", "src/new/C.cbx",
      "src/new/c.txt", "src/z/Y.cbl.bak",   "src/.dot.cbl",
      "lone.cbl",      "src/new/D-D.pco",   "src/x.y/P.cobol",
      "src/K.cpy",     "src/old/OLD.cpy",   "src/new/R.COPY"};
  MemoryFileSystem memory;
  memory.set_current_directory(scratch.path());
  for (const std::string& file : files) {
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos) {
      std::string directory;
      // Makes each parent in turn: for src/new/old/N.cbl these are src, src/new and src/new/old.
      // The result of mkdir is not checked, because files share parents and most calls find the
      // directory there already.
      for (std::size_t at = file.find('/');
           at != std::string::npos && at <= slash;
           at = file.find('/', at + 1)) {
        directory = file.substr(0, at);
        ::mkdir(directory.c_str(), 0755);
      }
    }
    write_file(file, "");
    memory.add_file(file, "");
  }
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> excludes;
  };
  const Case cases[] = {
      {{"src"}, {}},
      {{"./src/", "lone.cbl", "src/new"}, {}},
      {{"src", "src/.dot.cbl"}, {"old"}},
      {{"."}, {"*/new/*", "*.pco"}},
      {{"src/x.y", "src"}, {"src/x.y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths[0]);
    WalkRequest request{c.paths, DEFAULT_EXTENSIONS, c.excludes, {}, true};
    const WalkResult on_disk = real_file_system().walk(request);
    const WalkResult in_memory = memory.walk(request);
    std::vector<std::string> disk_paths;
    std::vector<std::string> memory_paths;
    for (const WalkedSource& source : on_disk.sources) {
      // The suffix brings the `named` flag into the comparison. The lists are not sorted, so the
      // order of the sources must agree as well.
      disk_paths.push_back(source.path + (source.named ? " named" : ""));
    }
    for (const WalkedSource& source : in_memory.sources) {
      memory_paths.push_back(source.path + (source.named ? " named" : ""));
    }
    EXPECT_EQ(disk_paths, memory_paths);
    EXPECT_EQ(on_disk.directories, in_memory.directories);
    EXPECT_EQ(on_disk.copybook_directories, in_memory.copybook_directories);
    EXPECT_EQ(copybook_lines(on_disk), copybook_lines(in_memory));
    EXPECT_TRUE(in_memory.warnings.empty());
  }
  // A missing PATH must stop the walk in memory too, so src yields no sources.
  WalkRequest missing{{"src", "gone"}, DEFAULT_EXTENSIONS, {}, {}};
  const WalkResult gone = memory.walk(missing);
  ASSERT_EQ(1u, gone.inaccessible.size());
  EXPECT_EQ("gone", gone.inaccessible[0].path);
  EXPECT_TRUE(gone.sources.empty());
}

}  // namespace
}  // namespace tabulon
