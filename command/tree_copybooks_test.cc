#include "command/tree_copybooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filesystem/memory_file_system.h"

namespace tabulon {
namespace {

// Which copybooks a walk found were read, on a tree in memory: by
// identity, whatever path read them; a load that could not open its file
// still counts for the path it was made by; a source is no copybook; a
// file of several paths comes once, by its path that is no link.
TEST(UnreadCopybooks, TellsReadFilesByIdentityAndListsEachFileOnce) {
  MemoryFileSystem files;
  for (const char* path : {"copy/READ.cpy", "copy/SPARE.cpy",
                           "copy/SOURCE.cpy", "copy/ZETA.cpy"}) {
    files.add_file(path, "       01  X PIC X.\n");
  }
  const auto identity = [&](const std::string& path) {
    return files.load_file(path, 1024).identity;
  };
  LoadedFilesRecord loaded(files);
  (void)loaded.load_file("copy/READ.cpy", 1024);
  (void)loaded.load_file("copy/LOCKED.cpy", 1024);  // not opened
  const std::vector<std::string> directories{"./copy", "lib", "other"};
  std::vector<WalkedCopybook> walked{
      {0, false, "READ.cpy", identity("copy/READ.cpy")},
      {1, true, "ALIAS.cpy", identity("copy/READ.cpy")},
      {0, true, "SPARE2.cpy", identity("copy/SPARE.cpy")},
      {2, false, "HARD.cpy", identity("copy/SPARE.cpy")},
      {0, false, "SPARE.cpy", identity("copy/SPARE.cpy")},
      {0, false, "SOURCE.cpy", identity("copy/SOURCE.cpy")},
      {0, false, "LOCKED.cpy", FileIdentity{9, 99}},
      {1, false, "ZETA.cpy", identity("copy/ZETA.cpy")},
      // A made-up identity tells no file from another.
      {1, false, "NONE1.cpy", {}},
      {1, false, "NONE2.cpy", {}},
  };
  std::vector<RunSource> sources{
      RunSource{"copy/SOURCE.cpy", "copy/SOURCE.cpy", true,
                identity("copy/SOURCE.cpy")},
  };
  EXPECT_EQ((std::vector<std::string>{"copy/SPARE.cpy", "lib/NONE1.cpy",
                                      "lib/NONE2.cpy", "lib/ZETA.cpy"}),
            unread_copybooks(walked, directories, sources, loaded));
  EXPECT_EQ(std::vector<std::string>{"copy/LOCKED.cpy"}, loaded.unopened());
}

}  // namespace
}  // namespace tabulon
