/*
 * Checks how the records of separate files are joined into one call graph, and how names are
 * folded and targets judged unknown on the way. Graph tests pass hand-made FileResults to
 * build_call_graph and, where the whole graph matters, compare the text that describe makes of it.
 * That text leaves out node indexes and copy chains, so tests that need these look into the graph
 * directly. One test also feeds a shared builder from several threads and finishes it once they
 * have joined.
 */
#include "callgraph/call_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "callgraph/graph_test_records.h"

namespace tabulon {
namespace {

using testing::call;
using testing::data_call;
using testing::file;
using testing::unit;

// The graph as text, one line per node, call and warning, so that a test
// states the whole expected graph.
std::string describe(const CallGraph& graph) {
  // Nodes, calls and warnings are printed in the order the graph holds them, with no sorting here,
  // so comparing the text also pins that order.
  std::string text;
  for (const ProgramNode& node : graph.programs) {
    text += "node " + node.name;
    for (const FilePlace& at : node.definitions) {
      text += " @" + at.file + ":" + std::to_string(at.line);
    }
    for (const std::string& entry : node.entry_names) {
      text += " entry=" + entry;
    }
    if (node.unresolved) text += " unresolved";
    if (node.called) text += " called";
    // A program reached by its own calls alone reads `called(self)`; called_by_other has no effect
    // on the text of an uncalled node.
    if (node.called && !node.called_by_other) text += "(self)";
    text += "\n";
  }
  for (const GraphCall& c : graph.calls) {
    // Caller and callee are indexes into graph.programs, file and resolved_from indexes into
    // graph.texts. A row reads like `call PROGA -> ProgB link src/a.cbl:7:15`, ending in line and
    // column.
    text += "call " + graph.programs[c.caller].name + " -> " +
            graph.programs[c.callee].name + " " +
            std::string(call_kind_name(c.kind)) + " " + graph.texts[c.file] +
            ":" + std::to_string(c.line) + ":" + std::to_string(c.column);
    // A literal target has an empty origin text, so `from` appears only for a target with a
    // recorded origin, `none` included.
    if (!graph.texts[c.resolved_from].empty()) {
      text += " from " + graph.texts[c.resolved_from];
    }
    text += "\n";
  }
  for (const Warning& w : graph.warnings) {
    text += "warning " + w.file + ":" + std::to_string(w.line) + ": " +
            w.message + "\n";
  }
  return text;
}

TEST(ProgramKey, FoldsAsciiCaseAndDropsTrailingBlanks) {
  struct Case {
    std::string_view name;
    std::string_view key;
  };
  // Leading blanks count, so ` A` keeps its blank. The two bytes after `caf` are not ASCII and
  // pass unchanged. A name of blanks alone gives the same empty key as an empty name.
  const Case cases[] = {
      {"ordmain", "ORDMAIN"},
      {"OrdMain  ", "ORDMAIN"},
      {" A", " A"},
      {"caf\xC3\xA9", "CAF\xC3\xA9"},
      {"", ""},
      {"   ", ""},
      {"pgm-1_x", "PGM-1_X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.key, program_key(c.name));
  }
}

TEST(TargetUnknown, OnlyDataNamesWithoutLiteralAndMalformedCalls) {
  struct Case {
    CallRecord record;
    bool unknown;
  };
  // The kind alone does not settle it for LINK and XCTL: a literal or resolved data name is known,
  // while `none` makes the target unknown. A malformed call is unknown although it has no data
  // name.
  const Case cases[] = {
      {call("A", "B", CallKind::call, "a.cbl", 1), false},
      {data_call("A", "B", CallKind::dynamic, "WS-P", "move a.cbl:9", "a.cbl",
                 1),
       false},
      {data_call("A", "WS-P", CallKind::unresolved, "WS-P", "none", "a.cbl", 1),
       true},
      {call("A", "B", CallKind::link, "a.cbl", 1), false},
      {data_call("A", "B", CallKind::xctl, "WS-P", "value a.cbl:4", "a.cbl", 1),
       false},
      {data_call("A", "WS-P", CallKind::link, "WS-P", "none", "a.cbl", 1),
       true},
      {data_call("A", "WS-P", CallKind::xctl, "WS-P", "none", "a.cbl", 1),
       true},
      {call("A", "", CallKind::malformed, "a.cbl", 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.target + " " +
                 std::string(call_kind_name(c.record.kind)));
    EXPECT_EQ(c.unknown, target_unknown(c.record));
  }
}

// Names meet case-insensitively across files; a node takes its unit's
// spelling, and a name no unit defines the spelling of its first call in
// file and line order, whichever file was read first.
TEST(BuildCallGraph, JoinsFilesByNameCaseInsensitively) {
  std::vector<FileResult> results{
      file("src/b.cbl", {unit("ProgB", "src/b.cbl", 2)},
           {call("ProgB", "zzlog", CallKind::call, "src/b.cbl", 9),
            call("ProgB", "ProgB", CallKind::call, "src/b.cbl", 11)}),
      file("src/a.cbl", {unit("PROGA", "src/a.cbl", 3)},
           {call("PROGA", "progb", CallKind::call, "src/a.cbl", 20),
            call("PROGA", "ZZLOG  ", CallKind::call, "src/a.cbl", 21),
            call("proga", "PROGB", CallKind::link, "src/a.cbl", 7, 15)}),
  };
  EXPECT_EQ(
      "node PROGA @src/a.cbl:3\n"
      "node ProgB @src/b.cbl:2 called\n"
      "node ZZLOG called\n"
      "call PROGA -> ProgB link src/a.cbl:7:15\n"
      "call PROGA -> ProgB call src/a.cbl:20:12\n"
      "call PROGA -> ZZLOG call src/a.cbl:21:12\n"
      "call ProgB -> ZZLOG call src/b.cbl:9:12\n"
      "call ProgB -> ProgB call src/b.cbl:11:12\n",
      describe(build_call_graph(results)));
}

TEST(BuildCallGraph, DoesNotDependOnTheOrderOfFilesOrCalls) {
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1), unit("INNER", "a.cbl", 30)},
           {data_call("A", "Y", CallKind::dynamic, "WS-P", "move a.cbl:12",
                      "a.cbl", 40),
            data_call("A", "X", CallKind::dynamic, "WS-P", "value a.cbl:5",
                      "a.cbl", 40),
            call("INNER", "x", CallKind::call, "a.cbl", 35),
            call("A", "INNER", CallKind::call, "a.cbl", 20)}),
      file("b.cbl", {unit("B", "b.cbl", 1)},
           {call("B", "X", CallKind::xctl, "b.cbl", 8),
            call("B", "", CallKind::malformed, "b.cbl", 3)}),
      file("c.cbl", {unit("x", "c.cbl", 2)}, {}),
  };
  const std::string expected = describe(build_call_graph(results));
  EXPECT_EQ(
      "node  unresolved called\n"  // the target of malformed calls
      "node A @a.cbl:1\n"
      "node B @b.cbl:1\n"
      "node INNER @a.cbl:30 called\n"
      "node x @c.cbl:2 called\n"
      "node Y called\n"
      "call A -> INNER call a.cbl:20:12\n"
      "call INNER -> x call a.cbl:35:12\n"
      "call A -> x dynamic a.cbl:40:12 from value a.cbl:5\n"
      "call A -> Y dynamic a.cbl:40:12 from move a.cbl:12\n"
      "call B ->  malformed b.cbl:3:12\n"
      "call B -> x xctl b.cbl:8:12\n",
      expected);

