// End-to-end runs of the built tabulon-graph on small trees made in a
// scratch directory, for what its documents do with names and paths that
// their readers (spreadsheets, editors) would take wrongly.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
       "caller,callee,kind,known,resolved_from,reason,file,line,column,copy_"
       "chain\n"
       "F,\"'=HYPERLINK(\"\"http://"
       "x\"\",\"\"y\"\")\",call,literal,,,f.cbl,3,12,"
       "\n"
       "F,'@SUM,call,literal,,,f.cbl,4,12,\n"
       "F,'+1,call,literal,,,f.cbl,5,12,\n"
       "F,'-2,call,literal,,,f.cbl,6,12,\n"},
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

// Quickfix lines name each file by its bytes, so that an editor opens it:
// a backslash, a TAB and a byte that is not UTF-8 stay as they are. A
// colon gets "./" in front of the path; a line end is escaped, since it
// would split the line; both kinds that an editor still reads wrongly are
// told once each on stderr, for calls and for --uncalled alike.
TEST(DocumentRun, QuickfixNamesPathsByTheirBytes) {
  ScratchDirectory scratch;
  const std::string names[] = {"a:12:b.cbl", "back\\slash\t\xFF.cbl",
                               "odd\nname.cbl", "prog:x.cbl"};
  for (const std::string& name : names) {
    const std::string program(1, static_cast<char>(name[0] - 'a' + 'A'));
    write_file(scratch / name, "       PROGRAM-ID. " + program +
                                   ".\n       PROCEDURE DIVISION.\n"
                                   "           CALL 'T" +
                                   program + "'.\n");
  }
  const std::string warnings =
      "a:12:b.cbl: this path holds ':12:', which an editor reading the "
      "quickfix lines takes for the end of the file name and a line number\n"
      "odd\\x0Aname.cbl: this path holds a line end, which the quickfix "
      "lines write escaped: an editor cannot open the file from them\n";
  const ProcessRun calls = run_graph_in(scratch, {"--format=quickfix", "."});
  EXPECT_EQ(0, calls.status);
  EXPECT_EQ(
      "./a:12:b.cbl:3:12: A -> TA (call)\n"
      "back\\slash\t\xFF.cbl:3:12: B -> TB (call)\n"
      "odd\\x0Aname.cbl:3:12: O -> TO (call)\n"
      "./prog:x.cbl:3:12: P -> TP (call)\n",
      calls.out);
  EXPECT_EQ(warnings, calls.err);

  const ProcessRun uncalled =
      run_graph_in(scratch, {"--format=quickfix", "--uncalled", "."});
  EXPECT_EQ(0, uncalled.status);
  EXPECT_EQ(
      "./a:12:b.cbl:1: A (uncalled)\n"
      "back\\slash\t\xFF.cbl:1: B (uncalled)\n"
      "odd\\x0Aname.cbl:1: O (uncalled)\n"
      "./prog:x.cbl:1: P (uncalled)\n",
      uncalled.out);
  EXPECT_EQ(warnings, uncalled.err);

  // Only the quickfix documents name paths for an editor.
  const ProcessRun csv = run_graph_in(scratch, {"--format=calls", "."});
  EXPECT_EQ("", csv.err);
  // A filter that keeps no call of a path keeps its warning out too.
  const ProcessRun one =
      run_graph_in(scratch, {"--format=quickfix", "--callees", "P", "."});
  EXPECT_EQ("./prog:x.cbl:3:12: P -> TP (call)\n", one.out);
  EXPECT_EQ("", one.err);
}

