#include "callgraph/call_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "callgraph/graph_edges.h"
#include "callgraph/graph_queries.h"
#include "callgraph/graph_test_records.h"

namespace tabulon {
namespace {

using testing::call;
using testing::data_call;
using testing::file;
using testing::TestSite;
using testing::unit;
using testing::value;

std::string steps_text(const CallGraph& graph, std::uint32_t from) {
  std::string text;
  for (const GraphStep& step : graph.step_lists[from]) {
    text += " from " + std::string(step_how_name(step.how));
    if (step.name != 0) text += " " + graph.texts[step.name];
    text += " " + graph.texts[step.file] + ":" + std::to_string(step.line);
  }
  return text;
}

// The graph as text, one line per node, row and warning, so that a test
// states the whole expected graph.
std::string describe(const CallGraph& graph) {
  std::string text;
  for (const GraphNode& node : graph.nodes) {
    text += "node ";
    if (node.kind != NodeKind::program) {
      text += std::string(node_kind_name(node.kind)) + " ";
    }
    text += node.name;
    for (const FilePlace& at : node.definitions) {
      text += " @" + at.file + ":" + std::to_string(at.line);
    }
    for (const GraphEntry& entry : node.entries) {
      text += " entry=" + entry.name + ":" + std::to_string(entry.at.line);
    }
    if (node.unknown) text += " unknown";
    if (node.system) text += " system";
    if (node.called) text += " called";
    if (node.called && !node.called_by_other) text += "(self)";
    text += "\n";
  }
  for (const GraphSite& site : graph.sites) {
    for_each_row(graph, site, [&](const CallRow& row) {
      text += "call " + graph.nodes[site.caller].name + " -> " +
              graph.nodes[row.callee].name + " " +
              std::string(call_kind_name(site.kind)) + " " +
              std::string(target_known_name(site.known)) + " " +
              graph.texts[graph.places[site.place].file] + ":" +
              std::to_string(site.line) + ":" + std::to_string(site.column);
      if (row.unknown_part) text += " unknown part";
      text += steps_text(graph, row.from);
      text += "\n";
    });
  }
  for (const Warning& w : graph.warnings) {
    text += "warning " + w.file + ":" + std::to_string(w.line) + ": " +
            w.message + "\n";
  }
  return text;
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
      "call PROGA -> ProgB link literal src/a.cbl:7:15\n"
      "call PROGA -> ProgB call literal src/a.cbl:20:12\n"
      "call PROGA -> ZZLOG call literal src/a.cbl:21:12\n"
      "call ProgB -> ZZLOG call literal src/b.cbl:9:12\n"
      "call ProgB -> ProgB call literal src/b.cbl:11:12\n",
      describe(build_call_graph(results)));
}

TEST(BuildCallGraph, DoesNotDependOnTheOrderOfFilesOrSites) {
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1), unit("INNER", "a.cbl", 30)},
           {data_call("A", "WS-P", CallKind::call,
                      {value("Y", StepHow::move, "a.cbl", 12),
                       value("X", StepHow::value, "a.cbl", 5)},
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
      "node  unknown called\n"  // the target of malformed calls
      "node A @a.cbl:1\n"
      "node B @b.cbl:1\n"
      "node INNER @a.cbl:30 called\n"
      "node x @c.cbl:2 called\n"
      "node Y called\n"
      "call A -> INNER call literal a.cbl:20:12\n"
      "call INNER -> x call literal a.cbl:35:12\n"
      "call A -> x call resolved a.cbl:40:12 from value a.cbl:5\n"
      "call A -> Y call resolved a.cbl:40:12 from move a.cbl:12\n"
      "call B ->  malformed unknown b.cbl:3:12 unknown part\n"
      "call B -> x xctl literal b.cbl:8:12\n",
      expected);

  std::reverse(results.begin(), results.end());
  for (FileResult& r : results) std::reverse(r.sites.begin(), r.sites.end());
  EXPECT_EQ(expected, describe(build_call_graph(results)));
  std::rotate(results.begin(), results.begin() + 1, results.end());
  EXPECT_EQ(expected, describe(build_call_graph(results)));

  // Files handed over by several threads at once; a finished builder
  // starts again empty.
  CallGraphBuilder builder;
  for (int round = 0; round < 2; ++round) {
    std::vector<FileResult> taken = results;
    std::vector<std::thread> threads;
    for (FileResult& r : taken) {
      threads.emplace_back([&builder, &r] { add_to_call_graph(builder, r); });
    }
    for (std::thread& t : threads) t.join();
    for (const FileResult& r : taken) {
      EXPECT_TRUE(r.sites.empty());
      EXPECT_TRUE(r.programs.empty());
      EXPECT_EQ(1u, r.value_sets.size());
    }
    EXPECT_EQ(expected, describe(finish_call_graph(builder)));
  }

  // Parts taken from every file first and added in another order, each
  // with indices of its own; a default part adds nothing.
  std::vector<FileResult> taken = results;
  std::vector<GraphPart> parts;
  for (FileResult& r : taken) parts.push_back(take_graph_part(r));
  add_to_call_graph(builder, GraphPart{});
  for (std::size_t i = parts.size(); i-- > 0;) {
    add_to_call_graph(builder, std::move(parts[i]));
  }
  EXPECT_EQ(expected, describe(finish_call_graph(builder)));
}

