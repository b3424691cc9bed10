/*
 * Tests the list of runtime names from three sides: the built-in list by lookup, a text of
 * patterns parsed into an empty list, and patterns that must be refused. Most checks go through
 * is_system_name, so how a pattern is stored shows only by its effect. Each test fills its own
 * SystemNames, so nothing added in one can make a lookup pass in another.
 */
#include "model/system_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tabulon {
namespace {

TEST(SystemNames, BuiltInListKnowsTheRuntimesNamesOnly) {
  struct Case {
    std::string_view name;
    bool system;
  };
  const Case cases[] = {
      {"DFHAID", true},     {"dfhbmsca", true},  {"CEE3ABD", true},
      {"CBLTDLI", true},    {"cbltdli  ", true}, {"DSNTIAC", true},
      {"SQLCA", true},      {"MQPUT", true},     {"CMQV", true},
      {"IKJEFT01", true},   {"EZACIC04", true},  {"BPX1OPN", true},
      {"SQLCAX", false},    // a name, not a prefix
      {"CBLTDLI2", false},  // likewise
      {"DF", false},        {"DFX", false},      {"CE", false},
      {"PAYROLL", false},   {"", false},         {"BPX2OPN", false},
      {"MQ", true},  // a prefix matches the bare prefix too
  };
  const SystemNames names = builtin_system_names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.system, is_system_name(names, c.name));
  }
}

TEST(SystemNames, PatternsOfAnOptionOrFileAddNamesAndPrefixes) {
  SystemNames names;
  std::string error;
  // The text mixes commas, blanks, a TAB, both kinds of line end and two commas in a row, none of
  // which may count as an empty pattern. ZZ ends with the text itself, without a separator. ASSERT
  // stops here on failure, as the lookups below need the whole list.
  ASSERT_TRUE(add_system_patterns(names,
                                  "ACME*, logger\n"
                                  "# the shop's own runtime\n"
                                  "\tOLDLIB*  # until 2029\r\n"
                                  ",,ZZ",
                                  error))
      << error;
  EXPECT_TRUE(is_system_name(names, "ACMEDATE"));
  EXPECT_TRUE(is_system_name(names, "Logger"));
  EXPECT_TRUE(is_system_name(names, "OLDLIB7"));
  EXPECT_TRUE(is_system_name(names, "zz"));
  // LOGGER was given without a star and must match whole, while OLDLIB* takes OLDLIB7.
  EXPECT_FALSE(is_system_name(names, "LOGGER2"));
  EXPECT_FALSE(is_system_name(names, "THE"));  // inside the comment
  EXPECT_FALSE(is_system_name(names, "DFHAID"));  // no built-in list here
}

TEST(SystemNames, RefusesPatternsThatMatchNothingOrEverything) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"*", "system name '*' would make every name the runtime's"},
      {"A*B", "system name 'A*B': '*' may only end a pattern"},
      {"OK, **", "system name '**': '*' may only end a pattern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Fresh for each case, since "OK, **" leaves OK added when it fails.
    SystemNames names;
    std::string error;
    EXPECT_FALSE(add_system_patterns(names, c.text, error));
    EXPECT_EQ(c.error, error);
  }
  SystemNames names;
  std::string error;
  // Blanks alone are an empty pattern here, but mere separators to add_system_patterns below.
  EXPECT_FALSE(add_system_pattern(names, "  ", error));
  EXPECT_TRUE(names.names.empty() && names.prefixes.empty());
  // A blank text adds nothing and is no error.
  EXPECT_TRUE(add_system_patterns(names, " ,\n# none\n", error));
}

}  // namespace
}  // namespace tabulon
