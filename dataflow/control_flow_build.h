// dataflow/control_flow_build.h: the state read_procedure_flow builds a
// unit's graph in, and the steps that read statements into it.
//
// A Builder walks the PROCEDURE DIVISION's tokens once, from b.i to
// b.end, asking of each word that the reader did not class as an operand
// its FlowWord (dataflow/flow_words.h) rather than its text. Each
// statement becomes a node that the frontier (the nodes control may
// leave from) leads to; open IF, EVALUATE, loops and
// phrases are frames; labels, jumps and PERFORM ranges are collected as
// they are read and linked once the division is read
// (dataflow/control_flow.cc). The steps here never print or fail: a
// construct they cannot follow marks the flow not followed, with why,
// and the build goes on so that the caller gets every other fact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dataflow/control_flow.h"
#include "dataflow/flow_words.h"
#include "dataflow/word_text.h"
#include "model/cobol_name.h"

namespace tabulon::flow_build {

inline constexpr std::uint32_t ENTRY_NODE = 0;
inline constexpr std::uint32_t EXIT_NODE = 1;

enum class FrameKind : std::uint8_t { if_, evaluate, loop, phrase };

struct Frame {
  FrameKind kind = FrameKind::if_;
  std::vector<std::uint32_t> origin;  // where the frame began
  std::vector<std::uint32_t> exits;   // branches done, breaks
  std::uint32_t head = 0;             // a loop's head
  bool second = false;                // ELSE, WHEN OTHER seen; WHEN seen
  bool other = false;
};

struct Label {
  std::string_view name;
  std::string_view section;  // "" for a section itself, or none
  bool is_section = false;
  std::uint32_t node = 0;     // its first node
  std::uint32_t end = 0;      // the node its range ends at
  bool declarative = false;
  std::size_t next_named = SIZE_MAX;  // the next label of its name
};

inline constexpr std::uint32_t NO_JUMP_PART = UINT32_MAX;

// A GO TO, PERFORM or handler target as written, by the tokens and the
// label it is read from: a unit holds one per PERFORM, and a tree
// hundreds of thousands, which cost their copies' bytes as they are read.
// The name's text and position are those of its token (jump_name).
struct Jump {
  std::uint32_t from = 0;
  std::uint32_t name = NO_JUMP_PART;       // its token
  std::uint32_t qualifier = NO_JUMP_PART;  // the OF/IN qualifier's token
  // The section the statement stands in, in Builder::labels.
  std::uint32_t in_section = NO_JUMP_PART;
};

struct PerformRange {
  std::uint32_t call = 0;
  std::uint32_t back = 0;  // where the range returns to
  Jump first;
  Jump last;  // no name when no THRU
  bool loops = false;
};

// The FlowWord of a token not yet looked at, in Builder::words.
inline constexpr FlowWord UNCLASSIFIED = static_cast<FlowWord>(UINT8_MAX);
static_assert(static_cast<std::uint8_t>(FlowWord::zeros) < UINT8_MAX);

struct Builder {
  Builder(const UnitTokens& u, std::vector<FlowWord>& w, StorageLayout& l,
          const NameSet* r)
      : unit(u), words(w), layout(l), relevant(r) {}
  const UnitTokens& unit;
  // Each token's FlowWord, worked out the first time it is asked for
  // (UNCLASSIFIED until then): most operands are passed as operands by
  // their word class and never need one.
  std::vector<FlowWord>& words;
  StorageLayout& layout;
  const NameSet* relevant;
  // Whether statements that can write nothing kept are passed over
  // (pass_unkept_statement) rather than read.
  bool pass_unkept = true;
  std::size_t i = 0;
  std::size_t end = 0;
  ProcedureFlow flow;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edge_list;
  // Writes per node, collected in node order.
  std::vector<std::uint32_t> write_node;
  std::vector<std::uint32_t> frontier;
  // The open frames, innermost last: frames[0, frame_count). Those past
  // the count keep their storage for the next frame opened.
  std::vector<Frame> frames;
  std::size_t frame_count = 0;
  // merge's marks: listed[n] == list_stamp while merge works on a list
  // that holds node n.
  std::vector<std::uint32_t> listed;
  std::uint32_t list_stamp = 0;
  std::vector<std::uint32_t> next_sentence;
  std::vector<std::uint32_t> paragraph_exits;  // EXIT PARAGRAPH
  std::vector<std::uint32_t> section_exits;    // EXIT SECTION
  std::vector<Label> labels;
  std::size_t open_paragraph = SIZE_MAX;  // in labels
  std::size_t open_section = SIZE_MAX;
  std::vector<Jump> jumps;
  std::vector<PerformRange> performs;
  std::vector<std::uint32_t> cics_nodes;
  std::vector<Jump> handlers;
  std::vector<std::uint32_t> io_nodes;  // each followed by its own next
  bool in_declaratives = false;
  bool has_declaratives = false;
  // The items and labels by upper-cased name.
  // Keys view the unit's token bytes, which outlive the builder.
  template <typename Value>
  using ViewMap =
      std::unordered_map<std::string_view, Value, NameHash, NameEqual>;
  ViewMap<std::vector<std::uint32_t>> items_named;
  // A filter over the names of items_named and `relevant`: a name whose
  // bits are not all set names neither, which saves most lookups.
  std::array<std::uint64_t, 4> name_filter{};
  // The first and last label of each name, in labels; the others of the
  // name follow Label::next_named, in order.
  ViewMap<std::pair<std::size_t, std::size_t>> labels_named;