// Two sites at one copybook line, each through a value set of its own
// file: their order, and the spelling their target takes from the first,
// come from what the sets hold, never from which file the graph took
// first (a set's index).
TEST(BuildCallGraph, OrdersSitesOfOnePlaceByTheirSetsContent) {
  TestSite from_z = data_call("Z", "WS-LOG", CallKind::call,
                              {value("errlog01", StepHow::value, "z.cbl", 5)},
                              "c.cpy", 4);
  from_z.site.copy_chain = {{"z.cbl", 9}};
  TestSite from_a = data_call("A", "WS-LOG", CallKind::call,
                              {value("ERRLOG01", StepHow::value, "a.cbl", 5)},
                              "c.cpy", 4);
  from_a.site.copy_chain = {{"a.cbl", 9}};
  std::vector<FileResult> results{
      file("z.cbl", {unit("Z", "z.cbl", 1)}, {from_z}),
      file("a.cbl", {unit("A", "a.cbl", 1)}, {from_a}),
  };
  const std::string expected = describe(build_call_graph(results));
  EXPECT_EQ(
      "node A @a.cbl:1\n"
      "node ERRLOG01 called\n"
      "node Z @z.cbl:1\n"
      "call A -> ERRLOG01 call resolved c.cpy:4:12 from value a.cbl:5\n"
      "call Z -> ERRLOG01 call resolved c.cpy:4:12 from value z.cbl:5\n",
      expected);
  std::reverse(results.begin(), results.end());
  EXPECT_EQ(expected, describe(build_call_graph(results)));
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
  EXPECT_EQ(
      "node MAIN @main.cbl:1\n"
      "node PAYCALC @lib/pay.cbl:7 @new/pay.cbl:2 @old/pay.cbl:4 called\n"
      "node TAXES called\n"
      "call MAIN -> PAYCALC call literal main.cbl:9:12\n"
      "call PAYCALC -> TAXES call literal new/pay.cbl:10:12\n"
      "call PAYCALC -> TAXES call literal old/pay.cbl:30:12\n"
      "warning lib/pay.cbl:7: program PAYCALC defined more than once: "
      "lib/pay.cbl:7, new/pay.cbl:2, old/pay.cbl:4\n",
      describe(build_call_graph(results)));
}

// A FUNCTION site is an edge only to a unit of FUNCTION-ID, found
// however its name is spelled and in whichever file, read before or
// after the caller; an intrinsic's (LENGTH), or one that names a
// program, leaves no site, node or warning.
TEST(BuildCallGraph, KeepsOnlyTheFunctionSitesOfTheTreesFunctions) {
  TestSite copied = call("MAIN", "ADD-TAX", CallKind::function,
                         "cpy/taxes.cpy", 2, 16);
  copied.site.copy_chain = {{"main.cbl", 8}};
  ProgramUnit function = unit("Add-Tax", "tax.cbl", 2);
  function.function = true;
  std::vector<FileResult> results{
      file("main.cbl", {unit("MAIN", "main.cbl", 1)},
           {call("MAIN", "add-tax", CallKind::function, "main.cbl", 5, 20),
            call("MAIN", "LENGTH", CallKind::function, "main.cbl", 6, 20),
            call("MAIN", "PAYCALC", CallKind::function, "main.cbl", 7, 20),
            copied}),
      file("pay.cbl", {unit("PAYCALC", "pay.cbl", 1)}, {}),
      file("tax.cbl", {function},
           {call("Add-Tax", "ADD-TAX", CallKind::function, "tax.cbl", 9)}),
  };
  const CallGraph graph = build_call_graph(results);
  EXPECT_EQ(
      "node Add-Tax @tax.cbl:2 called\n"
      "node MAIN @main.cbl:1\n"
      "node PAYCALC @pay.cbl:1\n"
      "call MAIN -> Add-Tax function literal cpy/taxes.cpy:2:16\n"
      "call MAIN -> Add-Tax function literal main.cbl:5:20\n"
      "call Add-Tax -> Add-Tax function literal tax.cbl:9:12\n",
      describe(graph));
  ASSERT_EQ(3u, graph.sites.size());
  EXPECT_EQ(1u,
            graph.chains[graph.places[graph.sites[0].place].copy_chain].size());
  EXPECT_TRUE(graph.nodes[0].function);
}

