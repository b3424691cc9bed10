// lexer/literal.h: alphanumeric and other literals.
//
// A literal runs from its quote to the next lone quote of the same kind,
// a doubled one standing for one; in fixed format one that reaches the
// end of its line goes on after the first quote of a continuation line.
// X"..", N'..' and the other prefixed forms are other_literal tokens.
// Internal to lexer/.
#pragma once

#include <string_view>

#include "lexer/lexer.h"

namespace tabulon {

// Whether a word `text` right before a quote makes it a prefixed literal
// (X, Z, N, G, B, U, NX, BX, UX, NC).
bool other_literal_prefix(std::string_view text);

// The rest of a literal whose opening quote `quote` is behind `lexer.p`,
// into `token` (whose kind and position are set); warns of one that is
// never closed. Always true.
bool lex_literal(Lexer& lexer, Token& token, char quote);

}  // namespace tabulon
