// statements/scanner_state.h: the statement scanner's state, shared by
// the files that hold its rules.
//
// Private to statements/: the public operations are those of
// statements/statement_scanner.h. The scanner is a state machine over the
// token stream; `Step` says which statement rule reads the next token.
// The rules (statements/statement_rules.cc) read tokens, the program-unit
// operations (statements/program_units.cc) open and end units, the site
// operations (statements/call_sites.cc) record calls and warnings, and
// statements/call_values.cc gives a unit's calls through a data name
// their literals when the unit ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "copy/token_reader.h"
#include "lexer/token.h"
#include "model/cobol_name.h"
#include "model/file_result.h"
#include "statements/data_name_facts.h"
#include "statements/statement_scanner.h"
#include "statements/word_class.h"

namespace tabulon {

struct UnitFrame {
  bool named = false;
  std::size_t program = 0;  // index in FileResult::programs once named
  std::string name;
  bool in_procedure = false;
  std::vector<EntryName> entries;  // not yet in its ProgramUnit
  NameSet entry_seen;
  std::vector<std::size_t> calls;    // every site of the unit
  std::vector<std::size_t> pending;  // the sites through a data name
  std::vector<SourcePosition> pending_verbs;  // their verbs, beside them
  // The function prototypes its REPOSITORY paragraph declares: their
  // names invoke them without the word FUNCTION, here and in the units
  // nested in it (State::visible_prototypes counts them).
  NameSet prototypes;
  // Units opened while this one was the innermost, and the nested units
  // of those that ended without END PROGRAM: nested in this one if its
  // END PROGRAM comes.
  std::vector<std::size_t> children;
};

enum class Step : std::uint8_t {
  free,              // between the statements the scanner reads
  after_data,        // DATA: DIVISION?
  after_procedure,   // PROCEDURE: DIVISION?
  after_end,         // END: PROGRAM?
  program_id,        // PROGRAM-ID: its name, after an optional period
  program_id_tail,   // the name read: IS COMMON... AS literal, period
  program_id_as,     // AS: the literal
  end_program,       // END PROGRAM: its name
  entry,             // ENTRY: the literal
  call,              // CALL: call conventions, then the target
  call_word,         // CALL word: a literal makes the word a convention
  exec,              // EXEC: CICS?
  exec_cics,         // EXEC CICS: the command
  exec_program,      // EXEC CICS LINK or XCTL: options up to END-EXEC
  exec_skip,         // any other EXEC block, up to END-EXEC
  move_sender,       // MOVE: the sending item
  move_sender_tail,  // up to TO
  move_receivers,    // after TO
  data_name,         // a level number: the data name
  data_clauses,      // the entry's clauses up to its period
  data_value,        // VALUE [IS]: the literal
  data_value_tail,   // the literal read: `&` and another join it
  data_skip,         // a 66 or 88 entry: up to its period
};

enum class Sender : std::uint8_t { literal, name, other };

enum class ExecTarget : std::uint8_t { none, literal, name };

struct StatementScannerState {
  FileResult* result = nullptr;
  const std::vector<std::string>* files = nullptr;
  const std::vector<std::vector<CopySite>>* chains = nullptr;

  std::vector<UnitFrame> units;  // the innermost last; never empty
  // The last outermost unit that ended, an index in FileResult::programs.
  std::size_t last_outer = 0;
  // The stack places of the named open units, by name, innermost last,
  // so that END PROGRAM finds its unit however many are open.
  NameMap<std::vector<std::size_t>> open_units;
  ValueSetInterner value_sets;  // the result's, kept once each

  Step step = Step::free;
  bool entry_start = true;  // the token follows a period
  // After an IDENTIFICATION, ENVIRONMENT or DATA DIVISION header, up to
  // the PROCEDURE DIVISION or an END PROGRAM: no CALL, LINK or XCTL
  // there. Text with no division header is read as procedure code.
  bool outside_procedure = false;
  // The division header read last is DATA (data_header: the division
  // word just read, if DIVISION follows, is DATA): a FUNCTION outside
  // procedure code is a REPOSITORY declaration only in the others.
  bool data_header = false;
  bool data_division = false;
  Keyword keyword = Keyword::none;
  std::uint8_t word_class = 0;       // the token's, as scanner_word_class
  Keyword previous = Keyword::none;  // the keyword of the token before
  // The facts of units[i] in (*stores)[i]: the workspace's, kept from
  // source to source.
  std::vector<FactStore>* stores = nullptr;
  // The tokens of units[i] in (*tokens)[i], likewise.
  std::vector<UnitTokens>* tokens = nullptr;
  // (*tokens)[units.size() - 1], which every token goes to: kept here so
  // that adding one waits on one load, not on the stack's size and the
  // workspace's vector. Set wherever the stack grows or shrinks
  // (program_units.cc).
  UnitTokens* innermost_tokens = nullptr;
  FlowWorkspace* flow = nullptr;  // the workspace's, for resolve_calls

