// End-to-end runs of the built tabulon-graph on small trees made in a
// scratch directory, for what its documents do with names and paths that
// their readers (spreadsheets, editors) would take wrongly.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

// Runs tabulon-graph -q ARGUMENTS in `scratch`.
ProcessRun run_graph_in(const ScratchDirectory& scratch,
                        std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {TABULON_GRAPH_BINARY, "-q"});
  return run_process(scratch.path(), arguments);
}

// A cell that a spreadsheet would evaluate gets an apostrophe in every
// CSV format, a quoted one inside its quotes; json and quickfix keep the
// name as it is.
TEST(DocumentRun, CsvCellsThatStartAFormulaGetAnApostrophe) {
  ScratchDirectory scratch;
  write_file(scratch / "f.cbl",
             "       PROGRAM-ID. F.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL '=HYPERLINK(\"http://x\",\"y\")'.\n"
             "           CALL '@SUM'.\n"
             "           CALL '+1'.\n"
             "           CALL '-2'.\n");
  struct Case {
    std::string_view format;
    std::string_view document;
  };
  const Case cases[] = {
      {"calls",
       "caller,callee,kind,resolved_from,file,line,column,copy_chain\n"
       "F,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",call,,f.cbl,3,12,\n"
       "F,'@SUM,call,,f.cbl,4,12,\n"
       "F,'+1,call,,f.cbl,5,12,\n"
       "F,'-2,call,,f.cbl,6,12,\n"},
      {"edges",
       "caller,callee,kind,count,first_file,first_line\n"
       "F,'+1,call,1,f.cbl,5\n"
       "F,'-2,call,1,f.cbl,6\n"
       "F,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",call,1,f.cbl,3\n"
       "F,'@SUM,call,1,f.cbl,4\n"},
      {"matrix",
       "caller/callee,'+1 (missing),'-2 (missing),"
       "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\") (missing)\","
       "'@SUM (missing)\n"
       "F,1,1,1,1\n"},
      {"quickfix",
       "f.cbl:3:12: F -> =HYPERLINK(\"http://x\",\"y\") (call)\n"
       "f.cbl:4:12: F -> @SUM (call)\n"
       "f.cbl:5:12: F -> +1 (call)\n"
       "f.cbl:6:12: F -> -2 (call)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const ProcessRun run =
        run_graph_in(scratch, {"--format", std::string(c.format), "."});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(c.document, run.out);
  }
}

}  // namespace
}  // namespace tabulon::testing
