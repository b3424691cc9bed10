#include "dataflow/reaching_values.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "dataflow/flow_program_generator.h"
#include "dataflow/flow_test_text.h"
#include "dataflow/word_text.h"

namespace tabulon {
namespace {

using testing::unit_tokens_of;

// "V1 V2" for the values, then " | open LINE: REASON" when open; one
// "; "-joined entry per site.
std::string sites_text(std::string_view text) {
  const UnitTokens unit = unit_tokens_of(text);
  UnitAnalysis analysis = analyse_unit(unit);
  std::string out;
  for (const FlowSite& site : analysis.flow.sites) {
    const SiteValues v = site_values(analysis, site);
    if (!out.empty()) out += "; ";
    std::string one;
    for (const FlowValue& value : v.values) {
      if (!one.empty()) one += " ";
      one += value.text;
    }
    if (v.open) {
      one += " | open " + std::to_string(v.reason_at.line) + ": " + v.reason;
    }
    if (!v.in_order) one += " | not in order: " + v.not_followed;
    out += one;
  }
  return out;
}

constexpr std::string_view DATA =
    "DATA DIVISION.\n"                          // 1
    "WORKING-STORAGE SECTION.\n"                // 2
    "01 P PIC X(8) VALUE 'P0'.\n"               // 3
    "   88 P-MENU VALUE 'MENU'.\n"              // 4
    "01 Q PIC X(8) VALUE 'Q0'.\n"               // 5
    "01 N PIC X(8).\n"                          // 6
    "01 G.\n"                                   // 7
    "   05 G-PGM PIC X(4).\n"                   // 8
    "   05 G-REST PIC X(4).\n"                  // 9
    "01 I PIC 9.\n"                             // 10
    "LINKAGE SECTION.\n"                        // 11
    "01 L-FROM PIC X(8).\n"                     // 12
    "PROCEDURE DIVISION.\n";                    // 13

struct Case {
  std::string_view procedure;  // from line 14
  std::string_view expected;
};

void expect_sites(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    EXPECT_EQ(c.expected, sites_text(std::string(DATA) + std::string(c.procedure)));
  }
}

TEST(ReachingValues, TakesTheValuesThatReachTheStatement) {
  const Case cases[] = {
      {"CALL P.", "P0"},
      {"MOVE 'A' TO P. MOVE 'B' TO P. CALL P.", "B"},
      {"MOVE 'A' TO P CALL P MOVE 'B' TO P CALL P.", "A; B"},
      // The VALUE no longer holds, but the next run of the unit keeps
      // what this one left.
      {"MOVE 'A' TO P. CALL P. MOVE 'B' TO P.", "A"},
      {"CALL P. MOVE 'B' TO P.", "P0 B"},
      {"MOVE Q TO P. CALL P.", "Q0"},
      {"MOVE 'C' TO Q. MOVE Q TO P. MOVE 'D' TO Q. CALL P.", "C"},
      {"SET P-MENU TO TRUE. CALL P.", "MENU"},
      {"MOVE 'ABCDWXYZ' TO G. CALL G-PGM.", "ABCD"},
      {"IF I = 1 MOVE 'A' TO P ELSE MOVE 'B' TO P END-IF. CALL P.", "A B"},
      {"IF I = 1 MOVE 'A' TO P END-IF. CALL P.", "P0 A"},
      {"EVALUATE I WHEN 1 MOVE 'A' TO P CALL P WHEN OTHER MOVE 'B' TO P "
       "CALL P END-EVALUATE.",
       "A; B"},
      {"PERFORM SET-IT. CALL P. GOBACK. SET-IT. MOVE 'S' TO P.", "S"},
      // A paragraph name in Area A ends the sentence before it, period
      // or not: the PERFORM still finds it.
      {"PERFORM SET-IT CALL P EXEC CICS RETURN END-EXEC\n"
       "       SET-IT.\n MOVE 'S' TO P.",
       "S"},
      {"PERFORM A1 THRU A2. CALL P. GOBACK. A1. MOVE 'X' TO P. A2. MOVE 'Y' "
       "TO P.",
       "Y"},
      {"GO TO THERE. MOVE 'NO' TO P. THERE. CALL P.", "P0"},
      {"MOVE 'A' TO P. PERFORM 3 TIMES CALL P MOVE 'B' TO P END-PERFORM.",
       "A B"},
      {"READ F INTO P AT END MOVE 'E' TO P END-READ. CALL P.",
       "P0 E | open 14: READ changes P"},
  };
  expect_sites(cases);
}

// A CALL may change an EXTERNAL item and any item of a GLOBAL group,
// and no other.
TEST(ReachingValues, ACallChangesOnlyExternalAndGlobalItems) {
  EXPECT_EQ(
      " | open 8: the CALL may change EXTERNAL and GLOBAL items; "
      "G0 | open 8: the CALL may change EXTERNAL and GLOBAL items; P0",
      sites_text("DATA DIVISION.\n"
                 "WORKING-STORAGE SECTION.\n"
                 "01 E PIC X(8) EXTERNAL VALUE 'E0'.\n"
                 "01 G GLOBAL.\n"
                 "   05 G-P PIC X(8) VALUE 'G0'.\n"
                 "01 P PIC X(8) VALUE 'P0'.\n"
                 "PROCEDURE DIVISION.\n"
                 "IF E = 'X' CALL 'X' END-IF.\n"
                 "CALL E. CALL G-P. CALL P.\n"));
}

TEST(ReachingValues, SaysWhichStatementMakesASiteOpen) {
  const Case cases[] = {
      {"MOVE 'A' TO P. MOVE L-FROM TO P. CALL P.",
       " | open 14: MOVE L-FROM, which is in the LINKAGE SECTION"},
      {"IF I = 1 MOVE L-FROM TO P END-IF. CALL P.",
       "P0 | open 14: MOVE L-FROM, which is in the LINKAGE SECTION"},
      {"ACCEPT P. CALL P.", " | open 14: ACCEPT changes P"},
      {"CALL N.", " | open 6: N has no VALUE for all of its bytes"},
      {"CALL P(1:4).", " | open 14: reference modification of P"},
      {"MOVE L-FROM TO G. CALL G-PGM.",
       " | open 14: a group move from L-FROM into G"},
      {"CALL 'X' USING P. CALL P.",
       "P0 | open 14: CALL USING BY REFERENCE"},
      {"CALL NOWHERE.", " | open 14: NOWHERE is not described in this program"},
      {"GOBACK. CALL P.", " | open 14: no path reaches the statement"},
      {"ALTER X TO PROCEED TO Y. X. GO TO Z. Y. MOVE 'A' TO P. Z. CALL P.",
       "P0 A | not in order: ALTER"},
  };
  expect_sites(cases);
}

TEST(ReachingValues, TakesTheHandlersOfCicsConditionsAsJumps) {
  const Case cases[] = {
      {"EXEC CICS HANDLE CONDITION ERROR(FAILED) END-EXEC.\n"
       "MOVE 'A' TO P.\n"
       "EXEC CICS RECEIVE INTO(Q) END-EXEC.\n"
       "MOVE 'B' TO P.\n"
       "EXEC CICS XCTL PROGRAM(P) END-EXEC.\n"
       "FAILED.\n"
       "EXEC CICS XCTL PROGRAM(P) END-EXEC.",
       "B; A B"},
  };
  expect_sites(cases);
}

TEST(ReachingValues, ReadsATableThroughItsRedefines) {
  const std::string text =
      "DATA DIVISION.\n"
      "WORKING-STORAGE SECTION.\n"
      "01 MENU-OPTIONS.\n"
      "   05 OPT-DATA.\n"
      "      10 FILLER PIC X(08) VALUE 'COACTVWC'.\n"
      "      10 FILLER PIC X(10) VALUE 'View'.\n"
      "      10 FILLER PIC X(08) VALUE 'COACTUPC'.\n"
      "      10 FILLER PIC X(10) VALUE 'Update'.\n"
      "   05 OPT-TABLE REDEFINES OPT-DATA.\n"
      "      10 OPT OCCURS 2 TIMES.\n"
      "         15 OPT-PGM PIC X(08).\n"
      "         15 OPT-NAME PIC X(10).\n"
      "01 BIG-TABLE REDEFINES MENU-OPTIONS.\n"
      "   05 BIG OCCURS 4 TIMES PIC X(12).\n"
      "01 I PIC 9.\n"
      "PROCEDURE DIVISION.\n"
      "CALL OPT-PGM(I).\n"
      "CALL OPT-PGM(2).\n"
      "CALL BIG(3).\n"
      "CALL BIG(4).\n"
      "EXEC CICS XCTL PROGRAM(OPT-PGM(I)) END-EXEC.\n";
  EXPECT_EQ("COACTVWC COACTUPC; COACTUPC; PCUpdate; "
            " | open 14: BIG(4) has no VALUE for all of its bytes; "
            "COACTVWC COACTUPC",
            sites_text(text));
}

// A VALUE costs its literal whatever the size of its item: a group of a
// megabyte of SPACES lends its name its bytes, and an item too long to
// follow makes its site open instead of taking its size in memory; a
// table of no occurrences is read like one of one.
TEST(ReachingValues, ReadsTheValuesOfItemsOfAnySize) {
  const std::string text =
      "DATA DIVISION.\n"
      "WORKING-STORAGE SECTION.\n"
      "01 AREA-1 VALUE SPACES.\n"
      "   05 FILLER PIC X(1000000).\n"
      "   05 A-PGM PIC X(8).\n"
      "01 B PIC X(8) VALUE 'PGMB'.\n"
      "01 HUGE PIC X(086666666666) VALUE 'PGMH'.\n"
      "01 HUGE-GROUP.\n"
      "   05 FILLER PIC X(999999999999).\n"
      "   05 H-PGM PIC X(8).\n"
      "01 NONE-TABLE.\n"
      "   05 N-PGM PIC X(8) OCCURS 0 TIMES VALUE 'PGMN'.\n"
      "   05 N-REST PIC X(8).\n"
      "01 I PIC 9.\n"
      "PROCEDURE DIVISION.\n"
      "CALL A-PGM.\n"
      "MOVE 'PGMBIG' TO HUGE-GROUP. CALL H-PGM.\n"
      "CALL HUGE.\n"
      "MOVE 'XYZ' TO AREA-1. CALL A-PGM.\n"
      "CALL N-PGM(I).\n";
  EXPECT_EQ(" | open 16: only spaces reach it;  | open 17: only spaces "
            "reach it;  | open 7: HUGE has more bytes than are followed; "
            " | open 19: only spaces reach it; "
            " | open 12: N-PGM(1) has no VALUE for all of its bytes",
            sites_text(text));
}

// A site's values are found by walking back from it, each name's walks
// within a share of the unit's bound, and past it by following the whole
// flow, which must hold a state for every node. A name with more
// definitions than those states can hold within the bound is followed
// out of order from then on: every definition counts at the site, and
// the site says why. A name that no write bears on costs no states and
// stays in order.
TEST(ReachingValues, PastTheBoundEveryDefinitionCounts) {
  constexpr int MOVES = 12000;
  std::string text(DATA);
  for (int k = 0; k < MOVES; ++k) {
    text += "IF I = 1 MOVE 'V" + std::to_string(k) + "' TO P END-IF\n";
  }
  text += "CALL P. CALL P. CALL Q.\n";
  const UnitTokens unit = unit_tokens_of(text);
  UnitAnalysis analysis = analyse_unit(unit);
  ASSERT_EQ(3u, analysis.flow.sites.size());
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const SiteValues p = site_values(analysis, analysis.flow.sites[k]);
    EXPECT_EQ(k == 0, p.in_order);
    EXPECT_EQ(k == 0 ? "" : "more paths than are followed in order",
              p.not_followed);
    ASSERT_EQ(std::size_t{MOVES + 1}, p.values.size());
    EXPECT_EQ("P0", p.values.front().text);
    EXPECT_EQ("V" + std::to_string(MOVES - 1), p.values.back().text);
  }
  const SiteValues q = site_values(analysis, analysis.flow.sites[2]);
  EXPECT_TRUE(q.in_order);
  ASSERT_EQ(1u, q.values.size());
  EXPECT_EQ("Q0", q.values.front().text);
}

