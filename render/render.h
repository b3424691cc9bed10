// render/render.h: the documents tabulon-graph writes.
//
// Each format is one document, built from a CallGraph and the filters the
// user asked for, either whole in a string or handed on in chunks of about
// 64 KiB as it is built. Nothing here touches a file or prints; the
// driver writes the document where the user asked. The formats are the
// rows of render/output_format.h, each written by a file of its own
// (render/format_*.cc).
//
// Every name and path goes through escape_text (render/text_escape.h)
// first, so a newline or a byte that is not UTF-8 shows as \xHH and a
// backslash as "\\"; then the format's own quoting applies (CSV quotes,
// JSON and dot string escapes). The one exception is the path of a
// quickfix line, written as its bytes for the editor to open
// (render/quickfix_path.h). Every CSV field that starts with = + - @ TAB
// or CR gets an apostrophe in front (render/field_quote.h). Lines end in
// LF. Names are the graph's display spellings: a call of an ENTRY name is
// a call of the program that holds the ENTRY, a target that is not known
// is shown by its data name, and a malformed call has no callee name.
//
// Filters. --callers NAME keeps the calls whose callee is NAME (a
// program's name or one of its ENTRY names; the data name of a target not
// known also matches), --callees NAME the calls whose caller is NAME, as
// names compare; names given to one option more than once are
// alternatives (any of them), different options must all hold (AND):
// `--callers B --callees A` keeps the calls from A to B. --depth N widens
// the one of them given to every node within N - 1 steps
// (render/call_hierarchy.h). --kind keeps the calls of the kinds named.
// --unresolved keeps every row of the sites whose target is not known
// whole (known open or unknown, malformed ones among them). --missing
// keeps the calls whose target is no program of the tree, so that each
// format lists the missing names with their callers (`edges` once per
// caller). --uncalled writes a list of programs instead of calls (below)
// and the call filters do not apply to it. Which filters a format takes
// is its row's (render/output_format.h).
//
// Formats, when the document is about calls (the man page has each in
// full):
//   calls     CSV, heading caller,callee,kind,known,resolved_from,reason,
//             file,line,column,copy_chain; one row per call and target in
//             the graph's order; kind is the statement, known the row's
//             class, resolved_from the steps of a value, reason why the
//             unknown part of an open or unknown site is not known
//             (render/resolved_text.h), copy_chain the COPY statements
//             that brought the line, as FILE:LINE joined by ">".
//   edges     CSV, heading caller,callee,kind,count,first_file,first_line;
//             one row per caller, callee and kind, sorted by them.
//   matrix    CSV: a row per caller, a column per callee, both in name
//             order, the count of calls in each cell; headings say
//             "(missing)", "(unknown)", "(malformed)" and the namespace
//             of copybooks and transactions.
//   quickfix  FILE:LINE:COLUMN: CALLER -> CALLEE (KIND), or (KIND, KNOWN)
//             and ": REASON" for a row that is not a literal's.
//   dot       digraph "calls": each sort of node in its own shape, each
//             kind of edge in its kind's style, URL and tooltip on every
//             node and edge, a legend of what is drawn; --cluster and
//             --show as the man page says.
//   json      {"programs": [...], "calls": [...]}, one line per element;
//             resolved_from as a list of steps, reason as an object or
//             null, every node with its namespace.
//   tree      the hierarchy of the programs --callers or --callees names,
//             one line per edge, indented per level (format_tree.cc).
//
// With --uncalled the document lists the programs of the tree that no call
// of another program reaches (a program called only by itself is listed),
// in name order:
//   calls, edges, matrix  CSV, heading program,file,line; one row per
//                         definition.
//   quickfix  FILE:LINE: PROGRAM (uncalled), in file and line order.
//   dot       the programs as boxes, no edges.
//   json      the same object, "calls" empty.
//
// With --unused-copybooks the document lists the copybook files of the
// tree that no COPY read (CallGraph::unused_copybooks), and the call
// filters do not apply to it either:
//   calls, edges, matrix  CSV, heading copybook,file; one row per file, in
//                         name order, then by file.
//   quickfix  FILE:1: COPYBOOK (unused copybook), in file order.
//   dot       the copybooks as notes (whatever --show says), no edges;
//             each links its first unused file.
//   json      the same object, "programs" the copybooks, each with
//             "unused" (its unused files) after its fields; "calls" empty.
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
  // --unused-copybooks: list the copybook files of the tree that no COPY
  // read (CallGraph::unused_copybooks).
  bool unused_copybooks = false;
  std::vector<CallKind> kinds;       // --kind: keep only these; all if empty
  // --depth: how many steps --callers or --callees follow; 0: no bound.
  unsigned depth = 1;
  bool cluster = false;         // --cluster: dot groups nodes by folder
  bool show_system = false;     // --show=system: dot draws system names
  bool show_copybooks = false;  // --show=copybook: dot draws copybooks
};

// Whether the document lists nodes (--uncalled, --unused-copybooks)
// instead of calls.
[[nodiscard]] constexpr bool lists_nodes(const OutputOptions& options) {
  return options.uncalled || options.unused_copybooks;
}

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

// The same document, handed to `write` in order, in pieces of about 64
// KiB each (whole rows; the last piece smaller), so that a document
// far larger than the graph never stands whole in memory. The first
// failed write ends the rendering: nothing more is built or handed on.
// Returns whether all writes succeeded.
[[nodiscard]] bool render_output(const CallGraph& graph,
                                 const OutputOptions& options,
                                 const DocumentWrite& write);

}  // namespace tabulon
