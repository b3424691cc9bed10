#include "model/cobol_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tabulon {
namespace {

TEST(NameKey, FoldsAsciiLettersAndDropsTrailingBlanks) {
  struct Case {
    std::string_view name;
    std::string_view key;
  };
  const Case cases[] = {
      {"Pay-Roll", "PAY-ROLL"},
      {"pay  ", "PAY"},
      {"  pay", "  PAY"},    // leading blanks are part of a literal
      {"a\tb\t", "A\tB\t"},  // only spaces are trailing blanks
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9"},  // no Unicode folding
      {"[]^_`{", "[]^_`{"},  // neighbours of the letters stay
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.key, name_key(c.name));
  }
}

TEST(SameName, AgreesWithKeysHashAndOrder) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  const Case cases[] = {
      {"SUBA", "suba", true},
      {"SUBA ", "SubA", true},
      {"SUBA", "SUBAB", false},
      {"SUB@", "SUB`", false},  // differ only in the bit that folds letters
      {"SUB-", "SUB\x0d", false},
      {"A2345678ABCD", "a2345678abcd  ", true},  // past one eight-byte word
      {"", "  ", true},
  };
  const NameHash hash;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(c.same, same_name(c.a, c.b));
    EXPECT_EQ(c.same, name_key(c.a) == name_key(c.b));
    if (c.same) {
      EXPECT_EQ(hash(c.a), hash(c.b));
    }
    EXPECT_EQ(name_key(c.a) < name_key(c.b), name_less(c.a, c.b));
    EXPECT_EQ(name_key(c.b) < name_key(c.a), name_less(c.b, c.a));
  }
}

TEST(NameLess, SortsBytesAboveAsciiAfterLetters) {
  EXPECT_TRUE(name_less("zz", "\xc3"));
  EXPECT_TRUE(name_less("ab", "ABC"));
  EXPECT_FALSE(name_less("ABC", "abc "));
}

TEST(NameMap, FindsANameInAnyCaseAsWritten) {
  NameMap<int> map;
  map.emplace("Ws-Pgm", 1);
  const auto found = map.find(std::string_view("WS-PGM  "));
  ASSERT_NE(found, map.end());
  EXPECT_EQ("Ws-Pgm", found->first);  // kept as first written
  EXPECT_FALSE(map.emplace("ws-pgm", 2).second);
  EXPECT_EQ(1u, map.size());
}

}  // namespace
}  // namespace tabulon
