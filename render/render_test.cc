/*
 * Compares whole rendered documents, byte for byte, with the text a format should give, and
 * searches the json where only a part of it matters. A test builds a CallGraph from hand-made
 * FileResults, sets OutputOptions through format, and gets the text from render; tables of cases
 * run many options over one graph. sample_graph feeds the tests of formats and filters, while
 * those about copybooks, starts, recursion, hostile names, large output and namespaces build
 * graphs of their own. Rendering takes the graph as const, so the order of cases does not matter.
 */
#include "render/render.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "callgraph/graph_test_records.h"

namespace tabulon {
namespace {

using testing::call;
using testing::data_call;
using testing::file;
using testing::TestSite;
using testing::unit;
using testing::value;

// One graph with a site of every kind, a missing target, an ENTRY, a
// copybook line reached through two COPY statements, a resolved, an
// unknown and an open site, and names and paths that need quoting or
// escaping.
CallGraph sample_graph() {
  TestSite from_copybook =
      call("PAY", "TAX", CallKind::xctl, "cpy/x.cpy", 3, 12);
  from_copybook.site.copy_chain = {{"a,b/pay.cbl", 7}, {"cpy/y.cpy", 2}};
  std::vector<FileResult> results{
      file("main.cbl", {unit("MAIN", "main.cbl", 2)},
           {call("MAIN", "PAY", CallKind::call, "main.cbl", 10),
            call("MAIN", "payx", CallKind::call, "main.cbl", 11),
            call("MAIN", "LOGGER", CallKind::call, "main.cbl", 12),
            data_call("MAIN", "WS-PGM", CallKind::call,
                      {value("TAX", StepHow::value, "main.cbl", 5),
                       value("PAY", StepHow::move, "main.cbl", 30)},
                      "main.cbl", 14),
            data_call("MAIN", "WS-X", CallKind::call, {}, "main.cbl", 15),
            call("MAIN", "MENU", CallKind::link, "main.cbl", 16, 8),
            call("MAIN", "", CallKind::malformed, "main.cbl", 17),
            data_call("MAIN", "WS-O", CallKind::xctl,
                      {value("MENU", StepHow::move, "main.cbl", 18)},
                      "main.cbl", 19, true)}),
      file("a,b/pay.cbl", {unit("PAY", "a,b/pay.cbl", 1, {"PAYX"})},
           {from_copybook}),
      file("tax.cbl", {unit("TAX", "tax.cbl", 1)}, {}),
      file("menu.cbl", {unit("MENU", "menu.cbl", 1)}, {}),
      file("odd\nname.cbl", {unit("ODD\"1", "odd\nname.cbl", 1)}, {}),
  };
  return build_call_graph(std::move(results));
}

std::string render(const CallGraph& graph, const OutputOptions& options) {
  std::string out;
  render_output(graph, options, out);
  return out;
}

// The options keep a view of the name, not a copy, so the text behind f must outlive them. The
// tests pass literals or views of literals.
OutputOptions format(std::string_view f) {
  OutputOptions options;
  options.format = f;
  return options;
}

TEST(RenderOutput, WritesEveryFormatOfTheWholeGraph) {
  struct Case {
    std::string_view format;
    std::string_view document;
  };
  const Case cases[] = {
      {"calls",
       "caller,callee,kind,known,resolved_from,reason,file,line,column,copy_"
       "chain\n"
       "PAY,TAX,xctl,literal,,,cpy/x.cpy,3,12,\"a,b/pay.cbl:7>cpy/y.cpy:2\"\n"
       "MAIN,PAY,call,literal,,,main.cbl,10,12,\n"
       "MAIN,PAY,call,literal,,,main.cbl,11,12,\n"
       "MAIN,LOGGER,call,literal,,,main.cbl,12,12,\n"
       "MAIN,PAY,call,resolved,move main.cbl:30,,main.cbl,14,12,\n"
       "MAIN,TAX,call,resolved,value main.cbl:5,,main.cbl,14,12,\n"
       "MAIN,WS-X,call,unknown,,no value known,main.cbl,15,12,\n"
       "MAIN,MENU,link,literal,,,main.cbl,16,8,\n"
       "MAIN,,malformed,unknown,,,main.cbl,17,12,\n"
       "MAIN,MENU,xctl,resolved,move main.cbl:18,,main.cbl,19,12,\n"
       "MAIN,WS-O,xctl,open,,no value known,main.cbl,19,12,\n"},
      {"edges",
       "caller,callee,kind,count,first_file,first_line\n"
       "MAIN,,malformed,1,main.cbl,17\n"
       "MAIN,LOGGER,call,1,main.cbl,12\n"
       "MAIN,MENU,link,1,main.cbl,16\n"
       "MAIN,MENU,xctl,1,main.cbl,19\n"
       "MAIN,PAY,call,3,main.cbl,10\n"
       "MAIN,TAX,call,1,main.cbl,14\n"
       "MAIN,WS-O,xctl,1,main.cbl,19\n"
       "MAIN,WS-X,call,1,main.cbl,15\n"
       "PAY,TAX,xctl,1,cpy/x.cpy,3\n"},
      {"matrix",
       "caller/callee,(malformed),LOGGER (missing),MENU,PAY,TAX,"
       "WS-O (unknown),WS-X (unknown)\n"
       "MAIN,1,1,2,3,1,1,1\n"
       "PAY,,,,,1,,\n"},
      {"quickfix",
       "cpy/x.cpy:3:12: PAY -> TAX (xctl)\n"
       "main.cbl:10:12: MAIN -> PAY (call)\n"
       "main.cbl:11:12: MAIN -> PAY (call)\n"
       "main.cbl:12:12: MAIN -> LOGGER (call)\n"
       "main.cbl:14:12: MAIN -> PAY (call, resolved)\n"
       "main.cbl:14:12: MAIN -> TAX (call, resolved)\n"
       "main.cbl:15:12: MAIN -> WS-X (call, unknown: no value known)\n"
       "main.cbl:16:8: MAIN -> MENU (link)\n"
       "main.cbl:17:12: MAIN -> ? (malformed)\n"
       "main.cbl:19:12: MAIN -> MENU (xctl, resolved)\n"
       "main.cbl:19:12: MAIN -> WS-O (xctl, open: no value known)\n"},
      {"dot",
       R"dot(digraph "calls" {
  rankdir=LR;
  node [shape=box];
  n0 [label="(malformed)", shape=ellipse, color=red, fontcolor=red];
  n1 [label="LOGGER", style=dashed];
  n2 [label="MAIN", URL="main.cbl", tooltip="main.cbl:2"];
  n3 [label="MENU", URL="menu.cbl", tooltip="menu.cbl:1"];
  n4 [label="ODD\"1", URL="odd\\x0Aname.cbl", tooltip="odd\\x0Aname.cbl:1"];
  n5 [label="PAY", URL="a,b/pay.cbl", tooltip="a,b/pay.cbl:1"];
  n6 [label="TAX", URL="tax.cbl", tooltip="tax.cbl:1"];
  n7 [label="WS-O", shape=ellipse, color=red, fontcolor=red];
  n8 [label="WS-X", shape=ellipse, color=red, fontcolor=red];
  n2 -> n0 [label="1", style=dotted, color=red, URL="main.cbl", tooltip="main.cbl:17"];
  n2 -> n1 [label="1", URL="main.cbl", tooltip="main.cbl:12"];
  n2 -> n3 [label="1", style=bold, color=blue, URL="main.cbl", tooltip="main.cbl:16"];
  n2 -> n3 [label="1", style=bold, color=darkgreen, URL="main.cbl", tooltip="main.cbl:19"];
  n2 -> n5 [label="3", URL="main.cbl", tooltip="main.cbl:10"];
  n2 -> n6 [label="1", URL="main.cbl", tooltip="main.cbl:14"];
  n2 -> n7 [label="1", style=dotted, color=red, URL="main.cbl", tooltip="main.cbl:19"];
  n2 -> n8 [label="1", style=dotted, color=red, URL="main.cbl", tooltip="main.cbl:15"];
  n5 -> n6 [label="1", style=bold, color=darkgreen, URL="cpy/x.cpy", tooltip="cpy/x.cpy:3"];
  subgraph cluster_legend {
    label="legend";
    color=gray;
    legend_node0 [label="program"];
    legend_node4 [label="not in the tree", style=dashed];
    legend_node6 [label="target not known", shape=ellipse, color=red, fontcolor=red];
    legend_from0 [label="", shape=point];
    legend_to0 [label="", shape=point];
    legend_from0 -> legend_to0 [label="call"];
    legend_from1 [label="", shape=point];
    legend_to1 [label="", shape=point];
    legend_from1 -> legend_to1 [label="link", style=bold, color=blue];
    legend_from2 [label="", shape=point];
    legend_to2 [label="", shape=point];
    legend_from2 -> legend_to2 [label="xctl", style=bold, color=darkgreen];
    legend_from9 [label="", shape=point];
    legend_to9 [label="", shape=point];
    legend_from9 -> legend_to9 [label="to a target not known", style=dotted, color=red];
  }
}
)dot"},
      {"json",
       R"({
  "programs": [
    {"name": "LOGGER", "namespace": "program", "definitions": [], "entries": [], "missing": true, "system": false, "started_by": [], "called": true},
    {"name": "MAIN", "namespace": "program", "definitions": [{"file": "main.cbl", "line": 2}], "entries": [], "missing": false, "system": false, "started_by": [], "called": false},
    {"name": "MENU", "namespace": "program", "definitions": [{"file": "menu.cbl", "line": 1}], "entries": [], "missing": false, "system": false, "started_by": [], "called": true},
    {"name": "ODD\"1", "namespace": "program", "definitions": [{"file": "odd\\x0Aname.cbl", "line": 1}], "entries": [], "missing": false, "system": false, "started_by": [], "called": false},
    {"name": "PAY", "namespace": "program", "definitions": [{"file": "a,b/pay.cbl", "line": 1}], "entries": [{"name": "PAYX", "file": "a,b/pay.cbl", "line": 2}], "missing": false, "system": false, "started_by": [], "called": true},
    {"name": "TAX", "namespace": "program", "definitions": [{"file": "tax.cbl", "line": 1}], "entries": [], "missing": false, "system": false, "started_by": [], "called": true}
  ],
  "calls": [
    {"caller": "PAY", "callee": "TAX", "kind": "xctl", "known": "literal", "target": "TAX", "data_name": "", "resolved_from": [], "reason": null, "file": "cpy/x.cpy", "line": 3, "column": 12, "copy_chain": [{"file": "a,b/pay.cbl", "line": 7}, {"file": "cpy/y.cpy", "line": 2}]},
    {"caller": "MAIN", "callee": "PAY", "kind": "call", "known": "literal", "target": "PAY", "data_name": "", "resolved_from": [], "reason": null, "file": "main.cbl", "line": 10, "column": 12, "copy_chain": []},
    {"caller": "MAIN", "callee": "PAY", "kind": "call", "known": "literal", "target": "payx", "data_name": "", "resolved_from": [], "reason": null, "file": "main.cbl", "line": 11, "column": 12, "copy_chain": []},
    {"caller": "MAIN", "callee": "LOGGER", "kind": "call", "known": "literal", "target": "LOGGER", "data_name": "", "resolved_from": [], "reason": null, "file": "main.cbl", "line": 12, "column": 12, "copy_chain": []},
    {"caller": "MAIN", "callee": "PAY", "kind": "call", "known": "resolved", "target": "PAY", "data_name": "WS-PGM", "resolved_from": [{"how": "move", "name": "", "file": "main.cbl", "line": 30}], "reason": null, "file": "main.cbl", "line": 14, "column": 12, "copy_chain": []},
    {"caller": "MAIN", "callee": "TAX", "kind": "call", "known": "resolved", "target": "TAX", "data_name": "WS-PGM", "resolved_from": [{"how": "value", "name": "", "file": "main.cbl", "line": 5}], "reason": null, "file": "main.cbl", "line": 14, "column": 12, "copy_chain": []},
    {"caller": "MAIN", "callee": "WS-X", "kind": "call", "known": "unknown", "target": "WS-X", "data_name": "WS-X", "resolved_from": [], "reason": {"text": "no value known", "file": "", "line": 0}, "file": "main.cbl", "line": 15, "column": 12, "copy_chain": []},
    {"caller": "MAIN", "callee": "MENU", "kind": "link", "known": "literal", "target": "MENU", "data_name": "", "resolved_from": [], "reason": null, "file": "main.cbl", "line": 16, "column": 8, "copy_chain": []},
    {"caller": "MAIN", "callee": "", "kind": "malformed", "known": "unknown", "target": "", "data_name": "", "resolved_from": [], "reason": null, "file": "main.cbl", "line": 17, "column": 12, "copy_chain": []},
    {"caller": "MAIN", "callee": "MENU", "kind": "xctl", "known": "resolved", "target": "MENU", "data_name": "WS-O", "resolved_from": [{"how": "move", "name": "", "file": "main.cbl", "line": 18}], "reason": null, "file": "main.cbl", "line": 19, "column": 12, "copy_chain": []},
    {"caller": "MAIN", "callee": "WS-O", "kind": "xctl", "known": "open", "target": "WS-O", "data_name": "WS-O", "resolved_from": [], "reason": {"text": "no value known", "file": "", "line": 0}, "file": "main.cbl", "line": 19, "column": 12, "copy_chain": []}
  ]
}
)"},
  };
  const CallGraph graph = sample_graph();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(c.document, render(graph, format(c.format)));
  }
}