// The call hierarchy end to end: a cycle through a LINK marked and not
// followed again, --kind leaving the LINK out, --depth bounding the
// levels, and --depth widening a filter in the other formats.
TEST(DocumentRun, TreeDrawsTheHierarchyWithItsCycles) {
  ScratchDirectory scratch;
  write_file(scratch / "main.cbl",
             "       PROGRAM-ID. MAIN.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL 'PAY'.\n"
             "           CALL 'PAY'.\n");
  write_file(scratch / "pay.cbl",
             "       PROGRAM-ID. PAY.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL 'TAX'.\n");
  write_file(scratch / "tax.cbl",
             "       PROGRAM-ID. TAX.\n"
             "       PROCEDURE DIVISION.\n"
             "           EXEC CICS LINK PROGRAM('MAIN') END-EXEC.\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string_view out;
  };
  const Case cases[] = {
      {{"--format=tree", "--callees=main", "--depth=all", "."},
       "MAIN\n"
       "  -> PAY (call) main.cbl:3:12, 2 calls\n"
       "    -> TAX (call) pay.cbl:3:12\n"
       "      -> MAIN (link) tax.cbl:3:12 (cycle)\n"},
      {{"--format=tree", "--callers=TAX", "--depth=all", "--kind=call", "."},
       "TAX\n"
       "  <- PAY (call) pay.cbl:3:12\n"
       "    <- MAIN (call) main.cbl:3:12, 2 calls\n"},
      {{"--format=tree", "--callers=TAX", "--depth=all", "."},
       "TAX\n"
       "  <- PAY (call) pay.cbl:3:12\n"
       "    <- MAIN (call) main.cbl:3:12, 2 calls\n"
       "      <- TAX (link) tax.cbl:3:12 (cycle)\n"},
      {{"--format=tree", "--callers=tax", "--depth=2", "."},
       "TAX\n"
       "  <- PAY (call) pay.cbl:3:12\n"
       "    <- MAIN (call) main.cbl:3:12, 2 calls\n"},
      {{"--format=edges", "--callers=tax", "--depth=2", "."},
       "caller,callee,kind,count,first_file,first_line\n"
       "MAIN,PAY,call,2,main.cbl,3\n"
       "PAY,TAX,call,1,pay.cbl,3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const ProcessRun run = run_graph_in(scratch, c.arguments);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ("", run.err);
  }
}

// The picture Graphviz draws from dot, clustered by folder, opens each
// file on a click: every node and edge has its link and tooltip, and dot
// reads the document, legend and clusters included, without a warning.
TEST(DocumentRun, DotClustersByFolderAndLinksEachNodeToItsFile) {
  if (!command_exists("dot")) {
    GTEST_SKIP() << "Graphviz's dot is not installed (Debian: graphviz)";
  }
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "src").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((scratch / "lib").c_str(), 0755));
  write_file(scratch / "src/main.cbl",
             "       PROGRAM-ID. MAIN.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL 'PAY'.\n"
             "           CALL 'CEE3ABD'.\n");
  write_file(scratch / "lib/pay.cbl",
             "       PROGRAM-ID. PAY.\n"
             "       PROCEDURE DIVISION.\n"
             "           EXEC CICS XCTL PROGRAM('GONE') END-EXEC.\n");
  const ProcessRun run =
      run_graph_in(scratch, {"--format=dot", "--cluster", "."});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos,
            run.out.find("  subgraph cluster_0 {\n    label=\"lib\";\n"
                         "    n3 [label=\"PAY\", URL=\"lib/pay.cbl\", "
                         "tooltip=\"lib/pay.cbl:1\"];\n  }\n"))
      << run.out;
  EXPECT_NE(std::string::npos,
            run.out.find("  n2 -> n3 [label=\"1\", URL=\"src/main.cbl\", "
                         "tooltip=\"src/main.cbl:3\"];\n"))
      << run.out;
  // The runtime's name is left out without --show=system.
  EXPECT_EQ(std::string::npos, run.out.find("CEE3ABD")) << run.out;
  const ProcessRun shown = run_graph_in(
      scratch, {"--format=dot", "--cluster", "--show=system", "."});
  EXPECT_NE(std::string::npos,
            shown.out.find("[label=\"CEE3ABD\", style=rounded, color=gray, "
                           "fontcolor=gray];\n"))
      << shown.out;
  write_file(scratch / "graph.dot", shown.out);
  const ProcessRun svg =
      run_process(scratch.path(), {"dot", "-Tsvg", "graph.dot"});
  EXPECT_EQ(0, svg.status) << svg.err;
  EXPECT_EQ("", svg.err);
  EXPECT_NE(std::string::npos, svg.out.find("xlink:href=\"lib/pay.cbl\""))
      << svg.out;
  EXPECT_NE(std::string::npos, svg.out.find("<title>cluster_legend</title>"))
      << svg.out;
}

}  // namespace
}  // namespace tabulon::testing