// A copybook that two programs COPY, holding a PROGRAM-ID, defines a unit
// in each at one place: each definition keeps the chain that brought it,
// and the warning names each by its chain. The same place through the
// same COPYs (a file read twice) is one definition, and warns nothing.
TEST(BuildCallGraph, NamesDefinitionsThatCopyBroughtByTheirChains) {
  ProgramUnit in_a = unit("SHARED", "cpy/shared.cpy", 2);
  in_a.copy_chain = {{"a.cbl", 12}, {"cpy/outer.cpy", 3}};
  ProgramUnit in_b = unit("SHARED", "cpy/shared.cpy", 2);
  in_b.copy_chain = {{"b.cbl", 5}, {"cpy/outer.cpy", 3}};
  ProgramUnit once = unit("ONCE", "once.cbl", 1);
  std::vector<FileResult> results{
      file("b.cbl", {unit("B", "b.cbl", 1), in_b}, {}),
      file("a.cbl", {unit("A", "a.cbl", 1), in_a}, {}),
      file("once.cbl", {once}, {}),
      file("once.cbl", {once}, {}),
  };
  const CallGraph graph = build_call_graph(results);
  EXPECT_EQ(
      "node A @a.cbl:1\n"
      "node B @b.cbl:1\n"
      "node ONCE @once.cbl:1\n"
      "node SHARED @cpy/shared.cpy:2 @cpy/shared.cpy:2\n"
      "warning cpy/shared.cpy:2: program SHARED defined more than once: "
      "cpy/shared.cpy:2 via a.cbl:12 COPY outer > cpy/outer.cpy:3 COPY "
      "shared, cpy/shared.cpy:2 via b.cbl:5 COPY outer > cpy/outer.cpy:3 "
      "COPY shared\n",
      describe(graph));
  ASSERT_EQ(4u, graph.nodes.size());
  EXPECT_TRUE(graph.nodes[2].definition_chains.empty());
  ASSERT_EQ(2u, graph.nodes[3].definition_chains.size());
  EXPECT_EQ(in_a.copy_chain, graph.nodes[3].definition_chains[0]);
  EXPECT_EQ(in_b.copy_chain, graph.nodes[3].definition_chains[1]);
}

// An ENTRY name is a name of its unit: a call of it is a call of the
// unit. An ENTRY that is also another unit's name yields to the unit and
// is reported with it; every unit still lists all its ENTRY names, each
// with its own line.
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
  EXPECT_EQ(
      "node CHARGE @charge.cbl:1 called\n"
      "node FEE @fee.cbl:3 entry=CHARGE:4\n"
      "node MAIN @main.cbl:1\n"
      "node POST @post.cbl:2 entry=POSTCREDIT:4 entry=PostDebit:3 called\n"
      "call MAIN -> POST call literal main.cbl:5:12\n"
      "call MAIN -> POST link literal main.cbl:6:12\n"
      "call MAIN -> CHARGE call literal main.cbl:7:12\n"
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
      "node A @a.cbl:1 entry=E:2 called(self)\n"
      "node E\n"
      "node X called\n"
      "call E -> X call literal a.cbl:3:12\n"
      "call A -> A call literal a.cbl:5:12\n",
      describe(build_call_graph(results)));
}

