// End-to-end runs of the built tabulon-graph on the batch-job and CICS
// fixture tree under tests/graph/jobs/tree: JCL read by its own rules
// (continuation, comments, in-stream data holding EXEC text, a sequence
// field), PROCs with defaults, overrides and nesting, TSO, IMS and
// DFHCSDUP steps, a DFHCSDUP input file, and JCL broken in each way a
// warning must name, every format compared byte for byte with
// tests/graph/jobs/expected.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

const std::string JOBS = std::string(TABULON_GRAPH_TESTDATA) + "/jobs";

struct JobsRun {
  std::vector<std::string> arguments;  // before the PATH "."
  std::string_view expected;           // file under jobs/expected
  std::string_view fault;              // what a failure means
};

const JobsRun JOBS_RUNS[] = {
    {{},
     "calls.csv",
     "a step, a PROC step's name, a resolved symbol, a transaction or the "
     "place of an EXEC is wrong, or in-stream data counts as a step"},
    {{"--format", "edges"}, "edges.csv", "job edges are not counted"},
    {{"--format", "matrix"},
     "matrix.csv",
     "a job step or a transaction is not a row of its own"},
    {{"--format", "quickfix"},
     "quickfix.txt",
     "a line does not lead an editor to the EXEC or the DEFINE"},
    {{"--format", "dot"}, "calls.dot", "a job or transaction node is lost"},
    {{"--format", "json"},
     "calls.json",
     "a symbol's steps or a PROC's chain of EXECs is missing"},
};

class JobsRuns : public ::testing::TestWithParam<JobsRun> {};

void PrintTo(const JobsRun& run, std::ostream* out) { *out << run.expected; }

ProcessRun run_on_jobs(const std::vector<std::string>& arguments,
                       ScratchDirectory& scratch) {
  copy_tree(JOBS + "/tree", scratch.path());
  std::vector<std::string> command{TABULON_GRAPH_BINARY, "-q"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(".");
  return run_process(scratch.path(), command);
}

TEST_P(JobsRuns, WritesTheExpectedDocument) {
  const JobsRun& run = GetParam();
  ScratchDirectory scratch;
  const ProcessRun result = run_on_jobs(run.arguments, scratch);
  SCOPED_TRACE(run.fault);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(read_file(JOBS + "/expected/" + std::string(run.expected)),
            result.out);
  EXPECT_EQ(read_file(JOBS + "/expected/warnings.txt"), result.err);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JobsRuns, ::testing::ValuesIn(JOBS_RUNS));

TEST(JobsRun, SameDocumentForEveryThreadCount) {
  ScratchDirectory one;
  ScratchDirectory eight;
  const ProcessRun serial = run_on_jobs({"-j", "1", "--format", "json"}, one);
  const ProcessRun parallel =
      run_on_jobs({"-j", "8", "--format", "json"}, eight);
  EXPECT_EQ(0, serial.status);
  EXPECT_EQ(serial.out, parallel.out);
  EXPECT_EQ(serial.err, parallel.err);
}

// A PROC library outside the tree, given by --proc-dir, and a job file
// with no JCL extension named on the command line.
TEST(JobsRun, FindsProcsInAProcDirAndJclByItsFirstStatement) {
  ScratchDirectory scratch;
  ASSERT_EQ(0, run_process(scratch.path(), {"mkdir", "lib", "src"}).status);
  write_file(scratch / "lib/NIGHTLY",
             "//NIGHTLY PROC\n//CALC EXEC PGM=FROMLIB\n");
  write_file(scratch / "src/PAYJOB",
             "//* nightly run\n//PAY JOB 1\n"
             "//S1 EXEC NIGHTLY\n");
  const ProcessRun run = run_process(
      scratch.path(),
      {TABULON_GRAPH_BINARY, "-q", "--proc-dir", "lib", "src/PAYJOB"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(
      "caller,callee,kind,known,resolved_from,reason,file,line,column,copy_chain\n"
      "PAY:S1.CALC,FROMLIB,exec,literal,,,lib/NIGHTLY,2,8,src/PAYJOB:3\n",
      run.out);
  EXPECT_EQ("", run.err);
}

}  // namespace
}  // namespace tabulon::testing
