// End-to-end runs of the built tabulon-graph --unused-copybooks on the
// fixture tree under tests/graph/copybooks/tree: copybooks read directly,
// through another copybook and by EXEC SQL INCLUDE, one read only through
// an unused copybook, a stale copy of a used copybook in another folder,
// a copybook that shares a program's name, one the runtime's name, one
// with the .copy extension and a folder --exclude leaves out; every
// format compared byte for byte with tests/graph/copybooks/expected. A
// tree made in each test shows which files are one file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/document_check.h"
#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

const std::string COPYBOOKS = std::string(TABULON_GRAPH_TESTDATA) + "/copybooks";

struct CopybooksRun {
  std::vector<std::string> arguments;  // after the fixture's options
  std::string_view expected;           // file under copybooks/expected
  std::string_view fault;              // what a failure means
};

const CopybooksRun COPYBOOKS_RUNS[] = {
    {{},
     "unused.csv",
     "a copybook that a COPY reads (directly, nested, by SQL INCLUDE, in "
     "another folder) is listed, or one no COPY reads is not"},
    {{"--no-system-names"},
     "unused_no_system.csv",
     "a copybook of a name the runtime supplies is listed though the list "
     "of such names is empty, or left out though it is not"},
    {{"--format", "edges"}, "unused.csv", "edges lists other than calls"},
    {{"--format", "matrix"}, "unused.csv", "matrix lists other than calls"},
    {{"--format", "quickfix"},
     "unused.txt",
     "a line does not lead an editor to the unused file"},
    {{"--format", "dot"},
     "unused.dot",
     "an unused copybook is not drawn, or not linked to its unused file"},
    {{"--format", "dot", "--cluster"},
     "unused_cluster.dot",
     "a copybook is put in the folder of a file a COPY read"},
    {{"--format", "json"},
     "unused.json",
     "a copybook's definitions or its unused files are wrong"},
};

class CopybooksRuns : public ::testing::TestWithParam<CopybooksRun> {};

void PrintTo(const CopybooksRun& run, std::ostream* out) {
  *out << run.expected;
}

ProcessRun run_on_copybooks(const std::vector<std::string>& arguments,
                            ScratchDirectory& scratch) {
  copy_tree(COPYBOOKS + "/tree", scratch.path());
  std::vector<std::string> command{TABULON_GRAPH_BINARY, "-q",
                                   "-I",                 "copy",
                                   "--exclude",          "skip",
                                   "--unused-copybooks"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(".");
  return run_process(scratch.path(), command);
}

TEST_P(CopybooksRuns, WritesTheExpectedDocument) {
  const CopybooksRun& run = GetParam();
  ScratchDirectory scratch;
  const ProcessRun result = run_on_copybooks(run.arguments, scratch);
  SCOPED_TRACE(run.fault);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(read_file(COPYBOOKS + "/expected/" + std::string(run.expected)),
            result.out);
  EXPECT_EQ(read_file(COPYBOOKS + "/expected/warnings.txt"), result.err);
  std::string error;
  if (run.expected.ends_with(".json")) {
    EXPECT_TRUE(is_json_document(result.out, error)) << error;
  } else if (run.expected.ends_with(".csv")) {
    std::vector<CsvRow> rows;
    EXPECT_TRUE(read_csv(result.out, rows, error)) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CopybooksRuns,
                         ::testing::ValuesIn(COPYBOOKS_RUNS));

TEST(CopybooksRun, SameDocumentForEveryThreadCount) {
  ScratchDirectory one;
  ScratchDirectory eight;
  const ProcessRun serial =
      run_on_copybooks({"-j", "1", "--format", "json"}, one);
  const ProcessRun parallel =
      run_on_copybooks({"-j", "8", "--format", "json"}, eight);
  EXPECT_EQ(0, serial.status);
  EXPECT_EQ(serial.out, parallel.out);
  EXPECT_EQ(serial.err, parallel.err);
}

// A file is one file however a run reaches it: a copybook read through an
// absolute -I path is used under the walk's path, a link to it is no
// unused copybook of its own, a file with a link and a hard link is listed
// once (by the path that is no link, first in byte order), and a file
// named as a PATH is a source. A -I directory outside the PATHs is no
// part of the tree.
TEST(CopybooksRun, OneFileHoweverItIsReached) {
  ScratchDirectory scratch;
  ASSERT_EQ(0, run_process(scratch.path(),
                           {"mkdir", "-p", "lib", "src/copy", "src/other"})
                   .status);
  write_file(scratch / "src/P.cbl",
             "       IDENTIFICATION DIVISION.\n"
             "       PROGRAM-ID. P.\n"
             "       DATA DIVISION.\n"
             "       WORKING-STORAGE SECTION.\n"
             "       COPY SHARED.\n"
             "       COPY LIBUSED.\n"
             "       PROCEDURE DIVISION.\n"
             "           GOBACK.\n");
  for (const char* name :
       {"src/copy/SHARED.cpy", "src/copy/SPARE.cpy", "src/copy/NAMED.cpy",
        "lib/LIBUSED.cpy", "lib/LIBSPARE.cpy"}) {
    write_file(scratch / name, "       01  X PIC X.\n");
  }
  ASSERT_EQ(0, ::symlink("SHARED.cpy",
                         (scratch / "src/copy/ALIAS.cpy").c_str()));
  ASSERT_EQ(0, ::symlink("SPARE.cpy",
                         (scratch / "src/copy/SPARE2.cpy").c_str()));
  ASSERT_EQ(0, ::link((scratch / "src/copy/SPARE.cpy").c_str(),
                      (scratch / "src/other/HARD.cpy").c_str()));
  const ProcessRun run = run_process(
      scratch.path(),
      {TABULON_GRAPH_BINARY, "-q", "-I", scratch / "src/copy", "-I", "lib",
       "--unused-copybooks", "src", "src/copy/NAMED.cpy"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("copybook,file\nSPARE,src/copy/SPARE.cpy\n", run.out);
  EXPECT_EQ("", run.err);
}

}  // namespace
}  // namespace tabulon::testing