// A data name that holds no value is not a program, even when a program
// of the tree has its name; each such name is one node, in any case, and
// an open site gives its values and then the row of its data name.
TEST(BuildCallGraph, KeepsUnknownTargetsApartFromPrograms) {
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1)},
           {data_call("A", "NEXT-PGM", CallKind::call, {}, "a.cbl", 10),
            data_call("A", "next-pgm", CallKind::xctl,
                      {value("Z", StepHow::move, "a.cbl", 11)}, "a.cbl", 12,
                      true),
            call("A", "NEXT-PGM", CallKind::call, "a.cbl", 14)}),
      file("n.cbl", {unit("NEXT-PGM", "n.cbl", 1)}, {}),
  };
  EXPECT_EQ(
      "node A @a.cbl:1\n"
      "node NEXT-PGM @n.cbl:1 called\n"
      "node NEXT-PGM unknown called\n"
      "node Z called\n"
      "call A -> NEXT-PGM call unknown a.cbl:10:12 unknown part\n"
      "call A -> Z xctl open a.cbl:12:12 from move a.cbl:11\n"
      "call A -> NEXT-PGM xctl open a.cbl:12:12 unknown part\n"
      "call A -> NEXT-PGM call literal a.cbl:14:12\n",
      describe(build_call_graph(results)));
  const CallGraph graph = build_call_graph(results);
  ASSERT_EQ(3u, graph.sites.size());
  EXPECT_EQ(2u, graph.sites[0].callee);
  EXPECT_EQ(2u, graph.sites[1].callee);
  EXPECT_EQ(1u, graph.sites[2].callee);
  EXPECT_EQ(4u, graph_row_count(graph));
}

TEST(BuildCallGraph, MarksProgramsCalledOnlyByThemselves) {
  std::vector<FileResult> results{
      file("r.cbl", {unit("RECUR", "r.cbl", 1), unit("LEAF", "r.cbl", 20)},
           {call("RECUR", "RECUR", CallKind::call, "r.cbl", 8),
            call("LEAF", "LEAF", CallKind::call, "r.cbl", 25),
            call("RECUR", "LEAF", CallKind::call, "r.cbl", 9),
            data_call("SELF", "WS-P", CallKind::call,
                      {value("SELF", StepHow::value, "r.cbl", 31)}, "r.cbl",
                      40)}),
      file("s.cbl", {unit("SELF", "s.cbl", 1)}, {}),
  };
  EXPECT_EQ(
      "node LEAF @r.cbl:20 called\n"
      "node RECUR @r.cbl:1 called(self)\n"
      "node SELF @s.cbl:1 called(self)\n"
      "call RECUR -> RECUR call literal r.cbl:8:12\n"
      "call RECUR -> LEAF call literal r.cbl:9:12\n"
      "call LEAF -> LEAF call literal r.cbl:25:12\n"
      "call SELF -> SELF call resolved r.cbl:40:12 from value r.cbl:31\n",
      describe(build_call_graph(results)));
}

// The same statement of a copybook reached through two COPY chains gives
// two sites in a fixed order, and the copybook's own file and line.
TEST(BuildCallGraph, OrdersSitesOfOneCopybookLineByCallerAndChain) {
  TestSite from_b = call("B", "LOG", CallKind::call, "cpy/log.cpy", 3);
  from_b.site.copy_chain = {{"b.cbl", 12}};
  TestSite from_a = call("A", "LOG", CallKind::call, "cpy/log.cpy", 3);
  from_a.site.copy_chain = {{"a.cbl", 40}};
  TestSite from_a2 = from_a;
  from_a2.site.copy_chain = {{"a.cbl", 9}};
  std::vector<FileResult> results{
      file("b.cbl", {unit("B", "b.cbl", 1)}, {from_b}),
      file("a.cbl", {unit("A", "a.cbl", 1)}, {from_a, from_a2}),
  };
  const CallGraph graph = build_call_graph(results);
  ASSERT_EQ(3u, graph.sites.size());
  const auto first_copy = [&](std::size_t site) {
    return graph.chains.at(graph.places.at(graph.sites[site].place).copy_chain)
        .at(0);
  };
  EXPECT_EQ("a.cbl", graph.texts.at(first_copy(0).file));
  EXPECT_EQ(9u, first_copy(0).line);
  EXPECT_EQ(40u, first_copy(1).line);
  EXPECT_EQ("b.cbl", graph.texts.at(first_copy(2).file));
}

