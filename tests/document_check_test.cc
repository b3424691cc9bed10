/*
 * Table-driven checks of the two validators that vet the tool's output formats in tests: each case
 * pairs a text with the expected verdict, and the loop traces the text so that a failure names its
 * case. The CSV table also pins the parsed rows.
 */
#include "tests/document_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tabulon::testing {
namespace {

TEST(IsJsonDocument, AcceptsJsonAndRefusesWhatIsNot) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // Strings are checked down to their bytes: raw UTF-8 passes, while a bare line feed, the escape
  // \x41 and malformed UTF-8 are refused. Only white space may surround the single top-level
  // value, so "{} {}" fails.
  const Case cases[] = {
      {R"({"a": [1, -2.5e3, true, false, null, "x\"\\\u00e9"]})", true},
      {"{}", true},
      {"[]", true},
      {"\"caf\xC3\xA9\"", true},
      {" {}\n", true},
      {"{\"a\": 1,}", false},
      {"[1 2]", false},
      {"\"a\nb\"", false},
      {"\"\\x41\"", false},
      {"\"\xFF\"", false},
      {"\"\xED\xA0\x80\"", false},  // a surrogate
      {"\"\xC0\xAF\"", false},      // overlong
      {"{\"a\" 1}", false},
      {"01", false},
      {"{} {}", false},
      {"\"open", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(c.valid, is_json_document(c.text, error)) << error;
  }
}

TEST(ReadCsv, ReadsRfc4180AndRefusesWhatIsNot) {
  struct Case {
    std::string_view text;
    bool valid;
    std::vector<CsvRow> rows;
  };
  // Empty text has no rows, but an empty line is a row with one empty field: "a,,\n\n" gives {"a",
  // "", ""} and then {""}. The last row needs its line end too.
  const Case cases[] = {
      {"", true, {}},
      {"a,b\n", true, {{"a", "b"}}},
      {"a,,\n\n", true, {{"a", "", ""}, {""}}},
      {"\"a,b\",\"say \"\"hi\"\"\"\n", true, {{"a,b", "say \"hi\""}}},
      {"\"line\nend\",x\n", true, {{"line\nend", "x"}}},
      {"a,b", false, {}},       // no line end
      {"\"open\n", false, {}},  // quote left open
      {"a\"b\n", false, {}},    // quote inside a field
      {"\"a\"b\n", false, {}},  // text after the closing quote
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<CsvRow> rows;
    std::string error;
    EXPECT_EQ(c.valid, read_csv(c.text, rows, error)) << error;
    // After a refusal the contents of rows are left unchecked.
    if (c.valid) {
      EXPECT_EQ(c.rows, rows);
    }
  }
}

}  // namespace
}  // namespace tabulon::testing
