/*
 * Splits COBOL text into tokens in one pass over its bytes. The index i only moves forward, and
 * each branch of the loop consumes at least one byte and either skips it or hands a finished token
 * to the add lambda. The lambda stamps the line and the column, counted from line_start, and
 * appends the token to the unit that is returned.
 */
#include "dataflow/flow_test_text.h"

#include <string>

namespace tabulon::testing {
namespace {

bool is_separator(char c) {
  return c == ' ' || c == ',' || c == ';' || c == '\n' || c == '\t';
}

}  // namespace

UnitTokens unit_tokens_of(std::string_view text) {
  UnitTokens unit;
  std::uint32_t line = 1;
  std::size_t line_start = 0;
  std::size_t i = 0;
  const auto add = [&](TokenKind kind, const std::string& value,
                       std::size_t at) {
    Token token;
    token.kind = kind;
    token.text = value;
    token.position.line = line;
    token.position.column = static_cast<std::uint32_t>(at - line_start + 1);
    add_unit_token(unit, token, 0);
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      // The byte after the newline gets column 1, since a column is its offset from line_start
      // plus one.
      line_start = ++i;
      continue;
    }
    if (is_separator(c)) {
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      const std::size_t at = i;
      std::string value;
      ++i;
      while (i < text.size()) {
        if (text[i] == c) {
          // A doubled quote stands for one and does not close the literal: 'IT''S' gives IT'S.
          if (i + 1 < text.size() && text[i + 1] == c) {
            value += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      add(TokenKind::literal, value, at);
      continue;
    }
    if (c == '(' || c == ')') {
      add(c == '(' ? TokenKind::open_parenthesis : TokenKind::close_parenthesis,
          std::string(1, c), i);
      ++i;
      continue;
    }
    // A period inside a word or number stays in it: 3.5 is one word, while "X." is the word X and
    // a period.
    if (c == '.' && (i + 1 == text.size() || is_separator(text[i + 1]))) {
      add(TokenKind::period, ".", i);
      ++i;
      continue;
    }
    const std::size_t at = i;
    // The stops match the branches above, which have already taken such a byte at i, so the word
    // holds at least one byte and the outer loop moves on.
    while (i < text.size() && !is_separator(text[i]) && text[i] != '(' &&
           text[i] != ')' && text[i] != '\'' && text[i] != '"' &&
           !(text[i] == '.' &&
             (i + 1 == text.size() || is_separator(text[i + 1])))) {
      ++i;
    }
    add(TokenKind::word, std::string(text.substr(at, i - at)), at);
  }
  return unit;
}

}  // namespace tabulon::testing
