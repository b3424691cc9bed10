// render/quickfix_path.h: a path as the quickfix lines name it.
//
// An editor opens the file a quickfix line names by the bytes it reads
// up to the first ":LINE:" it recognises, so a path is written as its
// bytes, unescaped (a path with a backslash, a TAB or bytes that are not
// UTF-8 must still open), and what an editor would read wrongly is
// either mended where the text allows or told. Owns that rule; leaves
// showing the warnings to the command.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// Appends `path` as a quickfix line names it: its bytes as they are,
// except a line end (LF, CR), which would split the line and is written
// as \x0A or \x0D; and a path that holds a colon and starts with neither
// "/" nor "." gets "./" in front, so that no reader takes its start for
// the name of a program that prefixes its messages ("prog:file:1: ...").
void append_quickfix_path(std::string& out, std::string_view path);

// Why an editor reading a quickfix line would not open `path` at the line
// given, even as append_quickfix_path writes it: a line end in it, or a
// ":DIGITS:" inside it, which a reader takes for the end of the file name
// and a line number. "" when there is nothing to tell.
[[nodiscard]] std::string quickfix_path_problem(std::string_view path);

}  // namespace tabulon
