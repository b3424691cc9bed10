// End-to-end runs of the built tabulon-graph on tests/graph/functions,
// every format compared byte for byte with tests/graph/functions_expected.
// TAXFN.cbl defines the functions ADD-TAX and ROUND-UP (FUNCTION-ID);
// MAIN.cbl invokes ADD-TAX with and without a space before its
// arguments, in another spelling, through the copybook TAXCALL, and by
// its name alone, which its REPOSITORY paragraph allows, beside
// intrinsic functions (LENGTH, CURRENT-DATE, with FUNCTION and without,
// as FUNCTION ALL INTRINSIC allows); ADD-TAX invokes ROUND-UP and an
// intrinsic. SECOND.cbl invokes only an intrinsic. MAIN and SECOND both
// COPY SHARED, a copybook that holds a PROGRAM-ID: one program defined
// at one place twice, told apart by the COPYs that brought it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

const std::string TESTDATA = TABULON_GRAPH_TESTDATA;

struct FunctionsRun {
  std::vector<std::string> arguments;  // before the PATH "."
  std::string_view expected;  // file under tests/graph/functions_expected
  std::string_view fault;     // what a failure means
};

const FunctionsRun FUNCTIONS_RUNS[] = {
    {{},
     "calls.csv",
     "an intrinsic function is a row, or an invocation of the tree's "
     "function is missing, at the wrong column or without its COPY chain"},
    {{"--format", "edges"},
     "edges.csv",
     "invocations of one function are not one edge of kind function"},
    {{"--format", "matrix"}, "matrix.csv", "a function's count is wrong"},
    {{"--format", "quickfix"},
     "quickfix.txt",
     "a line does not lead to the word FUNCTION"},
    {{"--format", "dot"},
     "calls.dot",
     "a function's edge is not drawn in its kind's style"},
    {{"--format", "json"},
     "calls.json",
     "a function is not marked, or a definition through COPY lacks its "
     "chain"},
    {{"--callees", "MAIN", "--format", "tree"},
     "tree_callees.txt",
     "the tree does not show the function its program invokes"},
    {{"--callers", "add-tax", "--format", "tree"},
     "tree_callers.txt",
     "the tree does not show who invokes the function"},
    {{"--kind", "function", "--format", "edges"},
     "kind_function.csv",
     "--kind function keeps other kinds or drops a function"},
    {{"--missing", "--format", "edges"},
     "missing.csv",
     "an intrinsic function is listed as missing"},
    {{"--uncalled"},
     "uncalled.csv",
     "a function that the tree invokes is listed as uncalled"},
};

class FunctionsRuns : public ::testing::TestWithParam<FunctionsRun> {};

void PrintTo(const FunctionsRun& run, std::ostream* out) {
  *out << run.expected;
}

ProcessRun run_on_functions(const std::vector<std::string>& arguments,
                            ScratchDirectory& scratch, bool quiet = true) {
  copy_tree(TESTDATA + "/functions", scratch.path());
  std::vector<std::string> command{TABULON_GRAPH_BINARY, "-I", "copy"};
  if (quiet) command.push_back("-q");
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(".");
  return run_process(scratch.path(), command);
}

TEST_P(FunctionsRuns, WritesTheExpectedDocument) {
  const FunctionsRun& run = GetParam();
  ScratchDirectory scratch;
  const ProcessRun result = run_on_functions(run.arguments, scratch);
  SCOPED_TRACE(run.fault);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(read_file(TESTDATA + "/functions_expected/" +
                      std::string(run.expected)),
            result.out);
  // Each definition of SHARED by its COPY chain; no intrinsic warns.
  EXPECT_EQ(read_file(TESTDATA + "/functions_expected/warnings.txt"),
            result.err);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FunctionsRuns,
                         ::testing::ValuesIn(FUNCTIONS_RUNS));

// The summary counts the invocations of the tree's functions, and no
// intrinsic one; a thread count changes nothing.
TEST(FunctionsRun, SummaryCountsTheTreesFunctionsForEveryThreadCount) {
  ScratchDirectory one;
  ScratchDirectory eight;
  const ProcessRun serial =
      run_on_functions({"-j", "1", "--format", "json"}, one, false);
  const ProcessRun parallel =
      run_on_functions({"-j", "8", "--format", "json"}, eight, false);
  EXPECT_EQ(0, serial.status);
  EXPECT_EQ(serial.out, parallel.out);
  EXPECT_NE(std::string::npos,
            serial.err.find("tabulon-graph: 3 files, 50 lines, 5 programs, "
                            "12 sites: 4 call, 0 link, 0 xctl, 0 malformed, "
                            "5 function, 0 transid, 0 exec, 0 starts, 3 copy\n"
                            "tabulon-graph: targets: 12 literal, 0 resolved, "
                            "0 open, 0 unknown; 1 missing program, "))
      << serial.err;
}

}  // namespace
}  // namespace tabulon::testing