  // Files and calls are both turned round, then the rotation gives b, a, c as a third file order.
  // This needs build_call_graph to leave `results` filled, unlike add_to_call_graph below.
  std::reverse(results.begin(), results.end());
  for (FileResult& r : results) std::reverse(r.calls.begin(), r.calls.end());
  EXPECT_EQ(expected, describe(build_call_graph(results)));
  std::rotate(results.begin(), results.begin() + 1, results.end());
  EXPECT_EQ(expected, describe(build_call_graph(results)));

  // Files handed over by several threads at once; a finished builder
  // starts again empty.
  CallGraphBuilder builder;
  for (int round = 0; round < 2; ++round) {
    // add_to_call_graph empties the records it is given, so each round needs a fresh copy.
    std::vector<FileResult> taken = results;
    std::vector<std::thread> threads;
    for (FileResult& r : taken) {
      // Each thread has its own element of `taken` and shares only the builder. The lambdas hold
      // references into the vector, so it must not be resized while they run.
      threads.emplace_back([&builder, &r] { add_to_call_graph(builder, r); });
    }
    // Every thread must be joined before the emptied results are read and the builder is finished.
    for (std::thread& t : threads) t.join();
    for (const FileResult& r : taken) {
      EXPECT_TRUE(r.calls.empty());
      EXPECT_TRUE(r.programs.empty());
    }
    // The second round matches only if finishing cleared the builder; leftovers of the first would
    // show as repeated calls and definitions.
    EXPECT_EQ(expected, describe(finish_call_graph(builder)));
  }
}

