// callgraph/call_graph.h: the graph of a whole tree.
//
// Joins the FileResults of a run into one graph, each taken in as soon as
// its file is read (CallGraphBuilder). Nodes live in namespaces
// (model/kinds.h): a program, a copybook, a transaction and a job step of
// one name are four nodes. Names match as COBOL names do
// (model/cobol_name.h) against every unit and ENTRY name of the tree, each
// shown as its unit spells it or else as its first site spells it; a name
// defined in several places is one node with all its definitions.
//
// The graph keeps sites, not rows: a site through a data name holds the
// index of a value set that every site reaching the same values shares,
// so that N values at M sites cost N + M. for_each_row expands a site
// into the rows of a document (one per value, and one for an unknown
// part) while it is written; callgraph/graph_edges.h counts edges from
// the sets without expanding them site by site.
//
// Everything is sorted, so the graph does not depend on the order in
// which files were read. Leaves reading the sources to the scanner and
// writing documents to render/; never prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/file_result.h"
#include "model/kinds.h"
#include "model/system_names.h"

namespace tabulon {

// An ENTRY name of a node's unit: as written, where its statement stands.
struct GraphEntry {
  std::string name;
  FilePlace at;
};

struct GraphNode {
  NodeKind kind = NodeKind::program;
  // Display spelling: as its first definition (in file and line order)
  // spells it; for a node with no definition, as the first site that
  // names it spells it (first in the order of CallGraph::sites).
  std::string name;
  // Empty: nothing of the tree. A copybook is defined by each file that a
  // COPY of it read, at line 1.
  std::vector<FilePlace> definitions;
  // Beside `definitions`, the COPY chain of each (outermost COPY first)
  // for a unit whose PROGRAM-ID came through COPY; empty when none did.
  // A copybook that two programs COPY defines a unit in each, one place
  // twice: the chains tell the definitions apart.
  std::vector<std::vector<FilePlace>> definition_chains;
  // Every ENTRY name of every unit of this name, with its place, sorted by
  // name (as names compare) and place. A call of one that is no unit's
  // name is a call of this node (of the first unit that has it).
  std::vector<GraphEntry> entries;
  // The node stands for a target that is not known, not for a program:
  // the data name of open and unknown sites, or "" for malformed ones.
  // Such a node never has definitions and never joins a program of the
  // same name.
  bool unknown = false;
  // A program or copybook that the runtime supplies (model/system_names.h)
  // and no file of the tree defines: never missing.
  bool system = false;
  bool function = false;  // some definition is a FUNCTION-ID
  bool called = false;    // some row of the tree targets it
  // A row of another program reaches it, directly or through a
  // transaction that starts it; false for a program reached only by its
  // own recursive calls (or by job steps and transactions alone), which
  // --uncalled still lists.
  bool called_by_other = false;
  // The job steps and transactions whose rows start it (kind exec and
  // starts), as node indices in node order, each once.
  std::vector<std::uint32_t> started_by;
};

// A place in a copy chain: the COPY statement's file (an index into
// CallGraph::texts) and line.
struct ChainPlace {
  std::uint32_t file = 0;
  std::uint32_t line = 0;
  auto operator<=>(const ChainPlace&) const = default;
};

// A step of resolved_from (model/file_result.h), its texts as indices
// into CallGraph::texts.
struct GraphStep {
  StepHow how = StepHow::value;
  std::uint32_t name = 0;
  std::uint32_t file = 0;
  std::uint32_t line = 0;
  auto operator<=>(const GraphStep&) const = default;
};

// A value of a set: the node it names, the value as written (an index
// into texts) and its steps (an index into CallGraph::step_lists).
struct GraphValue {
  std::uint32_t callee = 0;
  std::uint32_t target = 0;
  std::uint32_t from = 0;
};

// What few sites have: the data name and the reason of a site through a
// data name (or of a malformed one), and the copybook file that a copy
// site read. Kept once in CallGraph::details for all the sites that have
// the same, so that the many literal sites pay one index for all of it.
// Indices into CallGraph::texts but for reason_line.
struct GraphSiteDetail {
  std::uint32_t data_name = 0;
  std::uint32_t reason = 0;  // text of KnownReason
  std::uint32_t reason_file = 0;
  std::uint32_t reason_line = 0;
  // For a copy site, the copybook file read (texts[0]: not found).
  std::uint32_t found_file = 0;
  auto operator<=>(const GraphSiteDetail&) const = default;
};

// Where a site stands: the verb's file and the caller as the site spells
// it (indices into CallGraph::texts) and its copy chain (into
// CallGraph::chains). A run of sites of one unit shares one place.
struct SitePlace {
  std::uint32_t file = 0;
  std::uint32_t caller_name = 0;
  std::uint32_t copy_chain = 0;
  bool operator==(const SitePlace&) const = default;
};

// What few sites have: their detail (an index into CallGraph::details)
// and value set (into CallGraph::value_sets), each pair once in
// CallGraph::extras.
struct SiteExtra {
  std::uint32_t detail = 0;
  std::uint32_t values = 0;
  auto operator<=>(const SiteExtra&) const = default;
};

// One site, 32 bytes: every text it names is kept once in
// CallGraph::texts, its place once in CallGraph::places, and what few
// sites have once in CallGraph::extras (site_values, site_detail).
struct GraphSite {
  std::uint32_t caller = 0;  // index into CallGraph::nodes
  // For `literal`: the node of the target. For `open` and `unknown`: the
  // node named after the data name (or "" for malformed), marked
  // `unknown`, which takes the row of the unknown part. Unused for
  // `resolved`.
  std::uint32_t callee = 0;
  std::uint32_t place = 0;  // index into CallGraph::places
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t target = 0;  // index into CallGraph::texts, as written
  std::uint32_t extra = 0;   // index into CallGraph::extras
  CallKind kind = CallKind::call;
  TargetKnown known = TargetKnown::literal;
};

// The sites of a graph. A deque, which grows a block at a time: a vector
// would hold its old and its new copy at once each time it grew. The
// builder keeps its sites smaller (without the nodes, which are known
// only at the end) and copies them in when the graph is finished, giving
// back each of its blocks as soon as it is copied.
using GraphSites = std::deque<GraphSite>;

// A copybook file of the tree that no COPY read (add_unread_copybooks):
// the copybook node it defines and its place among that node's
// definitions.
struct UnusedCopybook {
  std::uint32_t node = 0;
  std::uint32_t definition = 0;
  auto operator<=>(const UnusedCopybook&) const = default;
};

struct CallGraph {
  // Sorted by namespace, then by name as names compare; a node of a
  // target not known after the node of the same name.
  std::vector<GraphNode> nodes;
  // Sorted by file, line, column, then kind, callee, caller and copy
  // chain, so that sites of one place have a fixed order.
  GraphSites sites;
  // value_sets[0] is empty. Each set's values are sorted by their node,
  // then by their steps, so that the rows of a site have a fixed order.
  std::vector<std::vector<GraphValue>> value_sets;
  // step_lists[0] is the empty list (a literal's).
  std::vector<std::vector<GraphStep>> step_lists;
  // Every path, name and reason text the sites name, each once;
  // texts[0] is "".
  std::vector<std::string> texts;
  // Every copy chain the sites name, each once, outermost COPY first;
  // chains[0] is the empty chain of a line that stands in its source.
  std::vector<std::vector<ChainPlace>> chains;
  // Every detail the sites name, each once; details[0] is all zero, the
  // detail of a literal call.
  std::vector<GraphSiteDetail> details{GraphSiteDetail{}};
  // The places of the sites; places[0] is all zero. A place may be kept
  // more than once.
  std::vector<SitePlace> places{SitePlace{}};
  // Each pair of detail and value set the sites name once; extras[0] is
  // all zero, a literal call's.
  std::vector<SiteExtra> extras{SiteExtra{}};
  // "program NAME defined more than once: FILE:LINE, FILE:LINE" (one per
  // name, at its first definition, naming every definition), and
  // "FILE: lines or columns past 4294967295 are shown as 4294967295" for
  // a file whose sites stand past what 32 bits count; sorted by file and
  // line. Names and paths in the message are raw bytes: whoever
  // shows the warning escapes it.
  std::vector<Warning> warnings;
  // The copybook files given to add_unread_copybooks, but for those whose
  // node's name the runtime supplies (a system name: the tree's file is
  // the runtime's copy, kept for the compiler), sorted by node and
  // definition; empty unless some were given.
  std::vector<UnusedCopybook> unused_copybooks;
};

// The value set of `site` (an index into graph.value_sets): 0 but for a
// resolved or open site.
inline std::uint32_t site_values(const CallGraph& graph,
                                 const GraphSite& site) {
  return graph.extras[site.extra].values;
}

// The data name, reason and copybook file of `site`.
inline const GraphSiteDetail& site_detail(const CallGraph& graph,
                                          const GraphSite& site) {
  return graph.details[graph.extras[site.extra].detail];
}

// One row of a document: a site and one of its targets.
struct CallRow {
  const GraphSite* site = nullptr;
  std::uint32_t callee = 0;  // index into CallGraph::nodes
  std::uint32_t target = 0;  // the value (or the site's target) as written
  std::uint32_t from = 0;    // index into CallGraph::step_lists
  // The row of an open or unknown site's unknown part, whose callee is the
  // node of its data name.
  bool unknown_part = false;
};

// How many rows `site` has: 1 for a literal or unknown site, one per
// value for a resolved one, one more for an open one.
std::size_t row_count(const CallGraph& graph, const GraphSite& site);

// Calls visit(const CallRow&) for each row of `site` in order: its values
// in their set's order, then the unknown part. Allocates nothing.
template <typename Visit>
void for_each_row(const CallGraph& graph, const GraphSite& site,
                  Visit&& visit) {
  if (site.known == TargetKnown::resolved || site.known == TargetKnown::open) {
    const std::uint32_t values = site_values(graph, site);
    for (const GraphValue& value : graph.value_sets[values]) {
      visit(CallRow{&site, value.callee, value.target, value.from, false});
    }
  }
  if (site.known != TargetKnown::resolved) {
    visit(CallRow{&site, site.callee, site.target, 0,
                  site.known != TargetKnown::literal});
  }
}

// True when `node` is a target that no file of the tree defines: not a
// program (copybook, transaction) of the tree, not a data name and not
// the runtime's.
constexpr bool node_missing(const GraphNode& node) {
  return node.definitions.empty() && !node.unknown && !node.system;
}

// The number of rows of every site, as the calls format writes them.
std::size_t graph_row_count(const CallGraph& graph);

struct CallGraphBuilderState;

// A graph being built while the files are still read, so that each
// file's records live only until the graph has taken them: what waits for
// the graph is then its own compact sites, never a tree's FileResults.
struct CallGraphBuilder {
  CallGraphBuilder();
  ~CallGraphBuilder();
  CallGraphBuilder(const CallGraphBuilder&) = delete;
  CallGraphBuilder& operator=(const CallGraphBuilder&) = delete;

