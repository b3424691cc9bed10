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

// REPLACING's operand pairs (or a REPLACE statement's), up to the period
// that ends the statement (taken), into `replacements`, not yet indexed.
// After a pair that cannot be read (a warning at `line`), the pairs before
// it count and the rest of the statement is dropped.
void read_replacing(TokenReader& reader, Level& level, std::uint32_t line,
                    ReplacingSet& replacements);

enum class CopyRead {
  none,     // not a statement that names a copybook: nothing was taken
  skipped,  // the statement is gone, its copybook not read
  pushed,   // the statement is gone, its copybook on top of the stack
};

// The COPY statement whose COPY is `copy`, up to and with its period,
// with the name it copies in `name`. `none` (with a warning) when it
// names no copybook.
CopyRead read_copy_statement(TokenReader& reader, Level& level,
                             const Token& copy, std::string& name);

// EXEC SQL INCLUDE name END-EXEC, whose EXEC is `exec`: a COPY of name,
// into `name`. `none` when no INCLUDE follows the EXEC, which then goes
// on as a token (its text kept by the reader).
CopyRead read_sql_include(TokenReader& reader, Level& level, Token& exec,
                          std::string& name);

}  // namespace tabulon::copy_reading
