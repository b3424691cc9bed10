// render/render.h: the documents tabulon-graph writes.
//
// Each format is one document, built from a CallGraph and the filters the
// user asked for, either whole in a string or handed on in chunks of about
// a mebibyte as it is built. Nothing here touches a file or prints; the
// driver writes the document where the user asked. The formats are the
// rows of render/output_format.h, each written by a file of its own
// (render/format_*.cc).
//
// Every name and path in every format goes through escape_text
// (render/text_escape.h) first, so a newline or a byte that is not
// UTF-8 shows as \xHH and a backslash as "\\"; then the format's own
// quoting applies (CSV quotes, JSON and dot string escapes). Lines end in
// LF. Names are the graph's display spellings: a call of an ENTRY name is
// a call of the program that holds the ENTRY, a target that is not known
// is shown by its data name, and a malformed call has no callee name.
//
// Filters. --callers NAME keeps the calls whose callee is NAME (a
// program's name or one of its ENTRY names; an unresolved data name also
// matches), --callees NAME the calls whose caller is NAME, both
// case-insensitively; names given to one option more than once are
// alternatives (any of them), different options must all hold (AND):
// `--callers B --callees A` keeps the calls from A to B. --unresolved
// keeps every row of the sites whose target is not known whole (known
// open or unknown, malformed ones among them). --missing keeps
// the calls whose target is no program of the tree, so that each format
// lists the missing names with their callers (`edges` once per caller).
// --uncalled writes a list of programs instead of calls (below) and the
// call filters do not apply to it.
//
// Formats, when the document is about calls:
//   calls     CSV (RFC 4180 quoting), heading
//               caller,callee,kind,known,resolved_from,file,line,column,
//               copy_chain
//             one row per call and target in the graph's order (file,
//             line, column, callee); kind is the statement, known the row's
//             class (render/resolved_text.h), resolved_from the steps of
//             a value. file, line and column are those of the verb (CALL
//             or EXEC); copy_chain is the COPY statements that brought the
//             line, outermost first, as FILE:LINE joined by ">", empty
//             when the line stands in the source itself (a path that holds
//             ">" makes it ambiguous; json gives the chain as a list).
//   edges     CSV, heading caller,callee,kind,count,first_file,first_line;
//             one row per caller, callee and kind, sorted by them; first_
//             is the first of its calls in the graph's order.
//   matrix    CSV: a heading "caller/callee" then one column per callee,
//             then one row per caller, both sorted by name; a cell holds
//             the number of calls from the row to the column (all kinds
//             together), empty for none. A callee that is no program of
//             the tree is headed "NAME (missing)", an unknown target
//             "NAME (unknown)", the target of malformed calls
//             "(malformed)".
//   quickfix  FILE:LINE:COLUMN: CALLER -> CALLEE (KIND), or (KIND, KNOWN)
//             for a row that is not a literal's; one line per row in the
//             graph's order; CALLEE is "?" for a malformed call.
//   dot       digraph "calls" for Graphviz, one node per program and
//             target ("nI" ids, the name as label): programs of the tree
//             are boxes, missing programs dashed boxes, unknown targets
//             red ellipses. One edge per caller, callee and kind, labelled
//             with its count, drawn as the kind's row says (model/kinds.h):
//             call solid, link bold blue, xctl bold dark green; an edge to
//             a target not known, as a malformed call's, dotted red.
//             Without filters every program of the tree is drawn, called
//             or not; with filters only the ends of the calls kept.
//   json      one object; each program and each call is one line of it
//             (wrapped here):
//     {
//       "programs": [
//         {"name": "PAY", "definitions": [{"file": "src/pay.cbl",
//          "line": 2}], "entries": [{"name": "PAYTAX", "file":
//          "src/pay.cbl", "line": 30}], "missing": false, "called": true},
//         ...
//       ],
//       "calls": [
//         {"caller": "MAIN", "callee": "PAY", "kind": "call", "known":
//          "resolved", "target": "pay", "data_name": "WS-PGM", "resolved_from":
//          "move src/main.cbl:40", "file": "src/main.cbl", "line": 52,
//          "column": 12, "copy_chain": [{"file": "src/main.cbl",
//          "line": 9}]},
//         ...
//       ]
//     }
//             "programs" holds the programs of the tree and the missing
//             ones (no definitions, "missing": true) in name order, the
//             same nodes as dot draws apart from unknown targets;
//             "called" is true when a call of another program reaches it,
//             as --uncalled reads it. "target" is the
//             name as the statement writes it, "data_name" the identifier
//             ("" for a literal), "resolved_from" and "copy_chain" as in
//             calls.
//
// With --uncalled the document lists the programs of the tree that no call
// of another program reaches (a program called only by itself is listed),
// in name order:
//   calls, edges, matrix  CSV, heading program,file,line; one row per
//                         definition.
//   quickfix  FILE:LINE: PROGRAM (uncalled), in file and line order.
//   dot       the programs as boxes, no edges.
//   json      the same object, "calls" empty.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "callgraph/call_graph.h"

namespace tabulon {

struct OutputOptions {
  // The name of a row of the format table (render/output_format.h).
  std::string_view format = "calls";
  std::vector<std::string> callers;  // --callers, case-insensitive
  std::vector<std::string> callees;  // --callees, case-insensitive
  bool unresolved_only = false;      // --unresolved
  bool missing = false;              // --missing: list absent targets
  bool uncalled = false;             // --uncalled: list uncalled programs
  // --unstarted: with `uncalled`, only the programs that no job step or
  // transaction starts either.
  bool unstarted = false;
  std::vector<CallKind> kinds;       // --kind: keep only these; all if empty
  // --depth: how many steps --callers or --callees follow; 0: no bound.
  unsigned depth = 1;
  bool cluster = false;         // --cluster: dot groups nodes by folder
  bool show_system = false;     // --show=system: dot draws system names
  bool show_copybooks = false;  // --show=copybook: dot draws copybooks
};

// Whether --kind keeps calls of `kind`.
[[nodiscard]] bool kind_kept(const OutputOptions& options, CallKind kind);

// Appends the document of `format` for the calls (or, with `uncalled`,
// the programs) that the filters keep to `out`. A filter that keeps
// nothing gives the format's empty document (a heading, an empty digraph,
// empty arrays), never nothing at all, except quickfix, which is empty.
void render_output(const CallGraph& graph, const OutputOptions& options,
                   std::string& out);

// The warnings the document of `options` gives about names or paths its
// reader would take wrongly (today: quickfix paths that an editor would
// not open at their line), each path once, in path order; empty for most
// documents. The caller shows them; the document is written as well.
[[nodiscard]] std::vector<Warning> render_warnings(
    const CallGraph& graph, const OutputOptions& options);

// Writes every byte of a piece of the document where it goes; false when
// it could not (the caller keeps why).
using DocumentWrite = std::function<bool(std::string_view piece)>;

// The same document, handed to `write` in order, in pieces of about a
// mebibyte each (whole rows; the last piece smaller), so that a document
// far larger than the graph never stands whole in memory. The first
// failed write ends the rendering: nothing more is built or handed on.
// Returns whether all writes succeeded.
[[nodiscard]] bool render_output(const CallGraph& graph,
                                 const OutputOptions& options,
                                 const DocumentWrite& write);

}  // namespace tabulon