// Edges of one caller and callee are ordered by the kind's name, as a
// reader sorting the CSV would, not by the order the kinds are declared
// in (function is declared after link and xctl): CALL, LINK, XCTL and a
// FUNCTION of one program give four edges between the same two nodes (P
// is a program and a FUNCTION-ID of one name, one node).
TEST(RenderOutput, EdgesOfOneCallerAndCalleeFollowTheKindsNames) {
  ProgramUnit function = unit("P", "k.cbl", 30);
  function.function = true;
  std::vector<FileResult> results{
      file("k.cbl", {unit("K", "k.cbl", 1), unit("P", "k.cbl", 20), function},
           {call("K", "P", CallKind::xctl, "k.cbl", 3),
            call("K", "P", CallKind::function, "k.cbl", 4),
            call("K", "P", CallKind::link, "k.cbl", 5),
            call("K", "P", CallKind::call, "k.cbl", 6)}),
  };
  const CallGraph graph = build_call_graph(std::move(results));
  // Each count is 1 because calls of different kinds are not counted together, and the last field
  // is the first line of that kind alone: 6 for call, 3 for xctl.
  EXPECT_EQ(
      "caller,callee,kind,count,first_file,first_line\n"
      "K,P,call,1,k.cbl,6\n"
      "K,P,function,1,k.cbl,4\n"
      "K,P,link,1,k.cbl,5\n"
      "K,P,xctl,1,k.cbl,3\n",
      render(graph, format("edges")));
}