// Two programs reach one copybook line whose data name each gives its
// own value, spelled differently: which file arrives first must decide
// neither the order of the rows nor the spelling of the shared callee.
TEST(BuildCallGraph, OrdersSitesOfOneLineByTheirValuesNotTheirArrival) {
  TestSite from_a = data_call("A", "WS-P", CallKind::call,
                              {value("errlog", StepHow::value, "a.cbl", 9)},
                              "cpy/log.cpy", 4);
  from_a.site.copy_chain = {{"a.cbl", 20}};
  TestSite from_b = data_call("B", "WS-P", CallKind::call,
                              {value("ERRLOG", StepHow::value, "b.cbl", 7)},
                              "cpy/log.cpy", 4);
  from_b.site.copy_chain = {{"b.cbl", 30}};
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1)}, {from_a}),
      file("b.cbl", {unit("B", "b.cbl", 1)}, {from_b}),
  };
  const std::string expected = describe(build_call_graph(results));
  EXPECT_EQ(
      "node A @a.cbl:1\n"
      "node B @b.cbl:1\n"
      "node errlog called\n"
      "call A -> errlog call resolved cpy/log.cpy:4:12 from value a.cbl:9\n"
      "call B -> errlog call resolved cpy/log.cpy:4:12 from value b.cbl:7\n",
      expected);
  std::reverse(results.begin(), results.end());
  EXPECT_EQ(expected, describe(build_call_graph(results)));
}

// Which copybooks a program uses and which programs use a copybook, each
// COPY a site of the unit whose text it stands in, whatever chain brought
// it; a program and a copybook of one name stay apart.
TEST(GraphQueries, LinksProgramsAndCopybooksBothWays) {
  TestSite nested = call("B", "INNER", CallKind::copy, "outer.cpy", 2);
  nested.site.copy_chain = {{"b.cbl", 4}};
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1)},
           {call("A", "OUTER", CallKind::copy, "a.cbl", 3),
            call("A", "B", CallKind::call, "a.cbl", 9)}),
      file("b.cbl", {unit("B", "b.cbl", 1)},
           {call("B", "OUTER", CallKind::copy, "b.cbl", 4), nested,
            call("B", "A", CallKind::copy, "b.cbl", 5)}),
  };
  const CallGraph graph = build_call_graph(results);
  const auto named = [&](NodeKind kind, std::string_view name) {
    std::vector<bool> marks(graph.nodes.size(), false);
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
      marks[i] = graph.nodes[i].kind == kind && graph.nodes[i].name == name;
    }
    return marks;
  };
  const auto names = [&](const std::vector<bool>& marks) {
    std::string text;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      if (!marks[i]) continue;
      text += std::string(node_kind_name(graph.nodes[i].kind)) + " " +
              graph.nodes[i].name + "; ";
    }
    return text;
  };
  EXPECT_EQ("copybook A; copybook INNER; copybook OUTER; ",
            names(nodes_linked(graph, named(NodeKind::program, "B"),
                               CallKind::copy, false)));
  EXPECT_EQ("program A; program B; ",
            names(nodes_linked(graph, named(NodeKind::copybook, "OUTER"),
                               CallKind::copy, true)));
  EXPECT_EQ("program B; ",
            names(nodes_linked(graph, named(NodeKind::copybook, "A"),
                               CallKind::copy, true)));
  EXPECT_EQ("", names(nodes_linked(graph, named(NodeKind::program, "A"),
                                   CallKind::copy, true)));
}

// A site whose line or column the reader could not count stands at the
// largest 32-bit number: its file says so once, the rest stays silent.
TEST(BuildCallGraph, SaysWhereAPlaceCouldNotBeCounted) {
  std::vector<FileResult> results{
      file("huge.cbl", {unit("H", "huge.cbl", 1)},
           {call("H", "A", CallKind::call, "huge.cbl", UINT32_MAX),
            call("H", "B", CallKind::call, "huge.cbl", 7, UINT32_MAX),
            call("H", "C", CallKind::call, "huge.cbl", 9)}),
      file("fine.cbl", {unit("F", "fine.cbl", 1)},
           {call("F", "A", CallKind::call, "fine.cbl", 4)}),
  };
  const CallGraph graph = build_call_graph(results);
  ASSERT_EQ(1u, graph.warnings.size());
  EXPECT_EQ("huge.cbl", graph.warnings[0].file);
  EXPECT_EQ(0u, graph.warnings[0].line);
  EXPECT_EQ("lines or columns past 4294967295 are shown as 4294967295",
            graph.warnings[0].message);
}

