/*
 * Assembles message text: program_line adds the prefix and the line end, while both escaping
 * functions delegate to escape_text and differ only in the apostrophes.
 */
#include "command/message_text.h"

#include "render/text_escape.h"

namespace tabulon {

std::string program_line(std::string_view text) {
  std::string line = "tabulon-graph: ";
  line += text;
  line += '\n';
  return line;
}

std::string escaped_for_message(std::string_view text) {
  return escape_text(text);
}

std::string quoted_for_message(std::string_view text) {
  return "'" + escape_text(text) + "'";
}

}  // namespace tabulon
