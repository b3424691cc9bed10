/*
 * Turns the statements of a PROCEDURE DIVISION into nodes and edges, reading tokens at b.i and
 * leaving b.i where reading goes on. The frontier holds the nodes from which control runs on into
 * the next node added. Statements that leave the normal path empty it, and the frames of open IF,
 * EVALUATE, loop and phrase blocks keep the paths that rejoin it on closing. The targets of GO TO
 * and PERFORM are only noted here, as token indices in b.jumps and b.performs, with no edge to a
 * label yet.
 */
#include "dataflow/control_flow_build.h"

namespace tabulon::flow_build {

namespace {

void read_perform(Builder& b, std::uint32_t node, const SourcePosition& at);

}  // namespace

// Frames are pooled: frame_count is the live depth and may be smaller than frames.size(). A reused
// frame still holds its last contents, so every field is reset here, and a field added to Frame
// needs a reset too.
Frame& open_frame(Builder& b, FrameKind kind) {
  if (b.frame_count == b.frames.size()) b.frames.emplace_back();
  Frame& f = b.frames[b.frame_count++];
  f.kind = kind;
  f.origin.clear();
  f.exits.clear();
  f.head = 0;
  f.second = false;
  f.other = false;
  return f;
}

// A phrase may not run at all, so the paths that stood at its start join those that reach its end.
// Stops at the first frame of another kind, which leaves an enclosing IF or loop open.
void close_phrases(Builder& b) {
  while (b.frame_count > 0 && innermost(b).kind == FrameKind::phrase) {
    merge(b, b.frontier, innermost(b).origin);
    --b.frame_count;
  }
}

// Needs an open frame, as frame_count is lowered without a check.
void close_frame(Builder& b) {
  // Its storage stays in place, for the next frame opened.
  const Frame& f = b.frames[--b.frame_count];
  switch (f.kind) {
    // Without a second branch the condition may be false and control passes the IF by, so its own
    // node joins the frontier. With one, the paths kept in exits join instead.
    case FrameKind::if_:
      merge(b, b.frontier, f.second ? f.exits : f.origin);
      break;
    // Unless other is set, no branch may match, and control then runs on from the EVALUATE node
    // itself.
    case FrameKind::evaluate:
      merge(b, b.frontier, f.exits);
      if (!f.other) merge(b, b.frontier, f.origin);
      break;
    // The end of the body goes back to the head, and the loop is left from the head or through the
    // exits that EXIT PERFORM stored. The back edges must be added before the frontier is
    // replaced, or the end of the body would be lost.
    case FrameKind::loop:
      for (std::uint32_t from : b.frontier) add_edge(b, from, f.head);
      b.frontier.assign(1, f.head);
      merge(b, b.frontier, f.exits);
      break;
    case FrameKind::phrase:
      merge(b, b.frontier, f.origin);
      break;
  }
}

// Skips a condition: up to a verb, THEN, or a word that ends a branch.
void skip_condition(Builder& b) {
  // A period or a verb is left for the caller, while THEN is consumed. In IF A = 1 THEN MOVE and
  // in IF A = 1 MOVE, b.i ends up at MOVE both times.
  while (b.i < b.end) {
    if (b.is_period(b.i)) return;
    if (b.is_word(b.i)) {
      const FlowWord w = b.word(b.i);
      if (w == FlowWord::then) {
        ++b.i;
        return;
      }
      if ((flow_word_bits(w) & (FLOW_VERB | FLOW_END | FLOW_BRANCH)) != 0) {
        return;
      }
    }
    ++b.i;
  }
}

// The paths parked by EXIT PARAGRAPH must join before the end node is added, so that it gathers
// them along with those falling through. The node is added even when no paragraph is open;
// SIZE_MAX then means that no label gets it as its end.
void close_paragraph(Builder& b) {
  merge(b, b.frontier, b.paragraph_exits);
  b.paragraph_exits.clear();
  const std::uint32_t end = add_node(b);
  if (b.open_paragraph != SIZE_MAX) b.labels[b.open_paragraph].end = end;
  b.open_paragraph = SIZE_MAX;
}

void close_section(Builder& b) {
  // The paragraph goes first, so that its end node leads on into the end of the section. EXIT
  // SECTION paths join only after that, as they bypass the end of the paragraph.
  close_paragraph(b);
  merge(b, b.frontier, b.section_exits);
  b.section_exits.clear();
  const std::uint32_t end = add_node(b);
  if (b.open_section != SIZE_MAX) b.labels[b.open_section].end = end;
  b.open_section = SIZE_MAX;
}

namespace {

// Expects a word at b.i. For A OF S it keeps the indices of A and S and moves past S; an OF or IN
// without a word after it is left unread. The section open here is kept with the name.
Jump read_jump_name(Builder& b) {
  Jump j;
  j.name = static_cast<std::uint32_t>(b.i);
  ++b.i;
  if ((b.word_at(b.i, FlowWord::of) || b.word_at(b.i, FlowWord::in)) &&
      b.is_word(b.i + 1)) {
    j.qualifier = static_cast<std::uint32_t>(b.i + 1);
    b.i += 2;
  }
  j.in_section = open_section_of(b);
  return j;
}

void read_go(Builder& b, std::uint32_t node, const SourcePosition& at) {
  if (b.word_at(b.i, FlowWord::to)) ++b.i;
  std::size_t count = 0;
  bool depending = false;
  while (!ends_operands(b, b.i)) {
    if (b.word_at(b.i, FlowWord::depending)) {
      depending = true;
      // The selector after DEPENDING must not be taken for another target, so its words are
      // skipped up to a period, a verb or a word that ends a block or branch.
      while (!b.is_period(b.i) && b.i < b.end &&
             !(word_has(b, b.i, FLOW_VERB) && !b.word_at(b.i, FlowWord::on))) {
        ++b.i;
        if (word_has(b, b.i, FLOW_END | FLOW_BRANCH)) break;
      }
      break;
    }
    if (!b.is_word(b.i)) {
      ++b.i;
      continue;
    }
    Jump j = read_jump_name(b);
    j.from = node;
    b.jumps.push_back(j);
    ++count;
  }
  if (count == 0) {
    not_followed(b, "GO TO without a target (ALTER)", at);
    return;
  }
  // GO TO A B DEPENDING ON N notes two jumps and keeps the frontier, since control falls through
  // when N is neither 1 nor 2. Without DEPENDING nothing falls through.
  if (!depending) b.frontier.clear();
}

void read_exit(Builder& b, std::uint32_t node) {
  if (b.word_at(b.i, FlowWord::program) || b.word_at(b.i, FlowWord::method) ||
      b.word_at(b.i, FlowWord::function)) {
    // Returns to a caller; in a main program it does nothing.
    add_edge(b, node, EXIT_NODE);
    ++b.i;
    return;
  }
  if (b.word_at(b.i, FlowWord::paragraph)) {
    ++b.i;
    // Parked until close_paragraph takes them in; clearing the frontier keeps the next statement
    // from being reached from here.
    merge(b, b.paragraph_exits, b.frontier);
    b.frontier.clear();
    return;
  }
  if (b.word_at(b.i, FlowWord::section)) {
    ++b.i;
    merge(b, b.section_exits, b.frontier);
    b.frontier.clear();
    return;
  }
  if (b.word_at(b.i, FlowWord::perform)) {
    ++b.i;
    const bool cycle = b.word_at(b.i, FlowWord::cycle);
    if (cycle) ++b.i;
    // Searches outwards for the innermost loop, passing over IF, EVALUATE and phrase frames. CYCLE
    // goes back to its head, and a plain EXIT PERFORM waits in its exits for close_frame. With no
    // loop open, the frontier is left as it is.
    for (std::size_t f = b.frame_count; f-- > 0;) {
      if (b.frames[f].kind != FrameKind::loop) continue;
      if (cycle) {
        for (std::uint32_t from : b.frontier) add_edge(b, from, b.frames[f].head);
      } else {
        merge(b, b.frames[f].exits, b.frontier);
      }
      b.frontier.clear();
      break;
    }
  }
}

}  // namespace

// One statement from its verb at b.i.
void read_statement(Builder& b) {
  const std::string_view verb = b.text(b.i);
  const FlowWord word = b.word(b.i);
  const SourcePosition at = b.token(b.i).position;
  ++b.i;
  if (word == FlowWord::if_) {
    const std::uint32_t node = add_node(b);
    open_frame(b, FrameKind::if_).origin.assign(1, node);
    skip_condition(b);
    return;
  }
  if (word == FlowWord::evaluate) {
    const std::uint32_t node = add_node(b);
    open_frame(b, FrameKind::evaluate).origin.assign(1, node);
    // The EVALUATE node does not run straight into what follows; it is kept as the frame's origin.
    // The subject is skipped up to the first WHEN.
    b.frontier.clear();
    while (b.i < b.end && !b.word_at(b.i, FlowWord::when) &&
           !b.is_period(b.i) && !b.word_at(b.i, FlowWord::end_evaluate)) {
      ++b.i;
    }
    return;
  }
  if (word == FlowWord::search) {
    // SEARCH ... [AT END ...] WHEN cond ... : each phrase may run.
    const std::uint32_t node = add_node(b);
    havoc_operands(b, node, verb, word, at);
    return;
  }
  if (word == FlowWord::next) {
    if (b.word_at(b.i, FlowWord::sentence)) ++b.i;
    const std::uint32_t node = add_node(b);
    // Parked apart from the frontier, because control resumes after the period and not at the next
    // statement.
    b.next_sentence.push_back(node);
    b.frontier.clear();
    return;
  }
  const std::uint8_t bits = flow_word_bits(word);
  // With DECLARATIVES, an I/O verb needs a node even when it writes nothing, since a declarative
  // section may run there.
  const bool io = (bits & FLOW_IO) != 0 && b.has_declaratives;
  const bool controls = io || (bits & FLOW_CONTROL) != 0;
  if (!controls) {
    // A statement that only writes data is a node only when it writes
    // something the analysis follows: the others change no state, and
    // leaving them out keeps the graph to the statements that matter.
    if (word != FlowWord::set && (bits & FLOW_QUIET) == 0 &&
        pass_unkept_statement(b, word)) {
      return;
    }
    // The writes are recorded under the number the next node will get, and the node is added only
    // if there were any. With node_count at 7, a MOVE that writes becomes node 7; one that writes
    // nothing leaves 7 to a later statement. No reader called in between may add a node.
    const std::uint32_t node = b.flow.node_count;
    const std::size_t before = b.flow.writes.size();
    if (word == FlowWord::move) {
      read_move(b, node, at);
    } else if (word == FlowWord::set) {
      read_set(b, node, at);
    } else if (word == FlowWord::initialize) {
      read_initialize(b, node, at);
    } else if ((bits & FLOW_QUIET) != 0) {
      while (!ends_operands(b, b.i)) ++b.i;
    } else {
      havoc_operands(b, node, verb, word, at);
    }
    if (b.flow.writes.size() != before) add_node(b);
    return;
  }
  const std::uint32_t node = add_node(b);
  switch (word) {
    case FlowWord::call:
      read_call(b, node, at);
      break;
    case FlowWord::exec:
    case FlowWord::execute:
      read_exec(b, node, at);
      break;
    case FlowWord::perform:
      read_perform(b, node, at);
      break;
    case FlowWord::go:
      read_go(b, node, at);
      break;
    case FlowWord::goback:
      add_edge(b, node, EXIT_NODE);
      b.frontier.clear();
      break;
    case FlowWord::stop:
      // Only STOP RUN ends the run. Any other STOP keeps its node in the frontier.
      if (b.word_at(b.i, FlowWord::run)) {
        ++b.i;
        add_edge(b, node, EXIT_NODE);
        b.frontier.clear();
      } else {
        while (!ends_operands(b, b.i)) ++b.i;
      }
      break;
    case FlowWord::exit:
      read_exit(b, node);
      break;
    case FlowWord::alter:
      not_followed(b, "ALTER", at);
      while (!ends_operands(b, b.i)) ++b.i;
      break;
    case FlowWord::entry:
      // A second way into the unit, on top of falling through from the statement before.
      add_edge(b, ENTRY_NODE, node);
      while (!ends_operands(b, b.i)) ++b.i;
      break;
    case FlowWord::sort:
    case FlowWord::merge:
      // INPUT and OUTPUT PROCEDURE ranges run as if PERFORMed.
      while (!ends_operands(b, b.i)) {
        if (b.word_at(b.i, FlowWord::procedure)) {
          ++b.i;
          if (b.word_at(b.i, FlowWord::is)) ++b.i;
          if (!b.is_word(b.i)) continue;
          PerformRange r;
          r.call = node;
          r.first = read_jump_name(b);
          if ((b.word_at(b.i, FlowWord::thru) ||
               b.word_at(b.i, FlowWord::through)) &&
              b.is_word(b.i + 1)) {
            ++b.i;
            r.last = read_jump_name(b);
          }
          // The range returns to the SORT or MERGE node itself and may be passed by, so an input
          // and an output range can run one after the other through that node.
          r.loops = true;
          r.back = node;
          b.performs.push_back(r);
          continue;
        }
        ++b.i;
      }
      break;
    default:
      // The I/O verbs of a unit with DECLARATIVES.
      if ((bits & FLOW_QUIET) != 0) {
        while (!ends_operands(b, b.i)) ++b.i;
      } else {
        havoc_operands(b, node, verb, word, at);
      }
      break;
  }
  if (io) b.io_nodes.push_back(node);
}

namespace {

void read_perform(Builder& b, std::uint32_t node, const SourcePosition& at) {
  const FlowWord first = b.word(b.i);
  // Decides between a body that follows in place and a named range. PERFORM N TIMES is in place
  // because TIMES comes second; in PERFORM P N TIMES the second word is N, so P is a label.
  const bool inline_options =
      b.i >= b.end || b.is_period(b.i) ||
      (b.is_word(b.i) &&
       (first == FlowWord::until || first == FlowWord::varying ||
        first == FlowWord::with || first == FlowWord::test ||
        first == FlowWord::forever ||
        (flow_word_bits(first) & FLOW_VERB) != 0 ||
        b.word_at(b.i + 1, FlowWord::times)));
  if (inline_options) {
    // The options: a VARYING counter changes, the rest is read.
    while (b.i < b.end && !b.is_period(b.i)) {
      if (b.word_at(b.i, FlowWord::varying) ||
          b.word_at(b.i, FlowWord::after)) {
        ++b.i;
        if (could_be_ref(b, b.i)) {
          unknown_write(b, node, read_ref(b), "PERFORM VARYING", at);
        }
        continue;
      }
      if (word_has(b, b.i, FLOW_VERB) ||
          b.word_at(b.i, FlowWord::end_perform)) {
        break;
      }
      ++b.i;
    }
    // The options belong to the head, which is run again for each pass; close_frame leads the end
    // of the body back to it.
    open_frame(b, FrameKind::loop).head = node;
    return;
  }
  PerformRange r;
  r.call = node;
  r.first = read_jump_name(b);
  if ((b.word_at(b.i, FlowWord::thru) || b.word_at(b.i, FlowWord::through)) &&
      b.is_word(b.i + 1)) {
    ++b.i;
    r.last = read_jump_name(b);
  }
  while (!ends_operands(b, b.i)) {
    const FlowWord w = b.word(b.i);
    if (w == FlowWord::times || w == FlowWord::until ||
        w == FlowWord::varying || w == FlowWord::forever) {
      // These options allow zero passes, which decides below whether control may go around the
      // range.
      r.loops = true;
    }
    if (b.word_at(b.i, FlowWord::varying) || b.word_at(b.i, FlowWord::after)) {
      ++b.i;
      if (could_be_ref(b, b.i)) {
        unknown_write(b, node, read_ref(b), "PERFORM VARYING", at);
      }
      continue;
    }
    if (b.word_at(b.i, FlowWord::until)) {
      ++b.i;
      skip_condition(b);
      continue;
    }
    ++b.i;
  }
  // The range runs and returns to the node after this one.
  b.frontier.clear();
  const std::uint32_t back = add_node(b);
  r.back = back;
  // If the call is node 4, back is node 5. A plain PERFORM P gets no edge from 4 to 5, so what
  // follows is reached only by way of the range; PERFORM P UNTIL adds that edge.
  if (r.loops) add_edge(b, node, back);
  b.performs.push_back(r);
}

}  // namespace

}  // namespace tabulon::flow_build