  std::string_view text(std::size_t at) const { return unit.text(at); }
  const UnitToken& token(std::size_t at) const { return unit.tokens[at]; }
  bool is_word(std::size_t at) const {
    return at < end && token(at).kind == TokenKind::word;
  }
  // The token's FlowWord, whatever its kind; none past the end.
  FlowWord word(std::size_t at) const {
    if (at >= end) return FlowWord::none;
    FlowWord& w = words[at];
    if (w == UNCLASSIFIED) w = flow_word(text(at));
    return w;
  }
  std::uint8_t bits(std::size_t at) const { return flow_word_bits(word(at)); }
  bool word_at(std::size_t at, FlowWord w) const {
    return is_word(at) && word(at) == w;
  }
  bool is_period(std::size_t at) const {
    return at < end && token(at).kind == TokenKind::period;
  }
};

// The text of a Jump's part (its name or qualifier token), "" for none.
inline std::string_view jump_text(const Builder& b, std::uint32_t part) {
  return part == NO_JUMP_PART ? std::string_view() : b.text(part);
}
// The name of the section a Jump's statement stands in, "" for none.
inline std::string_view jump_section(const Builder& b, const Jump& j) {
  return j.in_section == NO_JUMP_PART ? std::string_view()
                                      : b.labels[j.in_section].name;
}
// The open section, as Jump::in_section holds it.
inline std::uint32_t open_section_of(const Builder& b) {
  return b.open_section == SIZE_MAX ? NO_JUMP_PART
                                    : static_cast<std::uint32_t>(b.open_section);
}

// Whether the token at `at` is a word with any of `bits` (FLOW_VERB...,
// dataflow/flow_words.h).
inline bool word_has(const Builder& b, std::size_t at, std::uint8_t bits) {
  return b.is_word(at) && (b.bits(at) & bits) != 0;
}

// Nodes, writes and data references (dataflow/control_flow_builder.cc).

// Marks the flow not followed with `why` at `at`; the first reason wins.
void not_followed(Builder& b, std::string why, const SourcePosition& at);
void add_edge(Builder& b, std::uint32_t from, std::uint32_t to);
// A node that the frontier leads to; it becomes the frontier.
std::uint32_t add_node(Builder& b);
// Records that `node` writes `w`; writes must come in node order.
void add_write(Builder& b, std::uint32_t node, Write w);
// Appends to `into` the nodes of `more` that it does not hold, in
// order. The lists of nodes (the frontier, a frame's exits...) hold each
// node once: a phrase or an IF that adds no node gives back the frontier
// it got, and appending that would double the frontier at each one, and
// the edges from it with it.
void merge(Builder& b, std::vector<std::uint32_t>& into,
           const std::vector<std::uint32_t>& more);
// Adds `name` to the filter that may_be_known consults before a lookup.
void add_to_filter(Builder& b, std::string_view name);
// False when `name` is no item, alias or relevant name: it then resolves
// to nothing and no write to it is kept. Always true without `relevant`.
bool may_be_known(const Builder& b, std::string_view name);
// Sets ref's item to the one its name and qualifiers name, if one does.
void resolve(Builder& b, DataRef& ref,
             const std::vector<std::string_view>& qualifiers);
// Reads a data reference at b.i: name, OF/IN qualifiers, subscripts,
// reference modification. Leaves b.i after it.
DataRef read_ref(Builder& b);
// A word the reader classified as none that starts or ends a statement,
// a phrase or a header: an operand, whatever its text.
bool is_operand(const UnitToken& t);
// Whether the token at `at` ends a statement's operands.
bool ends_operands(const Builder& b, std::size_t at);
// Whether the token at `at` may begin a data reference.
bool could_be_ref(const Builder& b, std::size_t at);
// Every data reference among the operands from b.i on gets a write of
// an unknown value; b.i ends at the operands' end. `verb` is the
// statement's verb as written, `verb_word` its FlowWord.
void havoc_operands(Builder& b, std::uint32_t node, std::string_view verb,
                    FlowWord verb_word, const SourcePosition& at);
// A write of an unknown value to `ref`, or through a 66 name.
void unknown_write(Builder& b, std::uint32_t node, DataRef ref, std::string why,
                   const SourcePosition& at);

// Statements that write data (dataflow/control_flow_writes.cc). Each
// reads the operands after its verb at b.i for the statement's `node`,
// whose verb stands at `at`, and leaves b.i at the operands' end.

// Passes a data statement (MOVE, INITIALIZE, ADD... but SET, whose
// condition names the filter does not hold) that cannot write anything
// kept: true, with b.i at its operands' end, when no operand after the
// verb at b.i - 1 may name a kept item and none is qualified or
// subscripted, so that reading it would make no write and stop there
// too. False, with b.i unchanged, when the statement must be read.
bool pass_unkept_statement(Builder& b, FlowWord verb);
void read_move(Builder& b, std::uint32_t node, const SourcePosition& at);
void read_set(Builder& b, std::uint32_t node, const SourcePosition& at);
void read_initialize(Builder& b, std::uint32_t node, const SourcePosition& at);
// CALL target [USING ...] [RETURNING x]: the site, then what the callee
// may change.
void read_call(Builder& b, std::uint32_t node, const SourcePosition& at);
// EXEC ... END-EXEC: what it writes, CICS handler labels, the commands
// that may raise a condition, and those that end the run.
void read_exec(Builder& b, std::uint32_t node, const SourcePosition& at);

// Statement structure (dataflow/control_flow_statements.cc).

// Opens a frame of `kind` inside the others, with nothing in it yet; the
// reference holds until the next frame opens.
Frame& open_frame(Builder& b, FrameKind kind);
// The innermost open frame; there must be one.
inline Frame& innermost(Builder& b) { return b.frames[b.frame_count - 1]; }
// Closes the phrases open at the innermost frames.
void close_phrases(Builder& b);
// Closes the innermost frame; its branches join the frontier.
void close_frame(Builder& b);
// Skips a condition: up to a verb, THEN, or a word that ends a branch.
void skip_condition(Builder& b);
// Ends the open paragraph (and EXIT PARAGRAPH) at a node of its own.
void close_paragraph(Builder& b);
// Ends the open paragraph and section at nodes of their own.
void close_section(Builder& b);
// One statement from its verb at b.i; b.i ends past it.
void read_statement(Builder& b);

}  // namespace tabulon::flow_build
