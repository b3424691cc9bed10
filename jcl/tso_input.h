// jcl/tso_input.h: the programs a TSO batch step (IKJEFT01, IKJEFT1A,
// IKJEFT1B) runs, read from its SYSTSIN in-stream data.
//
// TSO reads a command from each record (columns 1 to 72); a record whose
// last non-blank character is `-` or `+` goes on in the next one. Of the
// commands, only DSN's `RUN PROGRAM(NAME)` (PROGRAM abbreviated to no
// fewer than PROG, any case, blanks before the parenthesis allowed) runs a
// program that the graph shows. A command keeps at most TSO_COMMAND_KEEP
// bytes, so memory stays the same whatever the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jcl/jcl_document.h"

namespace tabulon {

inline constexpr std::size_t TSO_COMMAND_KEEP = 1024;

struct TsoReader {
  std::vector<TsoRun> runs;
  std::string command;     // the command read so far, continuations joined
  bool open = false;       // the last record ended in a continuation mark
  std::vector<std::uint32_t> line_starts;  // offset of each record's text
  std::vector<std::uint32_t> line_numbers;
};

// Reads one SYSTSIN record numbered `line` of the file.
void read_tso_record(TsoReader& reader, std::string_view text,
                     std::uint32_t line);

// Ends the last command.
void finish_tso(TsoReader& reader);

}  // namespace tabulon
