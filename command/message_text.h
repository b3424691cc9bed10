// command/message_text.h: names and paths as tabulon-graph's messages show
// them.
//
// Every path, name or argument that reaches stderr goes through here, so
// that a newline or a byte that is not UTF-8 in a file name never splits
// or breaks a message line.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// "tabulon-graph: " + text + "\n": a message that names no file. `text`
// is taken as it is: whatever it quotes is escaped already.
std::string program_line(std::string_view text);

// `text` escaped to one line of valid UTF-8, between apostrophes, as GNU
// tools quote an argument: 'dir/a b.cbl'.
std::string quoted_for_message(std::string_view text);

// `text` escaped to one line of valid UTF-8, without quotes: for the
// FILE in front of a "FILE: message" line.
std::string escaped_for_message(std::string_view text);

}  // namespace tabulon
