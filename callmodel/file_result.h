// callmodel/file_result.h: what one source file contributes to the graph.
//
// A FileResult holds the program units a source defines and every call
// they make, each call already resolved as far as its own unit allows
// (a dynamic CALL gives one record per literal its data name can hold).
// Names are kept as written; matching them case-insensitively across the
// tree is callgraph/'s work. Paths are display paths (copy/token_reader.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "copy/token_reader.h"

namespace tabulon {

enum class CallKind : std::uint8_t {
  call,        // CALL literal
  dynamic,     // CALL identifier, one row per literal it can hold
  unresolved,  // CALL identifier that can hold no literal of its unit
  link,        // EXEC CICS LINK PROGRAM(...)
  xctl,        // EXEC CICS XCTL PROGRAM(...)
  malformed,   // CALL, LINK or XCTL with no target that can be read
};

// The kind's name in every output: "call", "dynamic", ...
std::string_view call_kind_name(CallKind kind);

struct FilePlace {
  std::string file;  // display path
  std::uint32_t line = 0;
};

struct ProgramUnit {
  std::string name;  // as its PROGRAM-ID spells it (or the file's base name)
  FilePlace defined_at;  // the PROGRAM-ID (line 1 for a unit with none)
  std::vector<std::string> entry_names;  // ENTRY 'name', as written
  std::vector<FilePlace> copy_chain;  // when the PROGRAM-ID came from COPY
  std::string parent;  // the unit that holds this one, "" for outermost
};

struct CallRecord {
  std::string caller;  // the innermost unit holding the statement
  // The literal (trailing blanks dropped), or for `unresolved` (and a LINK
  // or XCTL whose data name holds no literal) the data name; "" when
  // `malformed`.
  std::string target;
  CallKind kind = CallKind::call;
  // Empty for a literal target. For a data name, where this target came
  // from: "value FILE:LINE" (its VALUE clause), "move FILE:LINE" (a MOVE
  // of the literal into it), "move NAME value FILE:LINE" (a MOVE of the
  // constant NAME, whose VALUE stands there), or "none".
  std::string resolved_from;
  std::string data_name;  // the identifier named, "" for a literal target
  FilePlace at;           // the verb: CALL, or EXEC of EXEC CICS
  std::uint32_t column = 0;
  std::vector<FilePlace> copy_chain;  // outermost COPY first
};

struct FileResult {
  std::string path;          // display path of the source
  std::vector<ProgramUnit> programs;
  std::vector<CallRecord> calls;  // in the order they stand in the source
  std::vector<Warning> warnings;  // in the order they were found
  std::uint64_t line_count = 0;
  bool read_failed = false;  // could not be opened or read to its end
  bool binary = false;       // skipped: NUL bytes in its first block
};

}  // namespace tabulon