// Names of one option are alternatives; different options must all hold.
TEST(RenderOutput, KeepsTheCallsEveryFilterAccepts) {
  struct Case {
    std::vector<std::string> callers;
    std::vector<std::string> callees;
    bool unresolved = false;
    bool missing = false;
    // quickfix has no heading, so a case where nothing is kept expects an empty string.
    std::string_view quickfix;
  };
  const Case cases[] = {
      {{"pay"},
       {},
       false,
       false,
       "main.cbl:10:12: MAIN -> PAY (call)\n"
       "main.cbl:11:12: MAIN -> PAY (call)\n"
       "main.cbl:14:12: MAIN -> PAY (call, resolved)\n"},
      {{"PayX"},
       {},
       false,
       false,  // an ENTRY name stands for its unit
       "main.cbl:10:12: MAIN -> PAY (call)\n"
       "main.cbl:11:12: MAIN -> PAY (call)\n"
       "main.cbl:14:12: MAIN -> PAY (call, resolved)\n"},
      {{}, {"pay"}, false, false, "cpy/x.cpy:3:12: PAY -> TAX (xctl)\n"},
      {{"tax"},
       {"main"},
       false,
       false,
       "main.cbl:14:12: MAIN -> TAX (call, resolved)\n"},
      {{"tax", "menu"},
       {},
       false,
       false,
       "cpy/x.cpy:3:12: PAY -> TAX (xctl)\n"
       "main.cbl:14:12: MAIN -> TAX (call, resolved)\n"
       "main.cbl:16:8: MAIN -> MENU (link)\n"
       "main.cbl:19:12: MAIN -> MENU (xctl, resolved)\n"},
      {{},
       {},
       true,
       false,
       "main.cbl:15:12: MAIN -> WS-X (call, unknown: no value known)\n"
       "main.cbl:17:12: MAIN -> ? (malformed)\n"
       "main.cbl:19:12: MAIN -> MENU (xctl, resolved)\n"
       "main.cbl:19:12: MAIN -> WS-O (xctl, open: no value known)\n"},
      {{"ws-x"},
       {},
       false,
       false,
       "main.cbl:15:12: MAIN -> WS-X (call, unknown: no value known)\n"},
      {{}, {}, false, true, "main.cbl:12:12: MAIN -> LOGGER (call)\n"},
      {{}, {"pay"}, false, true, ""},
      {{}, {}, true, true, ""},
      {{"nobody"}, {}, false, false, ""},
      {{"MAIN"}, {}, false, false, ""},  // nothing calls MAIN
  };
  const CallGraph graph = sample_graph();
  for (const Case& c : cases) {
    OutputOptions options = format("quickfix");
    options.callers = c.callers;
    options.callees = c.callees;
    options.unresolved_only = c.unresolved;
    options.missing = c.missing;
    // The cases have no name, so the expected lines tell which one failed; the cases that expect
    // nothing share an empty trace.
    SCOPED_TRACE(c.quickfix);
    EXPECT_EQ(c.quickfix, render(graph, options));
  }
}

