/*
 * Checks the splitter and the sub-parameter list on short operand fields, with results compared as
 * text.
 */
#include "jcl/parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabulon {
namespace {

// Renders each parameter as keyword|value. A leading bar marks a positional one, and "A|" is a
// keyword with an empty value.
std::vector<std::string> split_text(std::string_view operands) {
  std::vector<std::string> texts;
  for (const JclParameter& p : split_parameters(operands)) {
    texts.push_back(std::string(p.keyword) + "|" + std::string(p.value));
  }
  return texts;
}

TEST(SplitParameters, SplitsAtCommasOutsideParenthesesAndApostrophes) {
  struct Case {
    std::string operands;
    std::vector<std::string> parameters;
  };
  // "A,,B" keeps its empty middle parameter, while an empty field gives no parameters at all.
  const std::vector<Case> cases = {
      {"PGM=A,PARM='X,Y',COND=(4,LT)", {"PGM|A", "PARM|'X,Y'", "COND|(4,LT)"}},
      {"MYPROC,PARM.STEP1=(DLI,P),A=", {"|MYPROC", "PARM.STEP1|(DLI,P)", "A|"}},
      {"*,DLM=@@", {"|*", "DLM|@@"}},
      {"'A=B',X", {"|'A=B'", "|X"}},
      {"A,,B", {"|A", "|", "|B"}},
      {"PARM='OPEN,X", {"PARM|'OPEN,X"}},  // an open apostrophe runs on
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operands);
    EXPECT_EQ(c.parameters, split_text(c.operands));
  }
}

TEST(ValueList, ReadsAParenthesizedOrQuotedList) {
  // The quoted form loses its apostrophes before the split, so its commas separate items. A
  // doubled apostrophe inside becomes one, giving IT'S as a single item.
  EXPECT_EQ((std::vector<std::string>{"BMP", "PGM1", "PSB1"}),
            value_list("'BMP,PGM1,PSB1'"));
  EXPECT_EQ((std::vector<std::string>{"DLI", "PGM2"}),
            value_list("(DLI,PGM2)"));
  EXPECT_EQ((std::vector<std::string>{"IT'S"}), value_list("'IT''S'"));
}

}  // namespace
}  // namespace tabulon