  // The statement being read.
  SourcePosition verb;
  TokenText held;  // a word or literal the statement keeps
  bool period_seen = false;
  int depth = 0;  // parentheses open
  bool qualifier_next = false;
  bool joining = false;  // a literal, then `&`: the next literal joins it
  TokenText value;       // a VALUE literal, joined with those after `&`
  Sender sender = Sender::other;
  CallKind exec_kind = CallKind::link;
  ExecTarget exec_target = ExecTarget::none;
  bool program_option = false;  // PROGRAM read, its parenthesis not yet
  bool program_open = false;    // inside PROGRAM(, nothing read yet
  bool data_named = false;
  bool function_id = false;  // the PROGRAM-ID read is a FUNCTION-ID
  // FUNCTION read in procedure code, at `function_at`: the next token,
  // if it is a word that can be a name, names the function it invokes.
  // Apart from `step`, so that a FUNCTION inside a MOVE or a CALL's
  // USING leaves that statement as it reads it.
  bool function_next = false;
  SourcePosition function_at;
  // A REPOSITORY paragraph's FUNCTION read: the names of that
  // declaration so far, prototypes unless INTRINSIC ends it.
  bool declaring = false;
  std::vector<std::string> declared;
  // The prototypes of the open units, each with the number of units
  // that declare it, so that a look-up costs one probe however deep the
  // units nest.
  NameMap<std::uint32_t> visible_prototypes;
  bool prototypes = false;  // visible_prototypes is not empty
  // A prototype's name read in procedure code, at `prototype_at`: a
  // parenthesis next makes it an invocation.
  bool prototype_next = false;
  SourcePosition prototype_at;
  TokenText prototype_name;
  // Any of function_next, declaring, prototypes, prototype_next: the
  // scanner then hands every token to take_function.
  bool function_watch = false;
};

using State = StatementScannerState;

inline UnitFrame& unit(State& s) { return s.units.back(); }

inline FactStore& store(State& s) { return (*s.stores)[s.units.size() - 1]; }

inline UnitTokens& unit_tokens(State& s) { return *s.innermost_tokens; }

// What a cleared token record keeps of its storage for the next unit.
inline constexpr std::size_t UNIT_TOKENS_KEPT_BYTES = std::size_t{1} << 22;
static_assert(UNIT_TOKENS_KEPT_BYTES >= UNIT_RESERVED_BYTES,
              "a record is not given back as soon as it is made");

// call_sites.cc: where tokens stand, as the outputs show it, and what the
// scan records there.

// The display path of file `file` of the reader's table ("" if none).
const std::string& file_name(const State& s, std::uint32_t file);
// The COPY chain `chain` as places, outermost COPY first.
std::vector<FilePlace> copy_chain(const State& s, std::uint32_t chain);
void warn(State& s, const SourcePosition& at, std::string message);
// Warns that a name the reader cut at TOKEN_TEXT_LIMIT bytes is cut.
void warn_if_cut(State& s, const Token& token);
// Records a call of the innermost unit at the statement's verb; one
// through a data name waits for the unit's end to be resolved.
void add_call(State& s, CallKind kind, std::string_view target,
              std::string_view data_name);
// A copy site of the innermost unit at a copy_statement token, naming the
// copybook as written and the file read (none when not found). Leaves the
// statement being read as it was.
void add_copy_site(State& s, const Token& token);
// A call of a literal target; a blank one is malformed.
void add_literal_call(State& s, CallKind kind, std::string_view literal);
// Reads a FUNCTION keyword, or any token while `function_watch` is set:
// `FUNCTION name` in procedure code is a function site of the innermost
// unit at the word FUNCTION, whatever function it names (the graph keeps
// those of the tree's FUNCTION-IDs); `FUNCTION name` in a REPOSITORY
// paragraph declares a prototype (unless INTRINSIC follows), and then
// `name(` in procedure code of the unit, or of one nested in it, is a
// site at the name. Leaves the statement being read as it was.
void take_function(State& s, const Token& token);
// Whether an open unit declares the prototype `name`.
bool declares_prototype(const State& s, std::string_view name);

// program_units.cc: program units opened and ended.

// Opens a unit frame on the stack, with an empty fact store.
void push_unit(State& s);
// Ends the innermost unit. `by_end_program`: its own END PROGRAM ends it,
// which makes the units opened inside it its nested units.
void close_unit(State& s, bool by_end_program);
// PROGRAM-ID `name` at the statement's verb.
void open_unit(State& s, std::string_view name);
// An ENTRY name of the innermost unit, its literal at `at`.
void add_entry(State& s, std::string_view literal, const SourcePosition& at);
// END PROGRAM `name` ("" when none is written).
void end_program(State& s, std::string_view name);

// call_values.cc: the literals of calls through a data name.

// Gives each site of `frame` through a data name the set of its literals
// (resolved), shared by every site of the unit through that name, or
// marks it unknown with its reason.
void resolve_calls(State& s, UnitFrame& frame);

// statement_rules.cc: the rule of each step.

// Ends the statement in progress where the text gives it no proper end:
// at a period or a PROGRAM-ID, and at the end of the source.
void break_statement(State& s);
void start_statement(State& s, Step step, const Token& token);
// A data entry that starts with `level_number`: its data name comes
// next, or it is skipped to its period.
void start_data_entry(State& s, std::string_view level_number);
// Handles the token in the current step. False: the step is over and the
// token is to be read again from Step::free.
bool take_in_step(State& s, const Token& token);

inline bool is_level_number(std::string_view text) {
  if (text.empty() || text.size() > 2) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace tabulon
