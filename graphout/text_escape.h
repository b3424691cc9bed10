// graphout/text_escape.h: names and paths made safe for a line of output.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// `bytes` with every byte that could break a line or is not part of valid
// UTF-8 (control bytes, DEL, stray or overlong sequences) written as \xHH,
// and a backslash as "\\"; valid UTF-8 and printable ASCII stay as they
// are. The result is one line, and valid UTF-8, whatever the input.
std::string escape_text(std::string_view bytes);

}  // namespace tabulon