  std::unique_ptr<CallGraphBuilderState> state;
};

// One file's share of the graph, taken out of its FileResult: its sites
// as the graph keeps them, but with indices into the part's own tables,
// each text, chain, step list, value set and detail once. A part costs a
// few dozen bytes a site where the FileResult costs a few hundred and an
// allocation a text, and it is made on the thread that read the file,
// which frees the result's records into its own heap; what the builder
// still does under its lock is a look-up per distinct text of the file.
// A default part is empty: it stands for no file until take_graph_part
// fills it.
struct GraphPart {
  std::vector<ProgramUnit> units;
  // Text i is text_bytes[text_ends[i - 1], text_ends[i]); text 0 is "".
  std::string text_bytes;
  std::vector<std::uint32_t> text_ends;
  // `caller` and `callee` unset, as in the builder; FUNCTION sites apart,
  // for they wait for the tree's functions (callgraph/function_sites.h).
  std::vector<GraphSite> sites;
  std::vector<GraphSite> functions;
  std::vector<SitePlace> places;  // [0]: all zero
  std::vector<SiteExtra> extras;  // [0]: all zero
  // As in CallGraph: entry 0 of each is the empty chain, list and set,
  // and the detail of a literal call.
  std::vector<std::vector<ChainPlace>> chains;
  std::vector<std::vector<GraphStep>> step_lists;
  std::vector<std::vector<GraphValue>> value_sets;
  std::vector<NodeKind> set_kinds;  // beside value_sets
  std::vector<GraphSiteDetail> details;
};

// Takes the units, sites and value sets of `result` into a part and
// leaves those lists empty, their storage given back; the rest (path,
// warnings, counts, flags) stays the caller's to show. Touches no
// builder: runs on any thread, for any number of files at once.
[[nodiscard]] GraphPart take_graph_part(FileResult& result);

// Takes `part` into the graph. What the graph keeps is copied, so that it
// is allocated by the thread that calls this, not by the one that made
// the part. Files may come in any order and from several threads at
// once: the graph does not depend on either.
void add_to_call_graph(CallGraphBuilder& builder, GraphPart part);

// add_to_call_graph(builder, take_graph_part(result)).
void add_to_call_graph(CallGraphBuilder& builder, FileResult& result);

// Takes the display paths of copybook files of the tree that no COPY of
// the run read (the caller tells, by file identity: a file read through
// another path is read). Each defines, at line 1, the copybook node named
// by its file name without the extension, as names compare, and a node no
// COPY names is made for it, spelled so; a path that already defines its
// node (a COPY read it by that path) is no unread file and is not listed.
// Adds no row: only the documents about these files show them
// (CallGraph::unused_copybooks). May be called with the files alone, once
// or more, before finish_call_graph.
void add_unread_copybooks(CallGraphBuilder& builder,
                          std::vector<std::string> paths);

// The graph of every file added, its programs and copybooks that no file
// defines and `system` names marked system. Leaves the builder empty, as
// new.
[[nodiscard]] CallGraph finish_call_graph(
    CallGraphBuilder& builder, const SystemNames& system = SystemNames{});

// The graph of `results` at once, for a caller that holds them all.
[[nodiscard]] CallGraph build_call_graph(
    std::vector<FileResult> results, const SystemNames& system = SystemNames{});

}  // namespace tabulon
