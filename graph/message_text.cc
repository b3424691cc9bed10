/*
 * Turns any text into printable ASCII for messages; quoting puts apostrophes around the escaped
 * form.
 */
#include "graph/message_text.h"

#include <cstdio>

namespace tabulon {

std::string escaped_for_message(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '\\') {
      // Room for the backslash, x, two hex digits and the NUL.
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      escaped += c == '\\' ? "\\\\" : code;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string quoted_for_message(std::string_view text) {
  return "'" + escaped_for_message(text) + "'";
}

}  // namespace tabulon
