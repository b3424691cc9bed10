/*
 * Builds the control-flow graph of a COBOL procedure division from its tokens. read_flow walks the
 * tokens once with a frontier, the nodes from which control reaches the next statement, and a
 * stack of frames for the IFs, EVALUATEs, loops and phrases still open. Jumps and PERFORMs are
 * collected on the way, since their labels may stand further down, and link_jumps turns them into
 * edges after the walk. At the end the edge list is packed into arrays indexed by node.
 * procedure_start finds the first token after the division header.
 */
#include "dataflow/control_flow.h"

#include <algorithm>
#include <utility>

#include "dataflow/control_flow_build.h"

namespace tabulon {
namespace {

using flow_build::add_edge;
using flow_build::add_node;
using flow_build::add_to_filter;
using flow_build::Builder;
using flow_build::close_frame;
using flow_build::close_paragraph;
using flow_build::close_phrases;
using flow_build::close_section;
using flow_build::ENTRY_NODE;
using flow_build::EXIT_NODE;
using flow_build::Frame;
using flow_build::FrameKind;
using flow_build::is_operand;
using flow_build::Jump;
using flow_build::jump_section;
using flow_build::jump_text;
using flow_build::Label;
using flow_build::merge;
using flow_build::not_followed;
using flow_build::PerformRange;
using flow_build::read_statement;
using flow_build::skip_condition;
using flow_build::word_has;

// The label `j` names, or SIZE_MAX.
std::size_t find_label(const Builder& b, const Jump& j) {
  // Follows the chain of labels that share the name, in the order they were defined. Without a
  // qualifier, a paragraph in the jump's own section is taken at once; otherwise exactly one label
  // must fit. With paragraph X in sections A and B, a GO TO X from A finds A's, and one from
  // section C counts two and gets SIZE_MAX.
  std::size_t found = SIZE_MAX;
  std::size_t count = 0;
  const auto named = b.labels_named.find(jump_text(b, j.name));
  if (named == b.labels_named.end()) return SIZE_MAX;
  const std::string_view qualifier = jump_text(b, j.qualifier);
  const std::string_view in_section = jump_section(b, j);
  for (std::size_t k = named->second.first; k != SIZE_MAX;
       k = b.labels[k].next_named) {
    const Label& l = b.labels[k];
    if (!qualifier.empty()) {
      // A qualified name can only mean a paragraph inside that section, so labels of sections are
      // passed over.
      if (l.is_section || !same_word(l.section, qualifier)) continue;
    }
    // A paragraph of the statement's own section wins.
    if (qualifier.empty() && !l.is_section && !in_section.empty() &&
        same_word(l.section, in_section)) {
      return k;
    }
    found = k;
    ++count;
  }
  return count == 1 ? found : SIZE_MAX;
}

// Needs every label with its end node in place, so it runs after the last section is closed. A
// name that cannot be resolved is reported and adds no edge.
void link_jumps(Builder& b) {
  for (const Jump& j : b.jumps) {
    const std::size_t l = find_label(b, j);
    if (l == SIZE_MAX) {
      not_followed(b,
                   "GO TO " + std::string(jump_text(b, j.name)) +
                       ", no paragraph or section of that name",
                   b.token(j.name).position);
      continue;
    }
    add_edge(b, j.from, b.labels[l].node);
  }
  for (const PerformRange& r : b.performs) {
    const std::size_t first = find_label(b, r.first);
    // A PERFORM without a second name runs a single paragraph or section, so its first label is
    // also its last.
    const std::size_t last =
        jump_text(b, r.last.name).empty() ? first : find_label(b, r.last);
    if (first == SIZE_MAX || last == SIZE_MAX) {
      not_followed(b,
                   "PERFORM " + std::string(jump_text(b, r.first.name)) +
                       ", no paragraph or section of that name",
                   b.token(r.first.name).position);
      continue;
    }
    add_edge(b, r.call, b.labels[first].node);
    // The end of a range leads back to every PERFORM that names it. The graph therefore also holds
    // paths that enter from one PERFORM and return to another.
    add_edge(b, b.labels[last].end, r.back);
    // A repeated PERFORM may start its range again, so the end also leads to the call node.
    if (r.loops) add_edge(b, b.labels[last].end, r.call);
  }
  // Any EXEC CICS command may give control to any handler label. A node
  // of its own that every command leads to, and that leads to every
  // label, gives the same paths with commands + labels edges, where an
  // edge per pair would grow with their product.
  std::uint32_t handling = 0;
  for (const Jump& h : b.handlers) {
    const std::size_t l = find_label(b, h);
    if (l == SIZE_MAX) {
      not_followed(b,
                   "HANDLE label " + std::string(jump_text(b, h.name)) +
                       ", no paragraph or section of that name",
                   b.token(h.name).position);
      continue;
    }
    // Without a command nothing can reach the handler, so no node is made; an unknown label has
    // been reported by then.
    if (b.cics_nodes.empty()) continue;
    // Zero can stand for "not made yet" because the entry and exit nodes are already counted, so
    // no new node gets that number.
    if (handling == 0) {
      handling = b.flow.node_count++;
      // With 200 commands and 10 labels this makes 210 edges in place of 2000.
      for (std::uint32_t from : b.cics_nodes) add_edge(b, from, handling);
    }
    add_edge(b, handling, b.labels[l].node);
  }
  // Each declarative section may run at any I/O statement and return to
  // it: through two nodes of their own, for the same reason.
  std::uint32_t at_io = 0;
  // The way in and the way back need separate nodes. Through a single one, control could pass from
  // one I/O statement straight to another without running any declarative section.
  std::uint32_t back_to_io = 0;
  for (const Label& l : b.labels) {
    if (!l.declarative || !l.is_section || b.io_nodes.empty()) continue;
    if (at_io == 0) {
      at_io = b.flow.node_count++;
      back_to_io = b.flow.node_count++;
      for (std::uint32_t io : b.io_nodes) {
        add_edge(b, io, at_io);
        add_edge(b, back_to_io, io);
      }
    }
    add_edge(b, at_io, l.node);
    add_edge(b, l.end, back_to_io);
  }
}

// A label is a word followed by a period or by SECTION. Verbs, scope enders and branch words are
// ruled out first, because a one-word statement with its period has the same shape. Whether the
// word stands where a label may stand is for the caller to check.
bool is_label_at(const Builder& b, std::size_t at) {
  if (!b.is_word(at)) return false;
  const FlowWord w = b.word(at);
  if ((flow_word_bits(w) & (FLOW_VERB | FLOW_END | FLOW_BRANCH)) != 0 ||
      w == FlowWord::end || w == FlowWord::declaratives) {
    return false;
  }
  return b.is_period(at + 1) || b.word_at(at + 1, FlowWord::section);
}

}  // namespace

// Takes the header's place from the unit, skips its two words and returns the index after the next
// period, so a USING phrase is passed over as well. Without a header, both the result and `header`
// are the token count; with a header that no period ends, only the result is.
std::size_t procedure_start(const UnitTokens& unit, std::size_t& header,
                            std::vector<std::uint32_t>* entry_starts) {
  const std::size_t n = unit.tokens.size();
  if (entry_starts != nullptr) entry_starts->assign(unit.entry_starts.begin(),
                                                    unit.entry_starts.end());
  if (unit.header == NO_UNIT_HEADER) {
    header = n;
    return n;
  }
  header = unit.header;
  for (std::size_t j = header + 2; j < n; ++j) {
    if (unit.tokens[j].kind == TokenKind::period) return j + 1;
  }
  return n;
}

namespace testing {

// Finds the same places by scanning the tokens instead of taking them from the unit. An entry
// start is the first word after a period or at the beginning, and they are collected only up to
// the header.
std::size_t procedure_start_by_pass(const UnitTokens& unit, std::size_t& header,
                                    std::vector<std::uint32_t>* entry_starts) {
  const std::size_t n = unit.tokens.size();
  if (entry_starts != nullptr) entry_starts->clear();
  bool entry_start = true;
  for (std::size_t k = 0; k < n; ++k) {
    const UnitToken& t = unit.tokens[k];
    if (t.kind == TokenKind::period) {
      entry_start = true;
      continue;
    }
    if (t.kind != TokenKind::word) continue;
    // PROCEDURE is a statement word: one the reader classified as an
    // operand is not it, whatever its text.
    if (k + 1 < n && !is_operand(t) && same_word(unit.text(k), "PROCEDURE") &&
        unit.tokens[k + 1].kind == TokenKind::word &&
        same_word(unit.text(k + 1), "DIVISION")) {
      header = k;
      for (std::size_t j = k + 2; j < n; ++j) {
        if (unit.tokens[j].kind == TokenKind::period) return j + 1;
      }
      return n;
    }
    if (entry_start && entry_starts != nullptr) {
      entry_starts->push_back(static_cast<std::uint32_t>(k));
    }
    entry_start = false;
  }
  header = n;
  return n;
}

}  // namespace testing

namespace {

// read_procedure_flow, with pass_unkept false for its plain reference.
ProcedureFlow read_flow(const UnitTokens& unit, std::size_t begin,
                        StorageLayout& layout, const NameSet* relevant,
                        std::vector<FlowWord>& words, bool pass_unkept) {
  words.assign(unit.tokens.size(), flow_build::UNCLASSIFIED);
  Builder b{unit, words, layout, relevant};
  b.pass_unkept = pass_unkept;
  // Several items may share a name, so each name keeps a list of item indexes. The walk also looks
  // names up here to tell a data item from a paragraph name.
  for (std::size_t k = 0; k < layout.items.size(); ++k) {
    if (!layout.items[k].name.empty()) {
      b.items_named[layout.items[k].name].push_back(
          static_cast<std::uint32_t>(k));
      add_to_filter(b, layout.items[k].name);
    }
  }
  if (relevant != nullptr) {
    for (const std::string& name : *relevant) add_to_filter(b, name);
    for (const StorageAlias& a : layout.aliases) add_to_filter(b, a.name);
  }
  b.i = begin;
  b.end = unit.tokens.size();
  // The first statements run from the entry.
  b.frontier.assign(1, ENTRY_NODE);
  bool sentence_start = true;
  std::vector<std::uint32_t> before_declaratives;
  while (b.i < b.end) {
    const UnitToken& t = b.token(b.i);
    if (t.kind == TokenKind::period) {
      ++b.i;
      // A period ends every open scope. Phrases are closed again after each frame, because the
      // frame just closed may itself have stood inside a phrase.
      close_phrases(b);
      while (b.frame_count > 0) {
        close_frame(b);
        close_phrases(b);
      }
      // Paths that left the sentence early rejoin here, at the start of the next one.
      merge(b, b.frontier, b.next_sentence);
      b.next_sentence.clear();
      sentence_start = true;
      continue;
    }
    if (t.kind != TokenKind::word) {
      ++b.i;
      continue;
    }
    const std::string_view w = b.text(b.i);
    // An operand that starts no sentence, the most common word by far,
    // needs no FlowWord.
    const FlowWord word =
        sentence_start || !is_operand(t) ? b.word(b.i) : FlowWord::none;
    if (sentence_start && word == FlowWord::declaratives &&
        b.is_period(b.i + 1)) {
      // The run starts after END DECLARATIVES, not here.
      before_declaratives = b.frontier;
      // With an empty frontier, nothing falls from the entry into the declaratives.
      b.frontier.clear();
      b.in_declaratives = true;
      b.has_declaratives = true;
      b.i += 2;
      continue;
    }
    if (sentence_start && word == FlowWord::end &&
        b.word_at(b.i + 1, FlowWord::declaratives)) {
      close_section(b);
      // Puts back the paths saved at DECLARATIVES and discards those that run off the last
      // declarative section, which must not fall into the main program.
      b.frontier = before_declaratives;
      b.in_declaratives = false;
      b.i += 2;
      continue;
    }
    if (sentence_start && word == FlowWord::end &&
        (b.word_at(b.i + 1, FlowWord::program) ||
         b.word_at(b.i + 1, FlowWord::function))) {
      break;
    }
    // A paragraph or section name in Area A ends the sentence before it
    // even where no period does.
    const bool area_a = !sentence_start && t.position.column >= 8 &&
                        t.position.column <= 11 && is_label_at(b, b.i) &&
                        b.items_named.find(w) == b.items_named.end();
    if (area_a) {
      close_phrases(b);
      while (b.frame_count > 0) {
        close_frame(b);
        close_phrases(b);
      }
      merge(b, b.frontier, b.next_sentence);
      b.next_sentence.clear();
      sentence_start = true;
    }
    if (sentence_start && is_label_at(b, b.i)) {
      const bool section = b.word_at(b.i + 1, FlowWord::section);
      if (section) {
        // The section or paragraph before must be closed while the frontier is still its own,
        // before the new label's node is added.
        close_section(b);
      } else {
        close_paragraph(b);
      }
      Label l;
      l.name = w;
      l.is_section = section;
      l.declarative = b.in_declaratives;
      l.node = add_node(b);
      if (section) {
        l.end = l.node;
      } else {
        // A paragraph ahead of any section gets an empty section name, so no qualified jump
        // matches it.
        l.section = b.open_section == SIZE_MAX
                        ? std::string_view()
                        : b.labels[b.open_section].name;
      }
      const std::size_t index = b.labels.size();
      b.labels.push_back(l);
      (section ? b.open_section : b.open_paragraph) = index;
      // The map keeps the first and last index of each name's chain. A repeated name is linked
      // behind the last one, which keeps the chain in source order without walking it.
      const auto [named, added] =
          b.labels_named.try_emplace(w, index, index);
      if (!added) {
        b.labels[named->second.second].next_named = index;
        named->second.second = index;
      }
      ++b.i;
      while (b.i < b.end && !b.is_period(b.i)) ++b.i;  // SECTION [n]
      if (b.i < b.end) ++b.i;
      sentence_start = true;
      continue;
    }
    sentence_start = false;
    if (is_operand(t)) {
      ++b.i;
      continue;
    }
    if (word == FlowWord::else_) {
      close_phrases(b);
      if (b.frame_count > 0 && innermost(b).kind == FrameKind::if_) {
        Frame& f = innermost(b);
        // The ends of the THEN branch wait in the frame while the ELSE branch starts again from
        // the IF. In IF C A ELSE B, the path after A is put aside and B follows the condition, not
        // A.
        f.exits = b.frontier;
        b.frontier = f.origin;
        f.second = true;
      }
      ++b.i;
      continue;
    }
    if (word == FlowWord::when) {
      close_phrases(b);
      if (b.frame_count > 0 && innermost(b).kind == FrameKind::evaluate) {
        Frame& f = innermost(b);
        // The first WHEN has no branch before it to put aside. Each later one saves the ends of
        // the branch before, then starts again from the EVALUATE.
        if (f.second) merge(b, f.exits, b.frontier);
        f.second = true;
        b.frontier = f.origin;
        ++b.i;
        if (b.word_at(b.i, FlowWord::other)) {
          // With WHEN OTHER, no value of the subject passes the EVALUATE without taking a branch.
          f.other = true;
          ++b.i;
        }
      } else {
        // SEARCH's WHEN: a phrase that may run.
        open_frame(b, FrameKind::phrase).origin = b.frontier;
        ++b.i;
      }
      skip_condition(b);
      continue;
    }
    const std::uint8_t bits = flow_word_bits(word);
    if ((bits & FLOW_END) != 0) {
      // Only these three enders close a frame of their own. Others, such as END-READ, end the
      // phrases of their statement and leave an IF around it open.
      const bool structural = word == FlowWord::end_if ||
                              word == FlowWord::end_evaluate ||
                              word == FlowWord::end_perform;
      close_phrases(b);
      if (structural && b.frame_count > 0) {
        const FrameKind want = word == FlowWord::end_if ? FrameKind::if_
                               : word == FlowWord::end_evaluate
                                   ? FrameKind::evaluate
                                   : FrameKind::loop;
        // An ender that does not fit the innermost frame closes nothing: an END-IF directly inside
        // a loop leaves the loop open.
        if (innermost(b).kind == want) close_frame(b);
      }
      ++b.i;
      continue;
    }
    if ((bits & FLOW_PHRASE) != 0) {
      // A phrase such as NOT AT END follows its sibling, not the statements inside it, so the
      // sibling is closed before the origin is taken.
      close_phrases(b);
      open_frame(b, FrameKind::phrase).origin = b.frontier;
      ++b.i;
      while (b.i < b.end && b.is_word(b.i) &&
             !word_has(b, b.i, FLOW_VERB | FLOW_END | FLOW_BRANCH)) {
        ++b.i;  // END, KEY, ERROR, EXCEPTION...
      }
      continue;
    }
    if ((bits & FLOW_VERB) != 0) {
      // No step is taken here, so read_statement has to move past the verb itself or the loop
      // would not end.
      read_statement(b);
      continue;
    }
    ++b.i;
  }
  // The text may end without a period, or the walk may stop at END PROGRAM, so whatever is still
  // open is closed as a period would close it.
  close_phrases(b);
  while (b.frame_count > 0) close_frame(b);
  close_section(b);
  // Falling off the end ends the run.
  for (std::uint32_t from : b.frontier) add_edge(b, from, EXIT_NODE);
  // Makes the graph a cycle, so that what holds at the end of one run also reaches the start of
  // the next.
  add_edge(b, EXIT_NODE, ENTRY_NODE);
  // Must come before the node count is read below, because it may add nodes for handlers and
  // declaratives.
  link_jumps(b);
  // The edges and writes by node.
  ProcedureFlow& flow = b.flow;
  const std::uint32_t n = flow.node_count;
  // Counts each node's edges one slot to the right, then sums, so that node k owns the range from
  // first_edge[k] up to first_edge[k + 1]. Edges 0 to 1, 0 to 2 and 2 to 0 among three nodes give
  // counts 0 2 0 1 and starts 0 2 2 3; node 1 has an empty range.
  flow.first_edge.assign(n + 1, 0);
  for (const auto& [from, to] : b.edge_list) ++flow.first_edge[from + 1];
  for (std::uint32_t k = 0; k < n; ++k) {
    flow.first_edge[k + 1] += flow.first_edge[k];
  }
  flow.edges.assign(b.edge_list.size(), 0);
  // A copy of the starts serves as write positions, since first_edge itself must keep the starts.
  // Edges of one node stay in the order they were added.
  std::vector<std::uint32_t> fill(flow.first_edge.begin(),
                                  flow.first_edge.end() - 1);
  for (const auto& [from, to] : b.edge_list) flow.edges[fill[from]++] = to;
  // Only the ranges are built here. A write added out of node order would fall into another node's
  // range.
  flow.first_write.assign(n + 1, 0);
  for (std::uint32_t node : b.write_node) ++flow.first_write[node + 1];
  for (std::uint32_t k = 0; k < n; ++k) {
    flow.first_write[k + 1] += flow.first_write[k];
  }
  // Writes were added in node order, so they are in place already.
  return std::move(b.flow);
}

}  // namespace

// `begin` is the index of the first token to walk. `words` is resized to one entry for each token,
// and what it held before is lost.
ProcedureFlow read_procedure_flow(const UnitTokens& unit, std::size_t begin,
                                  StorageLayout& layout,
                                  const NameSet* relevant,
                                  std::vector<FlowWord>& words) {
  return read_flow(unit, begin, layout, relevant, words, true);
}

// Takes the same arguments and makes the same walk with pass_unkept off, so its result can be held
// against that of read_procedure_flow.
ProcedureFlow read_procedure_flow_plain(const UnitTokens& unit,
                                        std::size_t begin,
                                        StorageLayout& layout,
                                        const NameSet* relevant,
                                        std::vector<FlowWord>& words) {
  return read_flow(unit, begin, layout, relevant, words, false);
}

}  // namespace tabulon