// Every value that a brute-force run of the paths of a generated program
// sees at a CALL is among the analysis's values; one it cannot know makes
// the analysis open.
TEST(ReachingValues, NeverDropsAValueThatAPathBrings) {
  std::size_t values_seen = 0;
  std::size_t unknowns_seen = 0;
  for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
    testing::Choices choices;
    choices.state = seed * 0x9E3779B97F4A7C15U;
    const testing::GeneratedProgram program = testing::generate_program(choices);
    const UnitTokens unit = unit_tokens_of(program.text);
    UnitAnalysis analysis = analyse_unit(unit);
    ASSERT_EQ(program.sites.size(), analysis.flow.sites.size()) << program.text;
    for (std::size_t k = 0; k < program.sites.size(); ++k) {
      const testing::GeneratedSite& expected = program.sites[k];
      const SiteValues got = site_values(analysis, analysis.flow.sites[k]);
      values_seen += expected.values.size();
      unknowns_seen += expected.unknown ? 1 : 0;
      for (const std::string& value : expected.values) {
        bool found = false;
        for (const FlowValue& v : got.values) found = found || v.text == value;
        EXPECT_TRUE(found) << "seed " << seed << " line " << expected.line
                           << " misses " << value << "\n"
                           << program.text;
      }
      if (expected.unknown) {
        EXPECT_TRUE(got.open) << "seed " << seed << " line " << expected.line
                              << "\n"
                              << program.text;
      }
    }
  }
  // The programs do reach their calls with values of both kinds.
  EXPECT_GT(values_seen, 1000u);
  EXPECT_GT(unknowns_seen, 100u);
}