// Program, copybook and transaction names live apart: one spelling in
// three namespaces is three nodes, and an ENTRY name reaches programs
// only. A transaction is defined where the site that starts its program
// stands; its own program returning to it does not call that program.
TEST(BuildCallGraph, KeepsEachNamespaceApart) {
  std::vector<FileResult> results{
      file("pay.cbl", {unit("PAY", "pay.cbl", 1, {"MENU"})},
           {call("PAY", "PAY", CallKind::copy, "pay.cbl", 5),
            call("PAY", "menu", CallKind::transid, "pay.cbl", 9),
            call("MENU", "pay", CallKind::starts, "pay.csd", 3)}),
  };
  EXPECT_EQ(
      "node PAY @pay.cbl:1 entry=MENU:2 called(self)\n"
      "node copybook PAY called\n"
      "node transaction menu @pay.csd:3 called\n"
      "call PAY -> PAY copy literal pay.cbl:5:12\n"
      "call PAY -> menu transid literal pay.cbl:9:12\n"
      "call menu -> PAY starts literal pay.csd:3:12\n",
      describe(build_call_graph(results)));
}

// Sites through one data name share one set of the graph, also across
// files with equal sets: the graph's size grows with values plus sites.
TEST(BuildCallGraph, SharesOneValueSetBetweenSites) {
  std::vector<ResolvedValue> values;
  for (int i = 0; i < 50; ++i) {
    values.push_back(
        value("P" + std::to_string(i), StepHow::value, "v.cpy", 1 + i));
  }
  std::vector<TestSite> a_sites;
  std::vector<TestSite> b_sites;
  for (std::uint32_t i = 0; i < 40; ++i) {
    a_sites.push_back(
        data_call("A", "WS-P", CallKind::call, values, "a.cbl", 100 + i));
    b_sites.push_back(
        data_call("B", "WS-Q", CallKind::link, values, "b.cbl", 100 + i));
  }
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1)}, a_sites),
      file("b.cbl", {unit("B", "b.cbl", 1)}, b_sites),
  };
  EXPECT_EQ(2u, results[0].value_sets.size());
  const CallGraph graph = build_call_graph(results);
  EXPECT_EQ(2u, graph.value_sets.size());
  EXPECT_EQ(50u, graph.value_sets[1].size());
  EXPECT_EQ(80u, graph.sites.size());
  EXPECT_EQ(4000u, graph_row_count(graph));
}

// Edges count rows of one caller, callee and kind, from sets shared by
// many sites, each with the first site of its rows.
TEST(GraphEdges, CountsRowsOfSharedSetsPerCallerCalleeAndKind) {
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1)},
           {data_call("A", "WS-P", CallKind::call,
                      {value("X", StepHow::value, "a.cbl", 3),
                       value("Y", StepHow::value, "a.cbl", 4)},
                      "a.cbl", 20),
            data_call("A", "WS-P", CallKind::call,
                      {value("X", StepHow::value, "a.cbl", 3),
                       value("Y", StepHow::value, "a.cbl", 4)},
                      "a.cbl", 30),
            data_call("A", "WS-P", CallKind::call,
                      {value("x", StepHow::move, "a.cbl", 5)}, "a.cbl", 40,
                      true),
            call("A", "X", CallKind::call, "a.cbl", 10),
            call("A", "X", CallKind::link, "a.cbl", 50)}),
  };
  const CallGraph graph = build_call_graph(results);
  std::string text;
  for (const GraphEdge& edge :
       graph_edges(graph, [](const CallRow&) { return true; })) {
    text += graph.nodes[edge.caller].name + " -> " +
            graph.nodes[edge.callee].name + " " +
            std::string(call_kind_name(edge.kind)) + " " +
            std::to_string(edge.count) + " first " +
            std::to_string(graph.sites[edge.first_site].line) + "\n";
  }
  EXPECT_EQ(
      "A -> WS-P call 1 first 40\n"
      "A -> X call 4 first 10\n"
      "A -> X link 1 first 50\n"
      "A -> Y call 2 first 20\n",
      text);
  // A filter sees each row once per group and drops it for all.
  const std::vector<GraphEdge> unknown =
      graph_edges(graph, [](const CallRow& row) { return row.unknown_part; });
  ASSERT_EQ(1u, unknown.size());
  EXPECT_EQ("WS-P", graph.nodes[unknown[0].callee].name);
}