TEST(BuildCallGraph, KeepsAProgramDefinedTwiceAsOneNodeAndWarns) {
  std::vector<FileResult> results{
      file("old/pay.cbl", {unit("PAYCALC", "old/pay.cbl", 4)},
           {call("PAYCALC", "TAXES", CallKind::call, "old/pay.cbl", 30)}),
      file("new/pay.cbl", {unit("paycalc", "new/pay.cbl", 2)},
           {call("paycalc", "TAXES", CallKind::call, "new/pay.cbl", 10)}),
      file("main.cbl", {unit("MAIN", "main.cbl", 1)},
           {call("MAIN", "PayCalc", CallKind::call, "main.cbl", 9)}),
      file("lib/pay.cbl", {unit("PAYCALC", "lib/pay.cbl", 7)}, {}),
  };
  // Definitions are sorted by file, and the first, lib/pay.cbl:7, is where the warning is placed.
  // `paycalc` folds to the same key, so the calls made in old/pay.cbl and new/pay.cbl start from
  // one node.
  EXPECT_EQ(
      "node MAIN @main.cbl:1\n"
      "node PAYCALC @lib/pay.cbl:7 @new/pay.cbl:2 @old/pay.cbl:4 called\n"
      "node TAXES called\n"
      "call MAIN -> PAYCALC call main.cbl:9:12\n"
      "call PAYCALC -> TAXES call new/pay.cbl:10:12\n"
      "call PAYCALC -> TAXES call old/pay.cbl:30:12\n"
      "warning lib/pay.cbl:7: program PAYCALC defined more than once: "
      "lib/pay.cbl:7, new/pay.cbl:2, old/pay.cbl:4\n",
      describe(build_call_graph(results)));
}

// An ENTRY name is a name of its unit: a call of it is a call of the
// unit. An ENTRY that is also another unit's name yields to the unit and
// is reported with it.
TEST(BuildCallGraph, CallsOfAnEntryNameReachItsUnit) {
  std::vector<FileResult> results{
      file("post.cbl",
           {unit("POST", "post.cbl", 2, {"PostDebit", "POSTCREDIT", "post"})},
           {}),
      file("fee.cbl", {unit("FEE", "fee.cbl", 3, {"CHARGE"})}, {}),
      file("charge.cbl", {unit("CHARGE", "charge.cbl", 1)}, {}),
      file("main.cbl", {unit("MAIN", "main.cbl", 1)},
           {call("MAIN", "postdebit", CallKind::call, "main.cbl", 5),
            call("MAIN", "POSTCREDIT", CallKind::link, "main.cbl", 6),
            call("MAIN", "charge", CallKind::call, "main.cbl", 7)}),
  };
  // The ENTRY `post` adds neither an entry nor a warning, as it folds to the name of its own unit.
  // CHARGE is missing from FEE's entries and MAIN's call goes to the unit CHARGE, so FEE stays
  // uncalled. POSTCREDIT was given after PostDebit but is listed first.
  EXPECT_EQ(
      "node CHARGE @charge.cbl:1 called\n"
      "node FEE @fee.cbl:3\n"
      "node MAIN @main.cbl:1\n"
      "node POST @post.cbl:2 entry=POSTCREDIT entry=PostDebit called\n"
      "call MAIN -> POST call main.cbl:5:12\n"
      "call MAIN -> POST link main.cbl:6:12\n"
      "call MAIN -> CHARGE call main.cbl:7:12\n"
      "warning charge.cbl:1: program CHARGE defined more than once: "
      "charge.cbl:1, fee.cbl:3 (ENTRY of FEE)\n",
      describe(build_call_graph(results)));
}

// A caller is found among the units' own names only; an ENTRY name
// spelled as a caller (no scanner gives one) still leaves a call of that
// name to the unit with the ENTRY, whichever comes first.
TEST(BuildCallGraph, OnlyATargetIsFoundAmongEntryNames) {
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1, {"E"})},
           {call("E", "X", CallKind::call, "a.cbl", 3),
            call("A", "E", CallKind::call, "a.cbl", 5)}),
  };
  EXPECT_EQ(
      "node A @a.cbl:1 entry=E called(self)\n"
      "node E\n"
      "node X called\n"
      "call E -> X call a.cbl:3:12\n"
      "call A -> A call a.cbl:5:12\n",
      describe(build_call_graph(results)));
}