// A filtered dot or json document shows only the ends of the calls kept;
// one that keeps nothing is still a whole document.
TEST(RenderOutput, FilteredDocumentsShowOnlyTheEndsOfTheirCalls) {
  struct Case {
    std::string_view format;
    std::vector<std::string> callers;
    bool missing = false;
    std::string_view document;
  };
  // The nodes keep the numbers they have in the whole graph: LOGGER and MAIN stay n1 and n2
  // although n0 is not drawn. The legend shrinks to the sorts of node and the one kind of edge
  // still in the picture, and is gone when nothing is drawn. The json for "nobody" has an empty
  // unknown_sites list, which the one for missing lacks, because the list belongs to the question
  // who may call a name, and missing alone does not ask it.
  const Case cases[] = {
      {"dot",
       {},
       true,
       R"(digraph "calls" {
  rankdir=LR;
  node [shape=box];
  n1 [label="LOGGER", style=dashed];
  n2 [label="MAIN", URL="main.cbl", tooltip="main.cbl:2"];
  n2 -> n1 [label="1", URL="main.cbl", tooltip="main.cbl:12"];
  subgraph cluster_legend {
    label="legend";
    color=gray;
    legend_node0 [label="program"];
    legend_node4 [label="not in the tree", style=dashed];
    legend_from0 [label="", shape=point];
    legend_to0 [label="", shape=point];
    legend_from0 -> legend_to0 [label="call"];
  }
}
)"},
      {"json",
       {},
       true,
       R"({
  "programs": [
    {"name": "LOGGER", "namespace": "program", "definitions": [], "entries": [], "missing": true, "system": false, "started_by": [], "called": true},
    {"name": "MAIN", "namespace": "program", "definitions": [{"file": "main.cbl", "line": 2}], "entries": [], "missing": false, "system": false, "started_by": [], "called": false}
  ],
  "calls": [
    {"caller": "MAIN", "callee": "LOGGER", "kind": "call", "known": "literal", "target": "LOGGER", "data_name": "", "resolved_from": [], "reason": null, "file": "main.cbl", "line": 12, "column": 12, "copy_chain": []}
  ]
}
)"},
      {"calls",
       {"nobody"},
       false,
       "caller,callee,kind,known,resolved_from,reason,file,line,column,copy_"
       "chain\n"},
      {"edges",
       {"nobody"},
       false,
       "caller,callee,kind,count,first_file,first_line\n"},
      {"matrix", {"nobody"}, false, "caller/callee\n"},
      {"dot",
       {"nobody"},
       false,
       "digraph \"calls\" {\n"
       "  rankdir=LR;\n"
       "  node [shape=box];\n"
       "}\n"},
      {"json",
       {"nobody"},
       false,
       "{\n  \"programs\": [],\n  \"calls\": [],\n  \"unknown_sites\": "
       "[]\n}\n"},
  };
  const CallGraph graph = sample_graph();
  for (const Case& c : cases) {
    OutputOptions options = format(c.format);
    options.callers = c.callers;
    options.missing = c.missing;
    // dot and json each stand twice in the table, so the format alone would not tell the cases
    // apart.
    SCOPED_TRACE(c.document);
    EXPECT_EQ(c.document, render(graph, options));
  }
}