// The sites stand in place order, not caller order: a caller whose units
// stand in two files, with another caller's file between them, has its
// rows in two places, and a set its sites share in both files still
// counts as one group whose first site is the first of all.
TEST(GraphEdges, JoinsTheRowsOfACallerWhoseSitesStandApart) {
  const std::vector<ResolvedValue> y = {value("Y", StepHow::value, "a.cbl", 3)};
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1)},
           {call("A", "X", CallKind::call, "a.cbl", 10),
            data_call("A", "WS-P", CallKind::call, y, "a.cbl", 20)}),
      file("b.cbl", {unit("B", "b.cbl", 1)},
           {call("B", "X", CallKind::call, "b.cbl", 10),
            call("B", "A", CallKind::call, "b.cbl", 11)}),
      file("c.cbl", {unit("A", "c.cbl", 1)},
           {call("A", "X", CallKind::call, "c.cbl", 5),
            data_call("A", "WS-P", CallKind::call, y, "c.cbl", 6),
            call("A", "B", CallKind::call, "c.cbl", 7)}),
  };
  const CallGraph graph = build_call_graph(results);
  std::string text;
  for (const GraphEdge& edge :
       graph_edges(graph, [](const CallRow&) { return true; })) {
    const GraphSite& first = graph.sites[edge.first_site];
    text += graph.nodes[edge.caller].name + " -> " +
            graph.nodes[edge.callee].name + " " + std::to_string(edge.count) +
            " first " + graph.texts[graph.places[first.place].file] + ":" +
            std::to_string(first.line) + "\n";
  }
  EXPECT_EQ(
      "A -> B 1 first c.cbl:7\n"
      "A -> X 2 first a.cbl:10\n"
      "A -> Y 2 first a.cbl:20\n"
      "B -> A 1 first b.cbl:11\n"
      "B -> X 1 first b.cbl:10\n",
      text);
}

// A target the runtime supplies is a system node, never missing; a program
// or copybook of the tree keeps its own name, whatever the list says, and
// a data name is never the runtime's.
TEST(BuildCallGraph, MarksTheRuntimesNamesAsSystemNodes) {
  std::vector<FileResult> results{
      file("a.cbl", {unit("A", "a.cbl", 1)},
           {call("A", "cee3abd", CallKind::call, "a.cbl", 3),
            call("A", "MQPUT", CallKind::call, "a.cbl", 4),
            call("A", "DFHAID", CallKind::copy, "a.cbl", 5),
            call("A", "MQLOCAL", CallKind::copy, "a.cbl", 6),
            data_call("A", "DFH-NEXT", CallKind::xctl, {}, "a.cbl", 7),
            call("A", "GONE", CallKind::call, "a.cbl", 8)}),
      file("m.cbl", {unit("MQPUT", "m.cbl", 1)}, {}),
  };
  SystemNames system = builtin_system_names();
  std::string error;
  ASSERT_TRUE(add_system_patterns(system, "MQLOCAL", error));
  const CallGraph graph = build_call_graph(results, system);
  EXPECT_EQ(
      "node A @a.cbl:1\n"
      "node cee3abd system called\n"
      "node DFH-NEXT unknown called\n"
      "node GONE called\n"
      "node MQPUT @m.cbl:1 called\n"
      "node copybook DFHAID system called\n"
      "node copybook MQLOCAL system called\n",
      describe(graph).substr(0, describe(graph).find("call A")));
  std::string missing;
  for (const GraphNode& node : graph.nodes) {
    if (node_missing(node)) missing += node.name + " ";
  }
  EXPECT_EQ("GONE ", missing);
  // Without a list nothing is the runtime's.
  for (const GraphNode& node : build_call_graph(results).nodes) {
    EXPECT_FALSE(node.system) << node.name;
  }
}

