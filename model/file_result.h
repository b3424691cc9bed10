// model/file_result.h: what one source file contributes to the graph.
//
// A FileResult holds the program units a source defines and every site
// that names another node (a CALL, LINK, XCTL, FUNCTION, TRANSID, COPY
// statement; a job step; a transaction's definition), each site resolved
// as far as its own unit allows. A site through a data name points at one
// ValueSet of the file: sites that can reach the same values share one
// set, so that N values reaching M sites cost N + M records, and the rows
// of a document (one per value) are made only while it is written.
// Names are kept as written; matching them across the tree is
// callgraph/'s work (model/cobol_name.h says how names compare). Paths
// are display paths. Texts shown to a user (resolved_from, reasons) are
// structures here and become text only in render/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/kinds.h"
#include "source/warning.h"

namespace tabulon {

struct FilePlace {
  std::string file;  // display path
  std::uint32_t line = 0;
  auto operator<=>(const FilePlace&) const = default;
};

// An ENTRY name of a unit (or the literal of `PROGRAM-ID. name AS
// 'literal'`), as written, at its statement.
struct EntryName {
  std::string name;
  FilePlace at;
};

struct ProgramUnit {
  std::string name;  // as its PROGRAM-ID spells it (or the file's base name)
  FilePlace defined_at;  // the PROGRAM-ID (line 1 for a unit with none)
  std::vector<EntryName> entries;     // in source order, each name once
  std::vector<FilePlace> copy_chain;  // when the PROGRAM-ID came from COPY
  std::string parent;  // the unit that holds this one, "" for outermost
  bool function = false;  // opened by FUNCTION-ID, not PROGRAM-ID
};

// How one step brought a value to a data name.
enum class StepHow : std::uint8_t {
  value,          // the data name's own VALUE clause
  move,           // MOVE literal TO the data name
  move_constant,  // MOVE of a data name with a VALUE (`name`) to it
  set_88,         // SET cond-name TO TRUE: the 88's first VALUE
  initialize,     // INITIALIZE: spaces
  group_move,     // a group holding it moved in
  table_entry,    // a VALUE in the table a subscripted reference reads
  move_name,      // MOVE of another data name (`name`) whose values reach
  // A JCL symbol (`name` is &NAME) took its value from:
  set_symbol,     // a SET statement
  proc_default,   // the PROC statement's default
  exec_override,  // the EXEC statement that called the PROC
};

inline constexpr std::array<std::string_view, 11> STEP_HOW_NAMES{
    "value",      "move",       "move-constant", "set-88",
    "initialize", "group-move", "table-entry",   "move-name",
    "set",        "proc-default", "exec-override"};

constexpr std::string_view step_how_name(StepHow how) {
  return STEP_HOW_NAMES[static_cast<std::size_t>(how)];
}

// One step of the way a value took, the statement (or clause) at `at`.
struct ResolvedStep {
  StepHow how = StepHow::value;
  std::string name;  // the data name the step reads, "" when none
  FilePlace at;
  auto operator<=>(const ResolvedStep&) const = default;
};

// A value a data name can hold at a site: its text (trailing blanks
// dropped) and the steps that brought it, the site's own data name's
// step first.
struct ResolvedValue {
  std::string value;
  std::vector<ResolvedStep> from;
  auto operator<=>(const ResolvedValue&) const = default;
};

// The values that reach one or more sites, in the order they stand in the
// source, each value once (compared as names are).
struct ValueSet {
  std::vector<ResolvedValue> values;
  auto operator<=>(const ValueSet&) const = default;
};

// Why a site's target is (partly) not known: what the analysis could not
// follow, and the statement that made it so (`at.line` 0: no one
// statement, such as a data name that nothing gives a value).
struct KnownReason {
  std::string text;
  FilePlace at;
};

struct CallSite {
  std::string caller;  // the innermost unit holding the statement
  CallKind kind = CallKind::call;
  TargetKnown known = TargetKnown::literal;
  // As the statement writes it: the literal (trailing blanks dropped) or
  // the data name; "" for a malformed site.
  std::string target;
  std::string data_name;  // the identifier named, "" for a literal target
  FilePlace at;           // the verb: CALL, or EXEC of EXEC CICS
  std::uint32_t column = 0;
  std::vector<FilePlace> copy_chain;  // outermost COPY first
  // For `resolved` and `open`: an index into FileResult::value_sets.
  std::uint32_t values = 0;
  KnownReason reason;  // for `open` and `unknown`
  // For a copy site: the display path of the copybook read, which defines
  // the copybook node; "" when it was not found.
  std::string found_file;
};

// Most warnings of one source that a run keeps and shows: a hostile file
// can give one on every line.
inline constexpr std::size_t FILE_WARNING_LIMIT = 100;

// The warnings of a source past the FILE_WARNING_LIMIT it keeps: counted,
// not kept, but for the names of the copybooks they say are not found
// (once per name, compared as COBOL names are), which the run still
// counts as missing.
struct DroppedWarnings {
  std::uint64_t count = 0;
  std::vector<std::string> missing_copybooks;
  std::unordered_map<std::string, bool> missing_keys;  // name_key -> seen
};

struct FileResult {
  std::string path;  // display path of the source
  std::vector<ProgramUnit> programs;
  std::vector<CallSite> sites;  // in the order they stand in the source
  // value_sets[0] is the empty set, which sites with no values name.
  std::vector<ValueSet> value_sets{ValueSet{}};
  std::vector<Warning> warnings;  // in the order they were found
  DroppedWarnings dropped_warnings;  // those keep_shown_warnings dropped
  std::uint64_t line_count = 0;
  bool read_failed = false;  // could not be opened or read to its end
  bool binary = false;       // skipped: NUL bytes in its first block
};

// Puts the warnings of `result` in the order a run shows them: the
// source's own first and then the others (its copybooks) in byte order of
// their paths, and within a file in line order (those of one line, and
// those with no line, which come first, in the order found); keeps the
// first `limit` and counts the rest into `result.dropped_warnings`,
// giving their storage back. Called again as more warnings arrive, it
// keeps the same ones that one call at the end would, so that a source
// with millions of warnings holds a few hundred at a time.
void keep_shown_warnings(FileResult& result, std::size_t limit);

// Keeps each value set of one FileResult once: a set equal to one added
// before gets that one's index. Holds indices only, so it costs a few
// bytes a set beside the sets themselves.
struct ValueSetInterner {
  std::unordered_multimap<std::size_t, std::uint32_t> by_hash;
};

// The index in `result.value_sets` of a set equal to `set`, added when
// there is none. An empty set is index 0.
[[nodiscard]] std::uint32_t intern_value_set(ValueSetInterner& interner,
                                             FileResult& result,
                                             ValueSet&& set);

}  // namespace tabulon