// Walking back from the sites finds what following the whole flow does:
// the same values with the same steps, and the same sets for the same
// keys, on generated programs and on a name called at so many sites that
// its walks give way to following the flow part way through.
TEST(ReachingValues, WalksBackFindWhatFollowingTheFlowFinds) {
  const auto all_sites = [](const UnitTokens& unit, bool walks_back) {
    UnitAnalysis analysis = analyse_unit(unit);
    analysis.walks_back = walks_back;
    std::string out;
    std::vector<std::uint64_t> keys;
    for (const FlowSite& site : analysis.flow.sites) {
      const std::uint64_t key = site_values_key(analysis, site);
      std::size_t same = 0;
      while (same < keys.size() && keys[same] != key) ++same;
      keys.push_back(key);
      out += "key " + std::to_string(same) + ":";
      const SiteValues v = site_values(analysis, site);
      for (const FlowValue& value : v.values) {
        out += " " + value.text;
        for (const FlowStep& step : value.steps) {
          out += "/" + std::to_string(static_cast<int>(step.how)) + " " +
                 std::string(step.name) + " " + std::to_string(step.at.line);
        }
      }
      out += v.open ? " | open " + std::to_string(v.reason_at.line) + " " +
                          v.reason
                    : "";
      out += v.in_order ? "" : " | not in order";
      out += "\n";
    }
    return out;
  };
  std::string many(DATA);
  many += "MOVE 'A' TO P. IF I = 1 MOVE 'B' TO P END-IF.\n";
  for (int k = 0; k < 300; ++k) many += "CALL P. MOVE Q TO N.\n";
  many += "MOVE 'C' TO P. CALL P.\n";
  std::vector<std::string> texts{many};
  for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
    testing::Choices choices;
    choices.state = seed * 0xD1B54A32D192ED03U;
    texts.push_back(testing::generate_program(choices).text);
  }
  for (const std::string& text : texts) {
    const UnitTokens unit = unit_tokens_of(text);
    ASSERT_EQ(all_sites(unit, false), all_sites(unit, true)) << text;
  }
  // The name called at 301 sites gave up walking for the whole flow.
  const UnitTokens unit = unit_tokens_of(many);
  EXPECT_EQ("key 0: A/1  14 B/1  14\n", all_sites(unit, true).substr(0, 23));
  UnitAnalysis analysis = analyse_unit(unit);
  for (const FlowSite& site : analysis.flow.sites) {
    site_values_key(analysis, site);
  }
  ASSERT_FALSE(analysis.solutions.empty());
  EXPECT_TRUE(analysis.solutions[0].in_order);
  EXPECT_FALSE(analysis.solutions[0].reaching.empty());
}

}  // namespace
}  // namespace tabulon
