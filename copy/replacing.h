// copy/replacing.h: applying a COPY statement's REPLACING to the tokens
// of its copybook.
//
// Matches each token of a level against the level's replacements, reading
// ahead where a pattern is longer than one token, and puts the BY operand
// in its place. The rules are in copy/token_reader.h. Used by copy/ only.
#pragma once

#include "copy/reader_levels.h"

namespace tabulon::copy_reading {

// Builds the index of `set`'s pairs.
void index_replacing(ReplacingSet& set);

enum class Replaced { none, in_place, queued };

// Applies the first of `level`'s replacements that matches at `token`:
// `in_place` when it changed the token's text (a replacement inside the
// word), `queued` when the BY operand's tokens wait in `level.output`
// (there may be none) and `token` is to be dropped. What a replacement
// puts in is not looked at again.
Replaced replace_at(TokenReaderState& state, Level& level, Token& token);

}  // namespace tabulon::copy_reading