// MAIN calls others but is called by none, and ODD"1 takes part in no call, so these two are
// listed. PAY, TAX and MENU are called by MAIN, and LOGGER has no definition to list.
TEST(RenderOutput, ListsTheProgramsNoOtherProgramCalls) {
  struct Case {
    std::string_view format;
    std::string_view document;
  };
  // The three CSV formats write the same list. The quote in ODD"1 is doubled and its field quoted,
  // while the path needs no quotes: its line end is already the four characters \x0A when CSV
  // quoting applies. The last field is empty, as the graph has no job step or transaction.
  const std::string_view csv =
      "program,file,line,started_by\n"
      "MAIN,main.cbl,2,\n"
      "\"ODD\"\"1\",odd\\x0Aname.cbl,1,\n";
  const Case cases[] = {
      {"calls", csv},
      {"edges", csv},
      {"matrix", csv},
      {"quickfix",
       "main.cbl:2: MAIN (uncalled)\n"
       "odd\\x0Aname.cbl:1: ODD\"1 (uncalled)\n"},
      {"dot",
       R"dot(digraph "calls" {
  rankdir=LR;
  node [shape=box];
  n2 [label="MAIN", URL="main.cbl", tooltip="main.cbl:2"];
  n4 [label="ODD\"1", URL="odd\\x0Aname.cbl", tooltip="odd\\x0Aname.cbl:1"];
  subgraph cluster_legend {
    label="legend";
    color=gray;
    legend_node0 [label="program"];
  }
}
)dot"},
      {"json",
       R"({
  "programs": [
    {"name": "MAIN", "namespace": "program", "definitions": [{"file": "main.cbl", "line": 2}], "entries": [], "missing": false, "system": false, "started_by": [], "called": false},
    {"name": "ODD\"1", "namespace": "program", "definitions": [{"file": "odd\\x0Aname.cbl", "line": 1}], "entries": [], "missing": false, "system": false, "started_by": [], "called": false}
  ],
  "calls": [],
  "unknown_sites": [
    {"caller": "MAIN", "kind": "call", "known": "unknown", "data_name": "WS-X", "reason": "no value known", "file": "main.cbl", "line": 15, "column": 12},
    {"caller": "MAIN", "kind": "xctl", "known": "open", "data_name": "WS-O", "reason": "no value known", "file": "main.cbl", "line": 19, "column": 12}
  ]
}
)"},
  };
  const CallGraph graph = sample_graph();
  for (const Case& c : cases) {
    OutputOptions options = format(c.format);
    options.uncalled = true;
    options.callers = {"PAY"};  // the call filters do not apply
    SCOPED_TRACE(c.format);
    EXPECT_EQ(c.document, render(graph, options));
  }
}

// --unused-copybooks lists each copybook file that no COPY read, by its
// copybook's name (a name that some COPY reads in another file as well,
// one a program shares), in every format; the call filters do not apply.
TEST(RenderOutput, ListsTheCopybookFilesNoCopyRead) {
  CallGraphBuilder builder;
  // The COPY of CUST is bound to copy/CUST.cpy, which leaves old/CUST.cpy as a second file of the
  // same copybook name that stays unread.
  TestSite read = call("A", "CUST", CallKind::copy, "a.cbl", 3);
  read.site.found_file = "copy/CUST.cpy";
  FileResult a = file("a.cbl", {unit("A", "a.cbl", 1)}, {read});
  add_to_call_graph(builder, a);
  // The names come from the file names, without folder and extension: x/A.cpy gives A, which the
  // program A shares, and copy/ODD,1.cpy gives a name that CSV must quote. The paths are in
  // neither name nor file order, so a list that kept the order given here would fail.
  add_unread_copybooks(builder, {"old/CUST.cpy", "copy/ZETA.cpy",
                                 "copy/ODD,1.cpy", "x/A.cpy"});
  const CallGraph graph = finish_call_graph(builder);
  struct Case {
    std::string_view format;
    bool cluster;
    std::string_view document;
  };
  const std::string_view csv =
      "copybook,file\n"
      "A,x/A.cpy\n"
      "CUST,old/CUST.cpy\n"
      "\"ODD,1\",\"copy/ODD,1.cpy\"\n"
      "ZETA,copy/ZETA.cpy\n";
  // CSV goes by name, with A first and ZETA last; quickfix goes by file, so x/A.cpy comes last
  // there. json lists both files of CUST under definitions and only old/CUST.cpy under unused, and
  // called is true for CUST alone, because one file of that name is read.
  const Case cases[] = {
      {"calls", false, csv},
      {"edges", false, csv},
      {"matrix", false, csv},
      {"quickfix", false,
       "copy/ODD,1.cpy:1: ODD,1 (unused copybook)\n"
       "copy/ZETA.cpy:1: ZETA (unused copybook)\n"
       "old/CUST.cpy:1: CUST (unused copybook)\n"
       "x/A.cpy:1: A (unused copybook)\n"},
      {"dot", false,
       R"dot(digraph "calls" {
  rankdir=LR;
  node [shape=box];
  n1 [label="A", shape=note, URL="x/A.cpy", tooltip="x/A.cpy:1"];
  n2 [label="CUST", shape=note, URL="old/CUST.cpy", tooltip="old/CUST.cpy:1"];
  n3 [label="ODD,1", shape=note, URL="copy/ODD,1.cpy", tooltip="copy/ODD,1.cpy:1"];
  n4 [label="ZETA", shape=note, URL="copy/ZETA.cpy", tooltip="copy/ZETA.cpy:1"];
  subgraph cluster_legend {
    label="legend";
    color=gray;
    legend_node1 [label="copybook", shape=note];
  }
}
)dot"},
      // By the folder of the file listed, not of the file a COPY read.
      {"dot", true,
       R"dot(digraph "calls" {
  rankdir=LR;
  node [shape=box];
  subgraph cluster_0 {
    label="copy";
    n3 [label="ODD,1", shape=note, URL="copy/ODD,1.cpy", tooltip="copy/ODD,1.cpy:1"];
    n4 [label="ZETA", shape=note, URL="copy/ZETA.cpy", tooltip="copy/ZETA.cpy:1"];
  }
  subgraph cluster_1 {
    label="old";
    n2 [label="CUST", shape=note, URL="old/CUST.cpy", tooltip="old/CUST.cpy:1"];
  }
  subgraph cluster_2 {
    label="x";
    n1 [label="A", shape=note, URL="x/A.cpy", tooltip="x/A.cpy:1"];
  }
  subgraph cluster_legend {
    label="legend";
    color=gray;
    legend_node1 [label="copybook", shape=note];
  }
}
)dot"},
      {"json", false,
       R"({
  "programs": [
    {"name": "A", "namespace": "copybook", "definitions": [{"file": "x/A.cpy", "line": 1}], "entries": [], "missing": false, "system": false, "started_by": [], "called": false, "unused": [{"file": "x/A.cpy", "line": 1}]},
    {"name": "CUST", "namespace": "copybook", "definitions": [{"file": "copy/CUST.cpy", "line": 1}, {"file": "old/CUST.cpy", "line": 1}], "entries": [], "missing": false, "system": false, "started_by": [], "called": true, "unused": [{"file": "old/CUST.cpy", "line": 1}]},
    {"name": "ODD,1", "namespace": "copybook", "definitions": [{"file": "copy/ODD,1.cpy", "line": 1}], "entries": [], "missing": false, "system": false, "started_by": [], "called": false, "unused": [{"file": "copy/ODD,1.cpy", "line": 1}]},
    {"name": "ZETA", "namespace": "copybook", "definitions": [{"file": "copy/ZETA.cpy", "line": 1}], "entries": [], "missing": false, "system": false, "started_by": [], "called": false, "unused": [{"file": "copy/ZETA.cpy", "line": 1}]}
  ],
  "calls": []
}
)"},
  };
  for (const Case& c : cases) {
    OutputOptions options = format(c.format);
    options.unused_copybooks = true;
    options.cluster = c.cluster;
    options.callees = {"A"};  // the call filters do not apply
    SCOPED_TRACE(c.format);
    EXPECT_EQ(c.document, render(graph, options));
  }
  // The documents about calls add no row for the files: they are those of
  // the graph without them (json's definitions of a copybook would list
  // them, and a picture that draws copybooks numbers them).
  CallGraphBuilder plain_builder;
  // This is the same record, for a graph that gets no unread files; a new FileResult is built, as
  // the first was handed to the other builder.
  FileResult again = file("a.cbl", {unit("A", "a.cbl", 1)}, {read});
  add_to_call_graph(plain_builder, again);
  const CallGraph plain = finish_call_graph(plain_builder);
  for (const std::string_view name :
       {"calls", "edges", "matrix", "quickfix", "dot"}) {
    SCOPED_TRACE(name);
    OutputOptions options = format(name);
    EXPECT_EQ(render(plain, options), render(graph, options));
    // CUST is the name that has both a read and an unread file, so the filter is checked where the
    // two could be mixed up.
    options.callers = {"CUST"};
    EXPECT_EQ(render(plain, options), render(graph, options));
  }
}

