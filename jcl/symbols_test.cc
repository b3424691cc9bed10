/*
 * Checks the substitution rules against small symbol tables. The first test runs a list of texts
 * through one table and compares the text, the used and the undefined symbols; the others cover
 * cycles, the size limit and what holds_symbol accepts. `table` builds the input for all tests
 * that need symbols.
 */
#include "jcl/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabulon {
namespace {

// Gives each symbol the same source, file and line, since these tests look only at values. A name
// given twice keeps its last value.
SymbolTable table(
    const std::vector<std::pair<std::string, std::string>>& values) {
  SymbolTable symbols;
  for (const auto& [name, value] : values) {
    symbols[name] = SymbolValue{value, SymbolSource::set, "J.jcl", 1};
  }
  return symbols;
}

TEST(SubstituteSymbols, PutsValuesInPlaceByJclRules) {
  const SymbolTable symbols =
      table({{"P", "AB"}, {"PGM", "PAY01"}, {"Q", "&P.X"}, {"EMPTY", ""}});
  struct Case {
    std::string text;
    std::string result;
    std::vector<std::string> used;
    std::vector<std::string> undefined;
  };
  // In the case with &Q, its value &P.X becomes AB followed by X. P is missing from the expected
  // `used` because it stands inside a value, not in the text.
  const std::vector<Case> cases = {
      {"PGM=&PGM", "PGM=PAY01", {"PGM"}, {}},
      {"DSN=&P..X", "DSN=AB.X", {"P"}, {}},  // the first period ends &P
      {"DSN=&P.X", "DSN=ABX", {"P"}, {}},
      {"DSN=&&TEMP", "DSN=&&TEMP", {}, {}},  // a temporary data set
      {"A=&pgm,B=&Q", "A=PAY01,B=ABX", {"PGM", "Q"}, {}},  // values nest
      {"A=&NONE.Z", "A=&NONE.Z", {}, {"&NONE"}},
      {"A=&EMPTY.B", "A=B", {"EMPTY"}, {}},
      {"A=&123,B=&TOOLONGNAME", "A=&123,B=&TOOLONGNAME", {}, {}},
      {"PARM='&P,&PGM'", "PARM='AB,PAY01'", {"P", "PGM"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Substitution substitution = substitute_symbols(c.text, symbols);
    EXPECT_EQ(c.result, substitution.text);
    EXPECT_EQ(c.used, substitution.used);
    EXPECT_EQ(c.undefined, substitution.undefined);
    EXPECT_TRUE(substitution.cycle.empty());
  }
}

// A gives X&B, B gives &A, and A is then still being expanded, so that inner &A stays and the
// result is X&A.
TEST(SubstituteSymbols, FindsACycleAndLeavesItAsWritten) {
  const Substitution substitution =
      substitute_symbols("PGM=&A", table({{"A", "X&B"}, {"B", "&A"}}));
  EXPECT_EQ("A", substitution.cycle);
  EXPECT_EQ("PGM=X&A", substitution.text);
  EXPECT_TRUE(holds_symbol(substitution.text));
}

TEST(SubstituteSymbols, StopsAtTheLimitWhenValuesDoubleEachOther) {
  // S0 is 2^40 bytes if expanded in full.
  std::vector<std::pair<std::string, std::string>> values = {{"S40", "XY"}};
  // Each value names the next symbol twice, so sizes double from the 2 bytes of S40 upwards. S29
  // fills the 4096 bytes exactly, and S28 is the first to exceed them and set too_long.
  for (int i = 39; i >= 0; --i) {
    const std::string next = "&S" + std::to_string(i + 1) + ".";
    values.emplace_back("S" + std::to_string(i), next + next);
  }
  const Substitution substitution = substitute_symbols("&S0", table(values));
  EXPECT_TRUE(substitution.too_long);
  EXPECT_EQ(SYMBOL_TEXT_LIMIT, substitution.text.size());
}

TEST(HoldsSymbol, TellsSymbolsFromAmpersandsThatAreNone) {
  EXPECT_TRUE(holds_symbol("&X"));
  EXPECT_FALSE(holds_symbol("&&X"));
  EXPECT_FALSE(holds_symbol("A&"));
  EXPECT_FALSE(holds_symbol("&9"));
}

}  // namespace
}  // namespace tabulon
