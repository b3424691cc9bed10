/*
 * Pins the exact bytes that each of the two quoting functions appends, with one table of raw texts
 * and results for each.
 */
#include "render/field_quote.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tabulon {
namespace {

TEST(AppendCsv, QuotesEscapesAndDisarmsFormulas) {
  struct Case {
    std::string_view raw;
    std::string_view field;
  };
  // The HYPERLINK row meets every rule at once: the leading = brings the apostrophe, the comma and
  // quotes bring the enclosing quotes around it, and each inner quote is doubled.
  const Case cases[] = {
      {"PAY", "PAY"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\nend", "line\\x0Aend"},
      {"back\\slash", "back\\\\slash"},
      {"=HYPERLINK(\"http://x\",\"y\")",
       "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"=1+1", "'=1+1"},
      {"+SUM", "'+SUM"},
      {"-X", "'-X"},
      {"@CMD", "'@CMD"},
      {"\tTAB", "'\\x09TAB"},
      {"\rCR", "'\\x0DCR"},
      {"A=B", "A=B"},  // only the first byte counts
      {"'=already", "'=already"},
      {" =X", " =X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    // Starting from an earlier field shows that the buffer is appended to, and that the apostrophe
    // goes before the field, not the buffer.
    std::string out = "x,";
    append_csv(out, c.raw);
    EXPECT_EQ("x," + std::string(c.field), out);
  }
}

TEST(AppendQuoted, EscapesQuotesBackslashesAndWhatEscapeTextEscapes) {
  struct Case {
    std::string_view raw;
    std::string_view quoted;
  };
  // A newline first becomes \x0A, whose backslash is then doubled.
  const Case cases[] = {
      {"PAY", "\"PAY\""},
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\\\\\b\""},  // escape_text doubles it, then each is
      {"a\nb", "\"a\\\\x0Ab\""},
      {"=X", "\"=X\""},  // no formula prefix outside CSV
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string out;
    append_quoted(out, c.raw);
    EXPECT_EQ(c.quoted, out);
  }
}

}  // namespace
}  // namespace tabulon
