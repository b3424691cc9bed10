// callgraph/call_graph.h: the call graph of a whole tree.
//
// Joins the FileResults of a run into one graph, each taken in as soon as
// its file is read (CallGraphBuilder): program names matched
// case-insensitively (ASCII; trailing blanks dropped) against every unit and
// ENTRY name of the tree, each name shown as its unit spells it or else as
// its first call spells it, a name defined in several places kept as one
// node with all its definitions. Everything is sorted, so the graph does
// not depend on the order in which files were read. Leaves reading the
// sources to callmodel/ and writing documents to render/; never prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "callmodel/file_result.h"

namespace tabulon {

struct ProgramNode {
  // Display spelling: as its first definition (in file and line order)
  // spells it; for a node with no definition, as the first call that
  // names it spells it (first in the order of CallGraph::calls).
  std::string name;
  std::vector<FilePlace> definitions;  // empty: no program of the tree
  // The ENTRY names by which the program can be called besides its own,
  // as the first ENTRY of each spells it, sorted. A call of one of them is
  // a call of this node.
  std::vector<std::string> entry_names;
  // The node stands for a target that is not known, not for a program: the
  // data name of unresolved calls (CALL identifier, LINK or XCTL through a
  // data name that holds no literal), or "" for malformed calls. Such a
  // node never has definitions and never joins a program of the same name.
  bool unresolved = false;
  bool called = false;  // some call of the tree targets it
  // Some call from another node targets it; false for a program reached
  // only by its own recursive calls, which --uncalled still lists.
  bool called_by_other = false;
};

// A place in a copy chain: the COPY statement's file (an index into
// CallGraph::texts) and line.
struct ChainPlace {
  std::uint32_t file = 0;
  std::uint32_t line = 0;
  auto operator<=>(const ChainPlace&) const = default;
};

// One call, a few dozen bytes: every text it names is kept once in
// CallGraph::texts and every copy chain once in CallGraph::chains, and the
// call holds their indices, so that a tree of millions of calls through a
// few thousand paths and names stays small.
struct GraphCall {
  std::uint32_t caller = 0;  // index into CallGraph::programs
  // Index into CallGraph::programs; for unresolved and malformed calls the
  // index of a node named after the data name (or "" for malformed) that
  // has no definition and is marked `unresolved`.
  std::uint32_t callee = 0;
  // Indices into CallGraph::texts: the record's fields of the same names
  // (callmodel/file_result.h); `file` is the verb's file, `caller_name`
  // the caller as the record spells it.
  std::uint32_t file = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t target = 0;
  std::uint32_t data_name = 0;
  std::uint32_t resolved_from = 0;
  std::uint32_t caller_name = 0;
  std::uint32_t copy_chain = 0;  // index into CallGraph::chains
  CallKind kind = CallKind::call;
  bool unknown = false;  // target_unknown of the record
};

struct CallGraph {
  // Sorted by name, case-insensitively; a program node before an
  // unresolved node of the same name.
  std::vector<ProgramNode> programs;
  // Sorted by file, line, column, callee, then kind, resolved_from, caller
  // and copy chain, so that even the rows of one dynamic CALL have a fixed
  // order.
  std::vector<GraphCall> calls;
  // Every path, name and resolved_from text the calls name, each once;
  // texts[0] is "".
  std::vector<std::string> texts;
  // Every copy chain the calls name, each once, outermost COPY first;
  // chains[0] is the empty chain of a line that stands in its source.
  std::vector<std::vector<ChainPlace>> chains;
  // "program NAME defined more than once: FILE:LINE, FILE:LINE" (one per
  // name, at its first definition, naming every definition), sorted by
  // file and line. Names and paths in the message are raw bytes: whoever
  // shows the warning escapes it.
  std::vector<Warning> warnings;
};

// The key under which names match: ASCII letters upper-cased, trailing
// blanks dropped. Other bytes stay as they are.
std::string program_key(std::string_view name);

// True when the call's target is not known: kind unresolved or malformed,
// or a LINK or XCTL through a data name that holds no literal.
bool target_unknown(const CallRecord& call);

struct CallGraphBuilderState;

// A graph being built while the files are still read, so that each
// file's records live only until the graph has taken them: what waits for
// the graph is then its own compact calls, never a tree's CallRecords.
struct CallGraphBuilder {
  CallGraphBuilder();
  ~CallGraphBuilder();
  CallGraphBuilder(const CallGraphBuilder&) = delete;
  CallGraphBuilder& operator=(const CallGraphBuilder&) = delete;

  std::unique_ptr<CallGraphBuilderState> state;
};

// Takes the units and calls of `result` into the graph and leaves both of
// its lists empty, their storage given back; the rest (path, warnings,
// counts, flags) stays the caller's to show. What the graph keeps is
// copied, so that it is allocated by the thread that calls this, not by
// the one that made the result. Files may come in any order and from
// several threads at once: the graph does not depend on either.
void add_to_call_graph(CallGraphBuilder& builder, FileResult& result);

// The graph of every file added. Leaves the builder empty, as new.
[[nodiscard]] CallGraph finish_call_graph(CallGraphBuilder& builder);

// The graph of `results` at once, for a caller that holds them all.
[[nodiscard]] CallGraph build_call_graph(std::vector<FileResult> results);

}  // namespace tabulon
