#include "dataflow/control_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dataflow/flow_equality.h"
#include "dataflow/flow_test_text.h"
#include "dataflow/reaching_values.h"

namespace tabulon {
namespace {

using testing::unit_tokens_of;

constexpr std::string_view DATA =
    "DATA DIVISION.\n"
    "WORKING-STORAGE SECTION.\n"
    "01 P PIC X(8) VALUE 'P0'.\n"
    "   88 P-MENU VALUE 'MENU'.\n"
    "01 Q PIC X(8).\n"
    "01 G.\n"
    "   05 G-PGM PIC X(4).\n"
    "   05 G-REST PIC X(4).\n"
    "66 R RENAMES G.\n"
    "01 T.\n"
    "   05 T-E PIC X(4) OCCURS 3.\n"
    "PROCEDURE DIVISION.\n";

// The statements read_procedure_flow passes over without reading them
// must be those whose reading writes nothing kept, and it must go on
// where reading them stops: a name read as a qualifier, a subscript or a
// MOVE's value although it would end the operands keeps the reading
// going past it.
TEST(ReadProcedureFlow, PassesOverWhatThePlainReadingKeepsNothingOf) {
  struct Case {
    std::string_view procedure;
    std::vector<std::string> relevant;
  };
  const Case cases[] = {
      {"MOVE Q TO N. CALL P.", {"P"}},
      {"MOVE 'A' TO P. MOVE Q TO N M. CALL P.", {"P"}},
      {"MOVE Q TO N OF MOVE 'Y' TO P. CALL P.", {"P"}},
      {"MOVE Q TO N IN IF P = 1 MOVE 'Y' TO P END-IF CALL P.", {"P"}},
      {"MOVE Q TO N (MOVE 'Y' TO P) CALL P.", {"P"}},
      {"MOVE IF TO P. CALL P.", {"P"}},
      {"MOVE CORR IF TO P. CALL P.", {"P"}},
      {"MOVE ADDRESS OF Q TO N ADD 1 TO P. CALL P.", {"P"}},
      {"MOVE 'A' & 'B' TO N. ADD 1 TO N P. CALL P.", {"P"}},
      {"ADD 1 TO R. MOVE 'X' TO G-PGM. CALL G-PGM.", {"G-PGM"}},
      {"INITIALIZE N REPLACING ALPHANUMERIC BY 'X' Q. CALL P.", {"P"}},
      {"INITIALIZE P N. STRING Q DELIMITED BY SIZE INTO U. CALL P.", {"P"}},
      {"MOVE 'A' TO U. MOVE U TO P. CALL P.", {"P", "U"}},
      {"COMPUTE N = N + 1 ON SIZE ERROR MOVE 'E' TO P. CALL P.", {"P"}},
      {"MOVE 'A' TO T-E (2). MOVE 'B' TO N (2). CALL T-E (2).", {"T-E"}},
      {"SET P-MENU TO TRUE. SET N TO 1. CALL P.", {"P"}},
      {"MOVE 'A' TO P MOVE", {"P"}},
      {"CALL P. ADD", {"P"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    const UnitTokens unit =
        unit_tokens_of(std::string(DATA) + std::string(c.procedure));
    NameSet relevant;
    for (const std::string& name : c.relevant) relevant.insert(name);
    std::size_t header = 0;
    std::vector<std::uint32_t> starts;
    const std::size_t begin = procedure_start(unit, header, &starts);
    StorageLayout fast_layout =
        read_storage_layout(unit, 0, header, &relevant, &starts);
    StorageLayout plain_layout = fast_layout;
    std::vector<FlowWord> words;
    const ProcedureFlow fast =
        read_procedure_flow(unit, begin, fast_layout, &relevant, words);
    const ProcedureFlow plain =
        read_procedure_flow_plain(unit, begin, plain_layout, &relevant, words);
    EXPECT_EQ("",
              testing::flow_difference(fast, fast_layout, plain, plain_layout));
    EXPECT_FALSE(plain.sites.empty() && plain.writes.empty());
  }
}

// The header and entry starts that add_unit_token notes are those that a
// pass over the kept tokens finds, also for a PROCEDURE that the reader
// classified as an operand, one not followed by DIVISION, none at all, a
// DIVISION first, and a record cleared and filled again. Words in lower
// case are classified as operands; `.` is a period.
TEST(ProcedureStart, NotedAsTokensAreAddedAsAPassFindsThem) {
  const std::vector<std::vector<std::string_view>> cases = {
      {"DATA", "DIVISION", ".", "01", "A", "PIC", "X", ".", "PROCEDURE",
       "DIVISION", ".", "CALL", "A", "."},
      {"01", "A", ".", "procedure", "DIVISION", ".", "PROCEDURE", "DIVISION",
       "USING", "A", ".", "GOBACK", "."},
      {"01", "A", ".", "PROCEDURE", ".", "PROCEDURE", "X", "PROCEDURE",
       "DIVISION"},
      {"PROCEDURE", "DIVISION", ".", "P1", ".", "PROCEDURE", "DIVISION", "."},
      {"01", "A", ".", ".", "05", "B", "."},
      {"PROCEDURE"},
      {"DIVISION", ".", "01", "A", "."},
      {},
  };
  UnitTokens unit;
  for (int round = 0; round < 2; ++round) {
    for (const std::vector<std::string_view>& words : cases) {
      std::string shown;
      for (std::string_view w : words) shown += std::string(w) + " ";
      SCOPED_TRACE(shown);
      clear_unit_tokens(unit, std::size_t{1} << 22);
      for (std::string_view w : words) {
        Token token;
        token.kind = w == "." ? TokenKind::period : TokenKind::word;
        token.text = w;
        const bool operand = !w.empty() && w[0] >= 'a' && w[0] <= 'z';
        const std::uint8_t bits =
            token.kind == TokenKind::word
                ? (operand ? UNIT_WORD_CLASSIFIED
                           : UNIT_WORD_CLASSIFIED | UNIT_WORD_HEADER)
                : 0;
        add_unit_token(unit, token,
                       static_cast<std::uint8_t>(bits << UNIT_WORD_SHIFT));
      }
      std::size_t noted_header = 0;
      std::size_t passed_header = 0;
      std::vector<std::uint32_t> noted;
      std::vector<std::uint32_t> passed;
      EXPECT_EQ(testing::procedure_start_by_pass(unit, passed_header, &passed),
                procedure_start(unit, noted_header, &noted));
      EXPECT_EQ(passed_header, noted_header);
      EXPECT_EQ(passed, noted);
    }
  }
}

// A phrase in which no statement makes a node hands on the frontier it
// got; taking that in again at its end must not double the frontier, or
// a run of such statements would grow the edges exponentially with its
// length.
TEST(ReadProcedureFlow, KeepsEdgesLinearWhereNoStatementMakesANode) {
  std::string procedure = "P0.\n";
  for (int k = 0; k < 10; ++k) {
    procedure += "READ F AT END DISPLAY 'E' END-READ\n";
    procedure += "ADD 1 TO N ON SIZE ERROR CONTINUE END-ADD\n";
  }
  procedure += "CALL P.\n";
  for (const bool narrowed : {false, true}) {
    SCOPED_TRACE(narrowed);
    const UnitTokens unit = unit_tokens_of(std::string(DATA) + procedure);
    NameSet relevant{"P"};
    std::size_t header = 0;
    const std::size_t begin = procedure_start(unit, header);
    StorageLayout layout = read_storage_layout(unit, 0, header);
    std::vector<FlowWord> words;
    const ProcedureFlow flow = read_procedure_flow(
        unit, begin, layout, narrowed ? &relevant : nullptr, words);
    ASSERT_EQ(1u, flow.sites.size());
    EXPECT_LT(flow.edges.size(), 3 * std::size_t{flow.node_count});
  }
}

// Every EXEC CICS command may jump to every HANDLE label, and every
// declarative section may run at every I/O statement: the edges that say
// so must grow with the commands and the labels, not with their product.
TEST(ReadProcedureFlow, KeepsEdgesLinearInHandlersAndDeclaratives) {
  std::string procedure = "DECLARATIVES.\n";
  for (int k = 0; k < 40; ++k) {
    const std::string n = std::to_string(k);
    procedure += "D" + n + " SECTION.\nUSE AFTER ERROR ON F.\nD" + n +
                 "-P.\nDISPLAY 'E'.\n";
  }
  procedure += "END DECLARATIVES.\nMAIN SECTION.\n";
  for (int k = 0; k < 40; ++k) {
    const std::string n = std::to_string(k);
    procedure += "H" + n + ".\nEXEC CICS HANDLE CONDITION ERROR(H" + n +
                 ") END-EXEC\nEXEC CICS SEND MAP('M') END-EXEC\nREAD F.\n";
  }
  procedure += "CALL P.\n";
  const UnitTokens unit = unit_tokens_of(std::string(DATA) + procedure);
  std::size_t header = 0;
  const std::size_t begin = procedure_start(unit, header);
  StorageLayout layout = read_storage_layout(unit, 0, header);
  std::vector<FlowWord> words;
  const ProcedureFlow flow =
      read_procedure_flow(unit, begin, layout, nullptr, words);
  ASSERT_TRUE(flow.followed) << flow.why_not;
  ASSERT_EQ(1u, flow.sites.size());
  EXPECT_LT(flow.edges.size(), 3 * std::size_t{flow.node_count});
}

// A declarative section runs at an I/O statement and returns there, so
// what it moves reaches what follows the statement.
TEST(ReadProcedureFlow, ReturnsFromADeclarativeSectionToTheStatement) {
  const UnitTokens unit = unit_tokens_of(
      std::string(DATA) +
      "DECLARATIVES.\nD SECTION.\nUSE AFTER ERROR ON F.\nD-P.\n"
      "MOVE 'DECL' TO P.\nEND DECLARATIVES.\nMAIN SECTION.\nM.\n"
      "MOVE 'MAIN' TO P.\nREAD F.\nCALL P.\nMOVE 'LATE' TO P.\n");
  UnitAnalysis analysis = analyse_unit(unit);
  ASSERT_EQ(1u, analysis.flow.sites.size());
  const SiteValues got = site_values(analysis, analysis.flow.sites[0]);
  std::vector<std::string> values;
  for (const FlowValue& v : got.values) values.push_back(v.text);
  std::sort(values.begin(), values.end());
  EXPECT_EQ((std::vector<std::string>{"DECL", "MAIN"}), values);
}

}  // namespace
}  // namespace tabulon