// --uncalled says what starts each program that no program calls: a job
// step, a transaction, or nothing; --unstarted keeps only the last. A
// program whose transaction another program names is called.
TEST(RenderOutput, UncalledSaysWhatStartsEachProgram) {
  std::vector<FileResult> results{
      file("pgm.cbl",
           {unit("BATCH", "pgm.cbl", 1), unit("SCREEN", "pgm.cbl", 20),
            unit("MENU", "pgm.cbl", 40), unit("DEAD", "pgm.cbl", 60)},
           {call("MENU", "ACCT", CallKind::transid, "pgm.cbl", 45)}),
      file("app.csd", {},
           {call("SCRN", "SCREEN", CallKind::starts, "app.csd", 3),
            call("MENU", "MENU", CallKind::starts, "app.csd", 6),
            call("ACCT", "ACCTPGM", CallKind::starts, "app.csd", 9)}),
      file("night.jcl", {},
           {call("NIGHT:STEP1", "BATCH", CallKind::exec, "night.jcl", 4),
            call("NIGHT:STEP2", "SCREEN", CallKind::exec, "night.jcl", 7)}),
      file("acct.cbl", {unit("ACCTPGM", "acct.cbl", 1)}, {}),
  };
  const CallGraph graph = build_call_graph(std::move(results));
  struct Case {
    std::string_view format;
    bool unstarted;
    std::string_view document;
  };
  const Case cases[] = {
      {"calls", false,
       "program,file,line,started_by\n"
       "BATCH,pgm.cbl,1,job step NIGHT:STEP1\n"
       "DEAD,pgm.cbl,60,\n"
       "MENU,pgm.cbl,40,transaction MENU\n"
       "SCREEN,pgm.cbl,20,transaction SCRN; job step NIGHT:STEP2\n"},
      {"quickfix", false,
       "pgm.cbl:1: BATCH (uncalled, started by job step NIGHT:STEP1)\n"
       "pgm.cbl:20: SCREEN (uncalled, started by transaction SCRN; job step "
       "NIGHT:STEP2)\n"
       "pgm.cbl:40: MENU (uncalled, started by transaction MENU)\n"
       "pgm.cbl:60: DEAD (uncalled)\n"},
      {"edges", true, "program,file,line,started_by\nDEAD,pgm.cbl,60,\n"},
      {"quickfix", true, "pgm.cbl:60: DEAD (uncalled)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    OutputOptions options = format(c.format);
    options.uncalled = true;
    options.unstarted = c.unstarted;
    EXPECT_EQ(c.document, render(graph, options));
  }
  const std::string json = [&] {
    OutputOptions options = format("json");
    options.uncalled = true;
    return render(graph, options);
  }();
  // Only SCREEN's list is looked for, since it holds both kinds of starter; json gives each as an
  // object of kind and name, in the order in which the CSV joins them. The document is printed if
  // the search fails.
  EXPECT_NE(std::string::npos,
            json.find("\"started_by\": [{\"kind\": \"transaction\", \"name\": "
                      "\"SCRN\"}, {\"kind\": \"job step\", \"name\": "
                      "\"NIGHT:STEP2\"}]"))
      << json;
}

// --callers tells in json which sites whose target is not known could
// reach the programs named: every one through a data name that names a
// program, and one that names a transaction only when a transaction
// starts such a program.
TEST(RenderOutput, CallersListTheSitesThatCouldAlsoReach) {
  // A has four sites: a CALL through WS-P and a TRANSID through WS-T, both with no value, a
  // malformed call, and a LINK through WS-Q that is open but has the value P. TP, the only
  // transaction, starts P.
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1), unit("P", "a.cbl", 30)},
           {data_call("A", "WS-P", CallKind::call, {}, "a.cbl", 10),
            data_call("A", "WS-T", CallKind::transid, {}, "a.cbl", 11),
            call("A", "", CallKind::malformed, "a.cbl", 12),
            data_call("A", "WS-Q", CallKind::link,
                      {value("P", StepHow::value, "a.cbl", 5)}, "a.cbl", 13,
                      true)}),
      file("t.csd", {}, {call("TP", "P", CallKind::starts, "t.csd", 1)}),
  };
  const CallGraph graph = build_call_graph(std::move(results));
  // Returns the document from the key unknown_sites to its end, as that list comes last, or "none"
  // when the document has no such key.
  const auto lines_of = [&](std::vector<std::string> callers) {
    OutputOptions options = format("json");
    options.callers = std::move(callers);
    const std::string json = render(graph, options);
    const std::size_t at = json.find("\"unknown_sites\"");
    return at == std::string::npos ? std::string("none") : json.substr(at);
  };
  EXPECT_EQ(
      "\"unknown_sites\": [\n"
      "    {\"caller\": \"A\", \"kind\": \"call\", \"known\": \"unknown\", "
      "\"data_name\": \"WS-P\", \"reason\": \"no value known\", \"file\": "
      "\"a.cbl\", \"line\": 10, \"column\": 12},\n"
      "    {\"caller\": \"A\", \"kind\": \"transid\", \"known\": \"unknown\", "
      "\"data_name\": \"WS-T\", \"reason\": \"no value known\", \"file\": "
      "\"a.cbl\", \"line\": 11, \"column\": 12},\n"
      "    {\"caller\": \"A\", \"kind\": \"link\", \"known\": \"open\", "
      "\"data_name\": \"WS-Q\", \"reason\": \"no value known\", \"file\": "
      "\"a.cbl\", \"line\": 13, \"column\": 12}\n"
      "  ]\n}\n",
      lines_of({"p"}));
  // A, which no transaction starts, is out of reach of the TRANSID.
  const std::string for_a = lines_of({"A"});
  EXPECT_EQ(std::string::npos, for_a.find("WS-T")) << for_a;
  // WS-P stays in the list, since a data name in a CALL could hold the name of the program it
  // stands in.
  EXPECT_NE(std::string::npos, for_a.find("WS-P")) << for_a;
  // With callees alone the key is not written at all, which differs from an empty list. If it is
  // there, the lambda returns the whole document, so that the failure shows it.
  EXPECT_EQ("none", [&] {
    OutputOptions options = format("json");
    options.callees = {"A"};
    const std::string json = render(graph, options);
    return json.find("unknown_sites") == std::string::npos ? "none" : json;
  }());
}

