// source/warning.h: a problem found while reading, as every stage of
// tabulon-graph reports it.
//
// The reader's stages (source/, lexer/, copy/) and the statement scanner
// add these; the command shows them on stderr, one line each, as
// "FILE:LINE: MESSAGE". No stage prints.
#pragma once

#include <cstdint>
#include <string>

namespace tabulon {

// One problem found while reading, for a line on stderr. `file` is the
// display path of the file it stands in ("" when it concerns no file).
struct Warning {
  std::string file;
  std::uint32_t line = 0;  // 0: the warning names no line
  std::string message;     // without "FILE:LINE: " in front
  // The copybook name, for "copybook NAME not found", which the run shows
  // once per name; empty for every other warning.
  std::string missing_copybook;
};

}  // namespace tabulon
