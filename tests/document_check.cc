/*
 * Checks CSV by a single pass over the bytes, with flags that track the place within a field, and
 * hands JSON to the library; a failed check returns false and fills `error`.
 */
#include "tests/document_check.h"

#include <nlohmann/json.hpp>

namespace tabulon::testing {

bool read_csv(std::string_view text, std::vector<CsvRow>& rows,
              std::string& error) {
  rows.clear();
  CsvRow row(1);
  bool quoted = false;
  bool field_start = true;
  bool after_quote = false;  // a quoted field has just ended
  const auto refuse = [&](std::size_t at, std::string_view why) {
    error = std::string(why) + " at byte " + std::to_string(at);
    return false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        row.back() += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        row.back() += '"';
        ++i;
      } else {
        quoted = false;
        after_quote = true;
      }
      continue;
    }
    if (c == ',' || c == '\n') {
      if (c == '\n') {
        rows.push_back(std::move(row));
        // The moved-from row must be reset to one empty field, since `row.back()` needs an
        // element; a bare LF thus gives a row of one empty field.
        row.assign(1, std::string());
      } else {
        row.emplace_back();
      }
      field_start = true;
      after_quote = false;
      continue;
    }
    if (after_quote) return refuse(i, "text after a closing quote");
    if (c == '"') {
      if (!field_start) return refuse(i, "a quote inside an unquoted field");
      quoted = true;
    } else {
      row.back() += c;
    }
    field_start = false;
  }
  if (quoted) return refuse(text.size(), "a quote left open");
  // With no quote open here, a final LF did end a row, so the leftover `row` holds nothing.
  if (!text.empty() && text.back() != '\n') {
    return refuse(text.size(), "a last row without its line end");
  }
  return true;
}

bool is_json_document(std::string_view text, std::string& error) {
  if (nlohmann::json::accept(text)) return true;
  error = "not one JSON value in valid UTF-8";
  return false;
}

}  // namespace tabulon::testing
