/*
 * Cuts JCL operand text into parameters in one pass that tracks apostrophes and parenthesis depth.
 * split_parameters returns views, so the caller's text must outlive its list; value_list strips
 * the outer enclosure, runs the same split on the inside and returns copies.
 */
#include "jcl/parameters.h"

#include <cctype>

namespace tabulon {
namespace {

bool is_keyword_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '@' || c == '#' || c == '$' || c == '.';
}

// Any other byte before the first = makes the whole piece positional: 'A=B' starts with an
// apostrophe, so it is not split.
JclParameter make_parameter(std::string_view piece) {
  const std::size_t equals = piece.find('=');
  if (equals == std::string_view::npos || equals == 0) return {{}, piece};
  for (std::size_t i = 0; i < equals; ++i) {
    if (!is_keyword_byte(piece[i])) return {{}, piece};
  }
  return {piece.substr(0, equals), piece.substr(equals + 1)};
}

}  // namespace

std::vector<JclParameter> split_parameters(std::string_view operands) {
  std::vector<JclParameter> list;
  if (operands.empty()) return list;
  bool quoted = false;
  long depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const char c = operands[i];
    if (c == '\'') {
      // A doubled apostrophe flips this twice and leaves the state as it was.
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      ++depth;
    } else if (!quoted && c == ')') {
      // Without the floor a stray ) would take the depth to -1, and later commas would no longer
      // split.
      if (depth > 0) --depth;
    } else if (!quoted && depth == 0 && c == ',') {
      list.push_back(make_parameter(operands.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last piece has no comma after it; "A," therefore ends with an empty positional parameter.
  list.push_back(make_parameter(operands.substr(start)));
  return list;
}

const JclParameter* find_parameter(const std::vector<JclParameter>& list,
                                   std::string_view keyword) {
  for (const JclParameter& parameter : list) {
    if (!parameter.keyword.empty() &&
        jcl_name_equal(parameter.keyword, keyword)) {
      return &parameter;
    }
  }
  return nullptr;
}

std::string unquote_value(std::string_view value) {
  if (value.size() < 2 || value.front() != '\'' || value.back() != '\'') {
    return std::string(value);
  }
  std::string text;
  const std::string_view inner = value.substr(1, value.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    text.push_back(inner[i]);
    if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
  }
  return text;
}

std::vector<std::string> value_list(std::string_view value) {
  // Holds the text that the views in the loop below point into.
  std::string inner;
  if (value.size() >= 2 && value.front() == '(' && value.back() == ')') {
    inner = std::string(value.substr(1, value.size() - 2));
  } else {
    inner = unquote_value(value);
  }
  std::vector<std::string> items;
  for (const JclParameter& item : split_parameters(inner)) {
    // Puts back a keyword that the split took off, so (A=1,B) gives "A=1" and "B".
    std::string text(item.keyword);
    if (!item.keyword.empty()) text.push_back('=');
    text.append(unquote_value(item.value));
    items.push_back(std::move(text));
  }
  return items;
}

bool jcl_name_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // toupper is undefined for negative values, hence the casts to unsigned char.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string jcl_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return upper;
}

}  // namespace tabulon
