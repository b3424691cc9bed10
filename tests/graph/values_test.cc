// End-to-end runs of the built tabulon-graph on tests/graph/values: the
// values that reach each call, in every output format, compared byte for
// byte with tests/graph/values_expected. MENU.cbl holds a menu table laid
// by REDEFINES and OCCURS over FILLER VALUE entries of a copybook,
// branches that each move their own constant before their own XCTL, an
// 88-level SET, a back-to-caller MOVE from the COMMAREA, a PERFORMed
// paragraph that sets the name, a GO TO past a paragraph, and a HANDLE
// CONDITION label that another value reaches the CALL by; SCREEN.cbl an
// XCTL whose target is a constant on one branch and the caller's name on
// the other.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

const std::string TESTDATA = TABULON_GRAPH_TESTDATA;

struct ValuesRun {
  std::vector<std::string> arguments;  // before the PATH "."
  std::string_view expected;  // file under tests/graph/values_expected
};

const ValuesRun VALUES_RUNS[] = {
    {{}, "calls.csv"},
    {{"--format", "edges"}, "edges.csv"},
    {{"--format", "matrix"}, "matrix.csv"},
    {{"--format", "quickfix"}, "quickfix.txt"},
    {{"--format", "dot"}, "calls.dot"},
    {{"--format", "json"}, "calls.json"},
};

class ValuesRuns : public ::testing::TestWithParam<ValuesRun> {};

void PrintTo(const ValuesRun& run, std::ostream* out) { *out << run.expected; }

TEST_P(ValuesRuns, WritesTheValuesThatReachEachCall) {
  const ValuesRun& run = GetParam();
  ScratchDirectory scratch;
  copy_tree(TESTDATA + "/values", scratch.path());
  std::vector<std::string> command{TABULON_GRAPH_BINARY, "-q", "-I", "copy"};
  command.insert(command.end(), run.arguments.begin(), run.arguments.end());
  command.push_back(".");
  const ProcessRun result = run_process(scratch.path(), command);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(read_file(TESTDATA + "/values_expected/" + std::string(run.expected)),
            result.out);
  EXPECT_EQ("", result.err);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ValuesRuns, ::testing::ValuesIn(VALUES_RUNS));

}  // namespace
}  // namespace tabulon::testing
