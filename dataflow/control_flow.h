// dataflow/control_flow.h: the PROCEDURE DIVISION of a unit as a graph of
// statements, with what each one writes.
//
// Each statement is a node; an edge says that control can pass from one
// to the other on some run. Sentences and statements follow each other;
// IF and EVALUATE branch; paragraphs and sections fall through; PERFORM
// (out of line, THRU, with TIMES/UNTIL/VARYING, inline) goes to its range
// and returns from the range's end; GO TO and GO TO DEPENDING ON jump;
// NEXT SENTENCE, EXIT PARAGRAPH/SECTION/PERFORM leave; GOBACK, STOP RUN,
// EXEC CICS RETURN, XCTL and ABEND end the run (EXIT PROGRAM may); a
// phrase such as AT END or ON EXCEPTION may run or not; a label named in
// EXEC CICS HANDLE CONDITION, AID or ABEND is a possible jump from every
// EXEC CICS command; a DECLARATIVES section may run at any I/O statement.
// The graph over-approximates: every path a run can take is a path of the
// graph. A construct it cannot follow (ALTER, a GO TO without a target, a
// PERFORM or GO TO of a name that is no paragraph or section) leaves the
// graph `followed` false with the reason, for the caller to fall back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataflow/flow_words.h"
#include "dataflow/storage_layout.h"
#include "dataflow/unit_tokens.h"
#include "lexer/token.h"

namespace tabulon {

// A data name as a statement writes it, resolved against the layout.
struct DataRef {
  std::string_view name;
  std::uint32_t item = NO_ITEM;  // NO_ITEM: not found, or ambiguous
  bool ambiguous = false;
  bool subscripted = false;
  // The 1-based subscripts when all are integer literals, else empty.
  std::vector<std::uint64_t> subscripts;
  bool reference_modified = false;
  SourcePosition at;
};

enum class WriteKind : std::uint8_t {
  literal,     // `text` (a literal, or a figurative constant's bytes)
  copy,        // the value `source` holds before the statement
  condition,   // SET cond-name TO TRUE: `text` is the 88's first VALUE
  initialize,  // INITIALIZE: spaces
  unknown,     // a value the analysis cannot know; `text` says why
  shared,      // a CALL: every EXTERNAL and GLOBAL item may change
  alias,       // a write through a 66 RENAMES name over area `target.item`
};

struct Write {
  WriteKind kind = WriteKind::unknown;
  DataRef target;
  DataRef source;         // for copy
  std::string text;       // literal, 88 value, or reason
  std::string_view via;   // the 88 name, for condition
  // The statement may leave the item as it was (READ INTO at end of file,
  // a CALL's BY REFERENCE argument): the value joins those before.
  bool weak = false;
  SourcePosition at;      // the statement
};

struct FlowSite {
  SourcePosition verb;  // CALL, or EXEC of EXEC CICS
  DataRef target;
  std::uint32_t node = 0;
};

// Node 0 is where a run enters (the PROCEDURE DIVISION and each ENTRY);
// node 1 is where it leaves, and leads to node 0 again: WORKING-STORAGE
// keeps its values from one run of the unit to the next.
struct ProcedureFlow {
  std::uint32_t node_count = 2;
  // Successors of node n: edges[first_edge[n] .. first_edge[n + 1]).
  std::vector<std::uint32_t> first_edge;
  std::vector<std::uint32_t> edges;
  // Writes of node n: writes[first_write[n] .. first_write[n + 1]), in
  // the order the statement makes them.
  std::vector<std::uint32_t> first_write;
  std::vector<Write> writes;
  std::vector<FlowSite> sites;
  bool initial = false;  // IS INITIAL: nothing kept from run to run
  bool followed = true;
  std::string why_not;
  SourcePosition why_at;
};

// Builds the graph of `unit`'s PROCEDURE DIVISION (its tokens from
// `begin`, after the header's period, to the end), with data names
// resolved against `layout`. A name that no entry describes (a fragment
// of a program, a copybook not found) and that is no index or condition
// name gets an item of its own in `layout`, of unknown size and value.
// With `relevant`, only writes that may reach those names are kept (the
// layout then holds only their records): a name outside both is no item.
// Time and memory linear in the tokens. The tokens' FlowWords
// (dataflow/flow_words.h) are worked out into `words`, whose storage a
// caller that reads unit after unit keeps for the next.
ProcedureFlow read_procedure_flow(const UnitTokens& unit, std::size_t begin,
                                  StorageLayout& layout,
                                  const NameSet* relevant,
                                  std::vector<FlowWord>& words);

// read_procedure_flow reading the operands of every statement, also of
// those that it passes over because they can write nothing kept: the
// plain reference that the passing is tested against. The same graph,
// writes, sites and layout, in more time.
ProcedureFlow read_procedure_flow_plain(const UnitTokens& unit,
                                        std::size_t begin,
                                        StorageLayout& layout,
                                        const NameSet* relevant,
                                        std::vector<FlowWord>& words);

// Where the PROCEDURE DIVISION's statements begin among `unit`'s tokens
// (after the header's period), or the token count when there is none;
// `header` gets the index of the PROCEDURE word. With `entry_starts`, it
// gets index_entry_starts of the tokens before the header
// (dataflow/storage_layout.h). Both were noted as the tokens were added
// (UnitTokens::header, UnitTokens::entry_starts): a look-up.
std::size_t procedure_start(const UnitTokens& unit, std::size_t& header,
                            std::vector<std::uint32_t>* entry_starts = nullptr);

namespace testing {
// procedure_start worked out by a pass over every token before the
// header: the reference that what add_unit_token notes is tested against.
std::size_t procedure_start_by_pass(
    const UnitTokens& unit, std::size_t& header,
    std::vector<std::uint32_t>* entry_starts = nullptr);
}  // namespace testing

}  // namespace tabulon