// A program that only its own recursive calls reach is still a root of
// the tree; one that another program calls is not, whatever else calls it.
TEST(RenderOutput, UncalledCountsOnlyCallsFromOtherPrograms) {
  std::vector<FileResult> results{
      file("r.cbl", {unit("RECUR", "r.cbl", 1), unit("LEAF", "r.cbl", 9)},
           {call("RECUR", "RECUR", CallKind::call, "r.cbl", 4),
            call("RECUR", "LEAF", CallKind::call, "r.cbl", 5),
            call("LEAF", "LEAF", CallKind::call, "r.cbl", 12)}),
  };
  OutputOptions options = format("quickfix");
  options.uncalled = true;
  EXPECT_EQ("r.cbl:1: RECUR (uncalled)\n",
            render(build_call_graph(std::move(results)), options));
}

// Every format keeps a name or path with line ends, quotes, backslashes,
// commas and bytes that are not UTF-8 on its line and in its quoting.
TEST(RenderOutput, QuotesAndEscapesHostileNamesInEveryFormat) {
  // The path holds a backslash, a quote, a comma, CR, LF and a byte that UTF-8 does not use. The
  // callee's name below ends in the first byte of a two-byte sequence with nothing after it.
  const std::string path = "dir\\x/a\"b,\r\nc\xFF.cbl";
  std::vector<FileResult> results{
      file(path, {unit("P", path, 1)},
           {call("P", "T\"\\\n\xC3", CallKind::call, path, 4)}),
  };
  const CallGraph graph = build_call_graph(std::move(results));
  struct Case {
    std::string_view format;
    std::string_view document;
  };
  // The escapes are applied in layers. The backslash of the path becomes two in the escaped text,
  // and dot, which escapes backslashes in its strings, makes four of them; CSV leaves the two and
  // doubles the quote instead. In quickfix the path keeps its single backslash and its raw byte
  // \xFF, while the callee's name on the same line is escaped in full.
  const Case cases[] = {
      {"calls",
       "caller,callee,kind,known,resolved_from,reason,file,line,column,copy_"
       "chain\n"
       "P,\"T\"\"\\\\\\x0A\\xC3\",call,literal,,,"
       "\"dir\\\\x/a\"\"b,\\x0D\\x0Ac\\xFF.cbl\",4,12,\n"},
      {"quickfix",
       // The path as its bytes, but for the line ends; the names escaped.
       "dir\\x/a\"b,\\x0D\\x0Ac\xFF.cbl:4:12: P -> T\"\\\\\\x0A\\xC3 "
       "(call)\n"},
      {"matrix", "caller/callee,\"T\"\"\\\\\\x0A\\xC3 (missing)\"\nP,1\n"},
      {"dot",
       R"dot(digraph "calls" {
  rankdir=LR;
  node [shape=box];
  n0 [label="P", URL="dir\\\\x/a\"b,\\x0D\\x0Ac\\xFF.cbl", tooltip="dir\\\\x/a\"b,\\x0D\\x0Ac\\xFF.cbl:1"];
  n1 [label="T\"\\\\\\x0A\\xC3", style=dashed];
  n0 -> n1 [label="1", URL="dir\\\\x/a\"b,\\x0D\\x0Ac\\xFF.cbl", tooltip="dir\\\\x/a\"b,\\x0D\\x0Ac\\xFF.cbl:4"];
  subgraph cluster_legend {
    label="legend";
    color=gray;
    legend_node0 [label="program"];
    legend_node4 [label="not in the tree", style=dashed];
    legend_from0 [label="", shape=point];
    legend_to0 [label="", shape=point];
    legend_from0 -> legend_to0 [label="call"];
  }
}
)dot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(c.document, render(graph, format(c.format)));
  }
  const std::string json = render(graph, format("json"));
  // A C++ literal halves the backslashes, so the eight written before the x of the folder are four
  // in the document: two from the escaping of the path, each doubled by json. The one backslash of
  // \x0D becomes two in the same way.
  EXPECT_NE(std::string::npos,
            json.find("\"file\": \"dir\\\\\\\\x/a\\\"b,\\\\x0D\\\\x0Ac"
                      "\\\\xFF.cbl\""))
      << json;
}

