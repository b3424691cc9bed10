// End-to-end runs of the built tabulon-graph on the fixture tree under
// tests/graph/tree: every output format and filter compared byte for byte
// with tests/graph/expected, the dot document rendered by Graphviz and the
// JSON document read by a strict parser (tests/document_check.h). Each file of
// the tree shows one rule of the reader (see the table of runs for what each
// expected file guards).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/document_check.h"
#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

// The build supplies this path as a macro. The tests read the fixtures here and run the tool on a
// copy.
const std::string TESTDATA = TABULON_GRAPH_TESTDATA;

// One row of the table below. The arguments go to run_on_tree, its output must equal the expected
// file, and the fault text is shown beside a failed check.
struct TreeRun {
  std::vector<std::string> arguments;  // before the PATH "."
  std::string_view expected;           // file under tests/graph/expected
  std::string_view fault;              // what a failure means
};

// Each row becomes a test of its own. The first row passes no arguments and so holds the default
// output to calls.csv; a new row needs its expected file in place.
const TreeRun TREE_RUNS[] = {
    {{},
     "calls.csv",
     "a kind, a resolution, a position, a copy chain or the order of the "
     "rows is wrong, or a decoy counts as a call"},
    {{"--format", "edges"},
     "edges.csv",
     "calls of one caller, callee and kind are not counted together"},
    {{"--format", "matrix"},
     "matrix.csv",
     "a count or a missing or unresolved column's heading is wrong"},
    {{"--format", "quickfix"},
     "quickfix.txt",
     "a line does not lead an editor to the verb of its call"},
    {{"--format", "dot"},
     "calls.dot",
     "a node's shape or an edge's style does not match its kind"},
    {{"--format", "json"},
     "calls.json",
     "a program's definitions or a call's fields are missing"},
    {{"--debug-lines", "--format", "quickfix"},
     "debug_lines.txt",
     "D and >>D lines are not read as code with --debug-lines"},
    {{"--callers", "suba", "--format", "quickfix"},
     "callers_suba.txt",
     "--callers misses a call of SUBA in another spelling"},
    {{"--callees", "CallKind", "--callees", "subb", "--format", "quickfix"},
     "callees_two.txt",
     "names given to --callees are not alternatives"},
    {{"--callers", "SUBC", "--callees", "lowcase", "--format", "quickfix"},
     "callers_and_callees.txt",
     "--callers and --callees do not both hold"},
    {{"--unresolved"},
     "unresolved.csv",
     "a call whose target is not known is left out or a known one kept"},
    {{"--missing", "--format", "edges"},
     "missing.csv",
     "a target that no program of the tree defines is not listed"},
    {{"--uncalled"},
     "uncalled.csv",
     "a program that nothing calls is not listed, or a called one is"},
    {{"--uncalled", "--format", "quickfix"},
     "uncalled.txt",
     "the uncalled programs do not lead an editor to their PROGRAM-ID"},
};

class TreeRuns : public ::testing::TestWithParam<TreeRun> {};

// googletest finds this function through the parameter's type and shows the expected file's name
// in place of the raw bytes of the struct.
void PrintTo(const TreeRun& run, std::ostream* out) { *out << run.expected; }

