// copy/copy_statement.h: reading the COPY statement and EXEC SQL INCLUDE
// from the raw tokens of a file, with REPLACING's operand pairs.
//
// Reads the statement's tokens from the level it stands in and hands the
// copybook it names to push_copybook (copy/reader_levels.h); leaves the
// search to the copybook cache and applying REPLACING to
// copy/replacing.h. The rules are in copy/token_reader.h. Used by copy/
// only.
#pragma once

#include "copy/reader_levels.h"

namespace tabulon::copy_reading {

// The COPY statement whose COPY is `copy`, up to and with its period.
// True when it put a copybook on the stack; otherwise the statement is
// gone, with a warning where it was not whole.
bool read_copy_statement(TokenReader& reader, Level& level, const Token& copy);

enum class Include { none, skipped, pushed };

// EXEC SQL INCLUDE name END-EXEC, whose EXEC is `exec`: a COPY of name.
// `none` when no INCLUDE follows the EXEC, which then goes on as a token
// (its text kept by the reader).
Include read_sql_include(TokenReader& reader, Level& level, Token& exec);

}  // namespace tabulon::copy_reading
