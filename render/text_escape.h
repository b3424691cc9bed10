// render/text_escape.h: names and paths made safe for a line of output.
//
// Owns the one escape every output of tabulon-graph and every warning on
// stderr applies to a name or a path taken from the tree. Leaves the
// quoting of each format (CSV, JSON, dot) to render/render.h, which
// applies it on top of this.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// `bytes` with every byte that could break a line or is not part of valid
// UTF-8 (control bytes, DEL, stray or overlong sequences, surrogates, code
// points past U+10FFFF) written as \xHH with two upper-case hex digits,
// and a backslash as "\\"; valid UTF-8 and printable ASCII stay as they
// are. The C1 controls U+0080..U+009F and the separators U+2028 and U+2029
// are valid UTF-8 but end a line in some readers, so their bytes are
// escaped too. The result is one line, and valid UTF-8, whatever the
// input; distinct inputs give distinct results. Never fails.
std::string escape_text(std::string_view bytes);

// Appends escape_text(bytes) to `out` without a string of its own, for
// the outputs that write many names.
void append_escaped(std::string& out, std::string_view bytes);

}  // namespace tabulon