// A document handed on in pieces is the whole document, in pieces of
// about 64 KiB of whole rows; after a failed write no more pieces
// come and the outcome says so.
TEST(RenderOutput, HandsOnTheDocumentInPiecesOfWholeRows) {
  // The loop makes 39998 calls to 500 names, T0 to T499: many rows but few nodes. A row of calls
  // is about 40 bytes, so that document is some 1.6 million bytes, many times the size of one
  // piece.
  std::vector<TestSite> sites;
  for (std::uint32_t line = 2; line < 40000; ++line) {
    sites.push_back(call("BIG", "T" + std::to_string(line % 500),
                         CallKind::call, "big.cbl", line));
  }
  std::vector<FileResult> results{
      file("big.cbl", {unit("BIG", "big.cbl", 1)}, std::move(sites))};
  const CallGraph graph = build_call_graph(std::move(results));
  for (const std::string_view f : {"calls", "quickfix", "json"}) {
    SCOPED_TRACE(f);
    const std::string whole = render(graph, format(f));
    std::vector<std::string> pieces;
    // The view shows a buffer that belongs to render_output and is gone when it returns, so each
    // piece is copied into a string of its own.
    ASSERT_TRUE(render_output(graph, format(f), [&](std::string_view piece) {
      pieces.emplace_back(piece);
      return true;
    }));
    // A document that came in a single piece would pass the checks below without having been
    // split, so the test stops here.
    ASSERT_GT(pieces.size(), 1u);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // A piece may pass 64 KiB by part of a row, since rows are kept whole. The 4096 bytes allow
      // for that, and a buffer that grew on without being handed over would break the bound.
      EXPECT_LT(pieces[i].size(), (std::size_t{1} << 16) + 4096);
      // json puts the line end before the next element, not after one.
      const bool json_inside = f == "json" && i + 1 < pieces.size();
      EXPECT_EQ(json_inside ? '}' : '\n', pieces[i].back());
      joined += pieces[i];
    }
    EXPECT_EQ(whole, joined);

    // The writer refuses the first piece. A count of 1 shows that neither the rows still to come
    // nor the flush at the end offers another.
    std::size_t offered = 0;
    EXPECT_FALSE(render_output(graph, format(f), [&](std::string_view) {
      ++offered;
      return false;
    }));
    EXPECT_EQ(1u, offered);
  }
}

// A copybook and a transaction may share a program's name: the matrix
// and json say which namespace each node is in, so that no two columns
// or objects read the same.
TEST(RenderOutput, NodesOfOtherNamespacesSayWhichTheyAreIn) {
  // Three nodes are named CUST. The program is defined in cust.cbl, while the copybook and the
  // transaction are only named by MAIN, so both are missing.
  std::vector<FileResult> results{
      file("main.cbl", {unit("MAIN", "main.cbl", 1)},
           {call("MAIN", "CUST", CallKind::copy, "main.cbl", 3, 8),
            call("MAIN", "CUST", CallKind::call, "main.cbl", 10),
            call("MAIN", "CUST", CallKind::transid, "main.cbl", 11, 8)}),
      file("cust.cbl", {unit("CUST", "cust.cbl", 1)}, {}),
  };
  const CallGraph graph = build_call_graph(std::move(results));
  // The program's column has the bare name, and the other two give their namespace beside the word
  // missing. Without it both headings would read "CUST (missing)" and the columns could not be
  // told apart.
  EXPECT_EQ(
      "caller/callee,CUST,CUST (missing copybook),CUST (missing "
      "transaction)\n"
      "MAIN,1,1,1\n",
      render(graph, format("matrix")));
  const std::string json = render(graph, format("json"));
  // The search text runs from the opening brace through the namespace, so each find needs one
  // object that holds both the name and the namespace.
  for (const std::string_view object :
       {"{\"name\": \"CUST\", \"namespace\": \"program\", ",
        "{\"name\": \"CUST\", \"namespace\": \"copybook\", ",
        "{\"name\": \"CUST\", \"namespace\": \"transaction\", "}) {
    EXPECT_NE(std::string::npos, json.find(object)) << object << json;
  }
}

}  // namespace
}  // namespace tabulon
