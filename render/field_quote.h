// render/field_quote.h: names and paths quoted for a format's fields.
//
// Owns the quoting each format applies on top of escape_text
// (render/text_escape.h): CSV fields (RFC 4180) and the double-quoted
// strings of JSON and dot. Appends to the caller's buffer; never fails.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// Appends `raw`, escaped, as one CSV field: quoted only when it holds a
// comma or a quote (a quote then doubled). escape_text has already turned
// every line end into \xHH, so no field spans lines. A field that starts
// with = + - @ TAB or CR gets an apostrophe in front (inside the quotes),
// so that no spreadsheet takes it for a formula.
void append_csv(std::string& out, std::string_view raw);

// Appends `raw`, escaped, as a JSON or dot string with its quotes: both
// escape a quote and a backslash with a backslash, and after escape_text
// nothing else needs it (no control bytes, only valid UTF-8).
void append_quoted(std::string& out, std::string_view raw);

}  // namespace tabulon
