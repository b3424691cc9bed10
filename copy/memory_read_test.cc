// The reader on a file system held in memory: a tree described in a
// table, no scratch files, and what only such a file system can stage on
// demand, a file that grows while it is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy/reader_test_support.h"
#include "copy/reader_workspace.h"
#include "copy/token_reader.h"
#include "filesystem/memory_file_system.h"

namespace tabulon {
namespace {

using namespace testing;

struct MemoryRead {
  std::string tokens;
  std::vector<std::string> warnings;
  bool opened = false;
};

MemoryRead read_in(MemoryFileSystem& files, const std::string& path,
                   const ReadOptions& options = {}) {
  MemoryRead read;
  auto cache = make_copybook_cache(files);
  TokenReader reader;
  ReaderWorkspace workspace;
  read.opened = open_source(reader, path, path, options, *cache, workspace);
  Token token;
  while (next_text_token(reader, token)) {
    if (!read.tokens.empty()) read.tokens += ' ';
    read.tokens += shown(token);
  }
  for (const Warning& warning : reader.warnings) {
    read.warnings.push_back(warning.file + ":" + std::to_string(warning.line) +
                            ": " + warning.message);
  }
  return read;
}

TEST(MemoryRead, CopybooksAreSearchedInTheTreeInMemory) {
  MemoryFileSystem files;
  files.add_file("src/P.cbl", fixed("COPY OWN. COPY INC. COPY lower.") +
                                  fixed("COPY NONE."));
  files.add_file("src/OWN.cpy", fixed("A-OWN"));
  files.add_file("inc/INC.cpy", fixed("B-INC"));
  files.add_file("inc/LOWER.CPY", fixed("C-LOWER"));
  ReadOptions options;
  options.copy_directories = {"inc"};
  const MemoryRead read = read_in(files, "src/P.cbl", options);
  ASSERT_TRUE(read.opened);
  EXPECT_EQ("A-OWN B-INC C-LOWER", read.tokens);
  EXPECT_EQ(std::vector<std::string>{"src/P.cbl:2: copybook NONE not found"},
            read.warnings);
}

// A file is read up to the size it had when it was opened, and says so
// when it held more by its end.
TEST(MemoryRead, GrowingFilesAreReadUpToTheirSizeWhenOpened) {
  MemoryFileSystem files;
  const std::string first = fixed("COPY GROWS.") + fixed("KEPT");
  files.add_file("P.cbl", first + fixed("LATE"), first.size());
  const std::string copybook = fixed("IN-BOOK");
  files.add_file("GROWS.cpy", copybook + fixed("LATE-BOOK"), copybook.size());
  const MemoryRead read = read_in(files, "P.cbl");
  EXPECT_EQ("IN-BOOK KEPT", read.tokens);
  EXPECT_EQ((std::vector<std::string>{
                "P.cbl:1: copybook GROWS grew while it was read; only its "
                "first " +
                    std::to_string(copybook.size()) + " bytes read",
                "P.cbl:0: grew while it was read; only its first " +
                    std::to_string(first.size()) + " bytes read"}),
            read.warnings);
}

// A copybook larger than all that one source may copy is refused before
// any of it is read.
TEST(MemoryRead, CopybookPastTheLimitIsNotRead) {
  MemoryFileSystem files;
  files.add_file("P.cbl", fixed("COPY HUGE. AFTER"));
  files.add_file("HUGE.cpy", std::string(64 * 1024 * 1024 + 1, ' '));
  const MemoryRead read = read_in(files, "P.cbl");
  EXPECT_EQ("AFTER", read.tokens);
  EXPECT_EQ(std::vector<std::string>{"P.cbl:1: copybook HUGE not read: it is "
                                     "larger than 64 MiB, all that one source "
                                     "may copy"},
            read.warnings);
}

}  // namespace
}  // namespace tabulon