// A copybook file that no COPY read defines the copybook of its name, a
// node apart from a program of that name, and is listed unless the
// runtime supplies the name; a file a COPY read by that path is none of
// them, and no row of the graph changes.
TEST(BuildCallGraph, ACopybookFileNoCopyReadIsANodeAndIsListed) {
  const auto results = [] {
    TestSite read = call("A", "cust", CallKind::copy, "a.cbl", 3);
    read.site.found_file = "copy/CUST.cpy";
    return std::vector<FileResult>{
        file("a.cbl", {unit("A", "a.cbl", 1)},
             {read, call("A", "OLDREC", CallKind::call, "a.cbl", 4)}),
        file("oldrec.cbl", {unit("OLDREC", "oldrec.cbl", 1)}, {}),
    };
  };
  CallGraphBuilder builder;
  for (FileResult& result : results()) add_to_call_graph(builder, result);
  add_unread_copybooks(builder, {"old/CUST.cpy", "copy/zeta.copy",
                                 "copy/OLDREC.cpy", "copy/DFHAID.cpy"});
  add_unread_copybooks(builder,
                       {"copy/CUST.cpy", "copy/OLDREC.cpy", "x/Rec.Two.cpy"});
  const CallGraph graph = finish_call_graph(builder, builtin_system_names());
  const std::string text = describe(graph);
  EXPECT_EQ(
      "node A @a.cbl:1\n"
      "node OLDREC @oldrec.cbl:1 called\n"
      "node copybook cust @copy/CUST.cpy:1 @old/CUST.cpy:1 called\n"
      "node copybook DFHAID @copy/DFHAID.cpy:1\n"
      "node copybook OLDREC @copy/OLDREC.cpy:1\n"
      "node copybook Rec.Two @x/Rec.Two.cpy:1\n"
      "node copybook zeta @copy/zeta.copy:1\n",
      text.substr(0, text.find("call ")));
  std::string unused;
  for (const UnusedCopybook& file : graph.unused_copybooks) {
    const GraphNode& node = graph.nodes[file.node];
    unused += node.name + " " + node.definitions[file.definition].file + "\n";
  }
  EXPECT_EQ(
      "cust old/CUST.cpy\n"
      "OLDREC copy/OLDREC.cpy\n"
      "Rec.Two x/Rec.Two.cpy\n"
      "zeta copy/zeta.copy\n",
      unused);
  const CallGraph plain = build_call_graph(results(), builtin_system_names());
  EXPECT_EQ(describe(plain).substr(describe(plain).find("call ")),
            text.substr(text.find("call ")));
  EXPECT_TRUE(plain.unused_copybooks.empty());
}

// A program that a transaction starts is called by the programs that name
// the transaction, as a CALL would; a job step or a transaction alone
// does not call it.
TEST(BuildCallGraph, ReachesAProgramThroughItsTransaction) {
  std::vector<FileResult> results{
      file("menu.cbl", {unit("MENU", "menu.cbl", 1)},
           {data_call("MENU", "WS-TRAN", CallKind::transid,
                      {value("ACCT", StepHow::value, "menu.cbl", 4)},
                      "menu.cbl", 9)}),
      file("acct.cbl", {unit("ACCTPGM", "acct.cbl", 1)}, {}),
      file("bill.cbl", {unit("BILLPGM", "bill.cbl", 1)}, {}),
      file("app.csd", {},
           {call("ACCT", "ACCTPGM", CallKind::starts, "app.csd", 2),
            call("BILL", "BILLPGM", CallKind::starts, "app.csd", 5)}),
      file("night.jcl", {},
           {call("NIGHT:STEP1", "MENU", CallKind::exec, "night.jcl", 3)}),
  };
  EXPECT_EQ(
      "node ACCTPGM @acct.cbl:1 called\n"
      "node BILLPGM @bill.cbl:1 called(self)\n"
      "node MENU @menu.cbl:1 called(self)\n"
      "node transaction ACCT @app.csd:2 called\n"
      "node transaction BILL @app.csd:5\n"
      "node job step NIGHT:STEP1 @night.jcl:3\n"
      "call ACCT -> ACCTPGM starts literal app.csd:2:12\n"
      "call BILL -> BILLPGM starts literal app.csd:5:12\n"
      "call MENU -> ACCT transid resolved menu.cbl:9:12 from value "
      "menu.cbl:4\n"
      "call NIGHT:STEP1 -> MENU exec literal night.jcl:3:12\n",
      describe(build_call_graph(results)));
}

}  // namespace
}  // namespace tabulon