// Runs tabulon-graph -q -I copy ARGUMENTS . in a fresh copy of the tree.
ProcessRun run_on_tree(const std::vector<std::string>& arguments,
                       ScratchDirectory& scratch) {
  // Every run gets its own copy, so a test may add files beside the fixtures without changing what
  // another test sees.
  copy_tree(TESTDATA + "/tree", scratch.path());
  // "copy" and the final "." are relative to the scratch directory, where the process starts. An
  // absolute path would bring the directory's random name into the command and could not match a
  // fixed expected file.
  std::vector<std::string> command{TABULON_GRAPH_BINARY, "-q", "-I", "copy"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(".");
  return run_process(scratch.path(), command);
}

TEST_P(TreeRuns, WritesTheExpectedDocument) {
  const TreeRun& run = GetParam();
  ScratchDirectory scratch;
  const ProcessRun result = run_on_tree(run.arguments, scratch);
  // The trace covers the checks from here to the end of the test, not a failure met while copying
  // the tree or starting the process.
  SCOPED_TRACE(run.fault);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(read_file(TESTDATA + "/expected/" + std::string(run.expected)),
            result.out);
  // One warnings file serves all rows: the format and the filters must leave standard error the
  // same, even under -q.
  EXPECT_EQ(read_file(TESTDATA + "/expected/warnings.txt"), result.err);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TreeRuns, ::testing::ValuesIn(TREE_RUNS));

// Both runs use the same relative command on equal copies, so a difference in the bytes comes from
// the number of threads, for instance rows written in the order in which the work finished.
TEST(TreeRun, SameDocumentForEveryThreadCount) {
  ScratchDirectory one;
  ScratchDirectory eight;
  const ProcessRun serial = run_on_tree({"-j", "1", "--format", "json"}, one);
  const ProcessRun parallel =
      run_on_tree({"-j", "8", "--format", "json"}, eight);
  EXPECT_EQ(0, serial.status);
  EXPECT_EQ(serial.out, parallel.out);
  EXPECT_EQ(serial.err, parallel.err);
}

// The tree's folders that hold copybooks are searched without -I: the
// run gives what -I copy gives. Without that search each copybook is not
// found, and the warning says where a file of its name is.
TEST(TreeRun, CopybooksOfTheTreeAreFoundWithoutCopyDirectories) {
  ScratchDirectory with;
  ScratchDirectory without;
  ScratchDirectory off;
  const ProcessRun given = run_on_tree({"--format", "json"}, with);
  copy_tree(TESTDATA + "/tree", without.path());
  const ProcessRun found = run_process(
      without.path(), {TABULON_GRAPH_BINARY, "-q", "--format", "json", "."});
  EXPECT_EQ(given.status, found.status);
  EXPECT_EQ(given.out, found.out);
  EXPECT_EQ(given.err, found.err);
  copy_tree(TESTDATA + "/tree", off.path());
  const ProcessRun missed =
      run_process(off.path(), {TABULON_GRAPH_BINARY, "-q", "--format", "edges",
                               "--no-tree-copybooks", "."});
  EXPECT_NE(std::string::npos,
            missed.err.find("fixed/REPL.cbl:8: copybook CALLANY not found "
                            "(not searched: a file of that name is "
                            "copy/CALLANY.cpy)\n"))
      << missed.err;
}

TEST(TreeRun, GraphvizRendersTheDotDocument) {
  if (!command_exists("dot")) {
    GTEST_SKIP() << "Graphviz's dot is not installed (Debian: graphviz)";
  }
  ScratchDirectory scratch;
  const ProcessRun graph = run_on_tree({"--format", "dot"}, scratch);
  // An ASSERT, because rendering the output of a failed run would only add a second, misleading
  // failure.
  ASSERT_EQ(0, graph.status);
  write_file(scratch / "graph.dot", graph.out);
  const ProcessRun svg =
      run_process(scratch.path(), {"dot", "-Tsvg", "graph.dot"});
  EXPECT_EQ(0, svg.status) << svg.err;
  EXPECT_EQ("", svg.err);  // no syntax warning either
  EXPECT_NE(std::string::npos, svg.out.find("<svg")) << svg.out;
}

TEST(TreeRun, JsonDocumentIsValidJson) {
  ScratchDirectory scratch;
  // A file name with a line end, a quote, a backslash and a byte that is
  // not UTF-8 must still give valid JSON.
  const ProcessRun result = run_on_tree({"--format", "json"}, scratch);
  ASSERT_EQ(0, result.status);
  std::string error;
  EXPECT_TRUE(is_json_document(result.out, error)) << error;

  write_file(scratch / "odd\n\"\\\xFF.cbl",
             "       PROGRAM-ID. ODD.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL 'X\xFE\"Y'.\n");
  const ProcessRun odd = run_process(
      scratch.path(),
      {TABULON_GRAPH_BINARY, "-q", "--format", "json", "odd\n\"\\\xFF.cbl"});
  EXPECT_EQ(0, odd.status) << odd.err;
  EXPECT_TRUE(is_json_document(odd.out, error)) << error << odd.out;
}

// Names with a quote, a backslash, a comma, a TAB and a byte that is not
// UTF-8 keep every format whole: each CSV row has its heading's fields,
// quickfix one line per call, dot renders without a warning, JSON parses.
TEST(TreeRun, HostileNamesKeepEveryFormatWhole) {
  ScratchDirectory scratch;
  write_file(scratch / "HOSTILE.cbl",
             "       PROGRAM-ID. HOSTILE.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL 'QU\"OTE'.\n"
             "           CALL 'BACK\\SLASH'.\n"
             "           CALL 'COM,MA'.\n"
             "           CALL 'T\tAB'.\n"
             "           CALL 'BAD\xFF'.\n");
  const std::string dir = "odd,\"dir\\";
  ASSERT_EQ(0, ::mkdir((scratch / dir).c_str(), 0755));
  write_file(scratch / (dir + "/\nNAME.cbl"),
             "       PROGRAM-ID. ODD.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL 'HOSTILE'.\n");
  const auto run = [&](const char* format) {
    const ProcessRun result = run_process(
        scratch.path(), {TABULON_GRAPH_BINARY, "-q", "--format", format, "."});
    EXPECT_EQ(0, result.status) << format << ": " << result.err;
    return result.out;
  };
  const std::size_t call_count = 6;
  for (const char* format : {"calls", "edges", "matrix"}) {
    SCOPED_TRACE(format);
    std::vector<CsvRow> rows;
    const std::string document = run(format);
    std::string error;
    ASSERT_TRUE(read_csv(document, rows, error)) << error << document;
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
      EXPECT_EQ(rows.front().size(), row.size()) << document;
    }
    if (std::string_view(format) != "matrix") {
      EXPECT_EQ(1 + call_count, rows.size()) << document;
    }
  }
  const std::string quickfix = run("quickfix");
  EXPECT_EQ(call_count, static_cast<std::size_t>(
                            std::count(quickfix.begin(), quickfix.end(), '\n')))
      << quickfix;
  std::string error;
  const std::string json = run("json");
  EXPECT_TRUE(is_json_document(json, error)) << error << json;
  if (command_exists("dot")) {
    write_file(scratch / "graph.dot", run("dot"));
    const ProcessRun svg =
        run_process(scratch.path(), {"dot", "-Tsvg", "graph.dot"});
    EXPECT_EQ(0, svg.status) << svg.err;
    EXPECT_EQ("", svg.err);
  }
}

}  // namespace
}  // namespace tabulon::testing
