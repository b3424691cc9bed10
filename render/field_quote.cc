#include "render/field_quote.h"

#include <algorithm>

#include "render/text_escape.h"

namespace tabulon {
namespace {

// True when escape_text and the string escapes of JSON and dot leave
// `raw` as it is: printable ASCII without quote or backslash.
bool is_plain(std::string_view raw) {
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

// Spreadsheets evaluate a cell that starts with one of these as a
// formula (a callee literal "=HYPERLINK(...)" would become a live link);
// TAB and CR are on the usual list too, though escape_text has already
// turned them into \x09 and \x0D.
bool starts_formula(std::string_view raw) {
  return !raw.empty() && std::string_view("=+-@\t\r").find(raw.front()) !=
                             std::string_view::npos;
}

}  // namespace

void append_csv(std::string& out, std::string_view raw) {
  const bool formula = starts_formula(raw);
  if (std::none_of(raw.begin(), raw.end(),
                   [](char c) { return c == ',' || c == '"'; })) {
    if (formula) out += '\'';
    append_escaped(out, raw);
    return;
  }
  out += '"';
  if (formula) out += '\'';
  for (const char c : escape_text(raw)) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_quoted(std::string& out, std::string_view raw) {
  out += '"';
  if (is_plain(raw)) {
    out += raw;
  } else {
    for (const char c : escape_text(raw)) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  out += '"';
}

}  // namespace tabulon