// A data name that holds no literal is not a program, even when a
// program of the tree has its name; each such name is one node.
TEST(BuildCallGraph, KeepsUnknownTargetsApartFromPrograms) {
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1)},
           {data_call("A", "NEXT-PGM", CallKind::unresolved, "NEXT-PGM", "none",
                      "a.cbl", 10),
            data_call("A", "next-pgm", CallKind::xctl, "next-pgm", "none",
                      "a.cbl", 12),
            call("A", "NEXT-PGM", CallKind::call, "a.cbl", 14)}),
      file("n.cbl", {unit("NEXT-PGM", "n.cbl", 1)}, {}),
  };
  EXPECT_EQ(
      "node A @a.cbl:1\n"
      "node NEXT-PGM @n.cbl:1 called\n"
      "node NEXT-PGM unresolved called\n"
      "call A -> NEXT-PGM unresolved a.cbl:10:12 from none\n"
      "call A -> NEXT-PGM xctl a.cbl:12:12 from none\n"
      "call A -> NEXT-PGM call a.cbl:14:12\n",
      describe(build_call_graph(results)));
  // Both nodes print the same name in a call row, so only the indexes show which one a call
  // reaches: A is 0, the program 1 and the unknown name 2.
  const CallGraph graph = build_call_graph(results);
  ASSERT_EQ(3u, graph.calls.size());
  EXPECT_EQ(2u, graph.calls[0].callee);
  EXPECT_EQ(2u, graph.calls[1].callee);
  EXPECT_EQ(1u, graph.calls[2].callee);
}

TEST(BuildCallGraph, MarksProgramsCalledOnlyByThemselves) {
  std::vector<FileResult> results{
      file("r.cbl", {unit("RECUR", "r.cbl", 1), unit("LEAF", "r.cbl", 20)},
           {call("RECUR", "RECUR", CallKind::call, "r.cbl", 8),
            call("LEAF", "LEAF", CallKind::call, "r.cbl", 25),
            call("RECUR", "LEAF", CallKind::call, "r.cbl", 9)}),
  };
  EXPECT_EQ(
      "node LEAF @r.cbl:20 called\n"
      "node RECUR @r.cbl:1 called(self)\n"
      "call RECUR -> RECUR call r.cbl:8:12\n"
      "call RECUR -> LEAF call r.cbl:9:12\n"
      "call LEAF -> LEAF call r.cbl:25:12\n",
      describe(build_call_graph(results)));
}

// The same statement of a copybook reached through two COPY chains gives
// two rows in a fixed order, and the copybook's own file and line.
TEST(BuildCallGraph, OrdersRowsOfOneCopybookLineByCallerAndChain) {
  // All three calls share target, file, line and column, and differ only in their caller or copy
  // chain.
  CallRecord from_b = call("B", "LOG", CallKind::call, "cpy/log.cpy", 3);
  from_b.copy_chain = {{"b.cbl", 12}};
  CallRecord from_a = call("A", "LOG", CallKind::call, "cpy/log.cpy", 3);
  from_a.copy_chain = {{"a.cbl", 40}};
  CallRecord from_a2 = from_a;
  from_a2.copy_chain = {{"a.cbl", 9}};
  std::vector<FileResult> results{
      file("b.cbl", {unit("B", "b.cbl", 1)}, {from_b}),
      file("a.cbl", {unit("A", "a.cbl", 1)}, {from_a, from_a2}),
  };
  const CallGraph graph = build_call_graph(results);
  ASSERT_EQ(3u, graph.calls.size());
  // A call holds an index into graph.chains, and each place in a chain names its file by an index
  // into graph.texts. Element 0 is the outermost COPY. A bad index makes `at` throw, which fails
  // the test instead of reading out of bounds.
  const auto first_copy = [&](std::size_t call) {
    return graph.chains.at(graph.calls[call].copy_chain).at(0);
  };
  EXPECT_EQ("a.cbl", graph.texts.at(first_copy(0).file));
  EXPECT_EQ(9u, first_copy(0).line);
  EXPECT_EQ(40u, first_copy(1).line);
  EXPECT_EQ("b.cbl", graph.texts.at(first_copy(2).file));
}

}  // namespace
}  // namespace tabulon
