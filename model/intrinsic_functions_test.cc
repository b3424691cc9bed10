/*
 * Checks the lookup of intrinsic function names against a table of names that must match and near
 * misses that must not.
 */
#include "model/intrinsic_functions.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tabulon {
namespace {

TEST(IntrinsicFunctions, KnowsTheirNamesInAnyCaseAndNoOthers) {
  struct Case {
    std::string_view name;
    bool intrinsic;
  };
  // LENGT and LENGTH- would pass if a prefix were enough in either direction; AAA and ZZZ sort
  // before the first and after the last listed name.
  const Case cases[] = {
      {"UPPER-CASE", true},      {"upper-case", true},
      {"Current-Date  ", true},  {"ABS", true},  // first of the list
      {"YEAR-TO-YYYY", true},                    // last of the list
      {"E", true},               {"LENGTH", true},
      {"ADD-TAX", false},        {"LENGTH-", false},
      {"LENGT", false},          {"", false},
      {"AAA", false},            {"ZZZ", false},
      {"UPPER CASE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.intrinsic, is_intrinsic_function(c.name));
  }
}

}  // namespace
}  // namespace tabulon
