/*
 * Checks the order and merging of source paths, the match between results and source indexes, and
 * which read failures count. The fixture's tests use relative names inside a scratch directory.
 */
#include "graph/source_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::InDirectory;
using testing::ScratchDirectory;
using testing::write_file;

std::vector<std::string> displays(const std::vector<RunSource>& sources) {
  std::vector<std::string> paths;
  for (const RunSource& source : sources) paths.push_back(source.display);
  return paths;
}

TEST(SortSources, BytewiseByDisplayPathEachOnce) {
  const std::vector<WalkedSource> walked{
      {"src/b.cbl", false},
      {"src/a-c.cbl", false},
      {"src/a/b.cbl", false},
      {"src/B.cbl", false},
      {"src/\xc3\xa9.cbl", false},
      {"src/b.cbl", true},  // named as well as walked
      {"src/a/b.cbl", false},
  };
  const std::vector<RunSource> sources = sort_sources(walked);
  // '-' (0x2D) before '/' (0x2F); upper case before lower; a byte above
  // 0x7F after every ASCII byte.
  EXPECT_EQ((std::vector<std::string>{"src/B.cbl", "src/a-c.cbl", "src/a/b.cbl",
                                      "src/b.cbl", "src/\xc3\xa9.cbl"}),
            displays(sources));
  // Index 3 is src/b.cbl, first seen unnamed and later named; the merged entry keeps the mark.
  EXPECT_TRUE(sources[3].named);
  // src/a/b.cbl came twice, neither time named, so merging alone must not set the mark.
  EXPECT_FALSE(sources[2].named);
}

class SourceList : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  // Declared after scratch because it is built from its path; it is also destroyed first.
  InDirectory inside{scratch.path()};
};

// Sorting puts P10.cbl at index 2, after P0.cbl and P1.cbl, so the index is not the number in the
// name.
TEST_F(SourceList, ResultsStandAtTheIndexOfTheirSource) {
  std::vector<WalkedSource> walked;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "P" + std::to_string(i) + ".cbl";
    write_file(name, "       PROGRAM-ID. P" + std::to_string(i) + ".\n");
    walked.push_back(WalkedSource{name, false});
  }
  const std::vector<RunSource> sources = sort_sources(walked);
  // One job runs on the calling thread; eight go through the pool.
  for (const unsigned jobs : {1u, 8u}) {
    const std::vector<FileResult> results =
        scan_sources(sources, ReadOptions{}, jobs, {});
    // Stops here on a size mismatch, before the loop indexes results.
    ASSERT_EQ(sources.size(), results.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
      EXPECT_EQ(sources[i].display, results[i].path) << i;
    }
  }
}

// lstat fails with ENOENT for gone.cbl, but with ENOTDIR for a name below the plain file here.cbl.
TEST_F(SourceList, VanishedFileCountsOnlyWhenNamed) {
  write_file("here.cbl", "");
  EXPECT_TRUE(read_failure_counts(RunSource{"here.cbl", "here.cbl", false}));
  EXPECT_FALSE(read_failure_counts(RunSource{"gone.cbl", "gone.cbl", false}));
  EXPECT_TRUE(read_failure_counts(RunSource{"gone.cbl", "gone.cbl", true}));
  // Not gone, only unreachable: that still loses a source.
  EXPECT_TRUE(read_failure_counts(
      RunSource{"here.cbl/x.cbl", "here.cbl/x.cbl", false}));
}

}  // namespace
}  // namespace tabulon
