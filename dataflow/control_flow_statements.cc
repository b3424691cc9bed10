#include "dataflow/control_flow_build.h"

namespace tabulon::flow_build {

namespace {

void read_perform(Builder& b, std::uint32_t node, const SourcePosition& at);

}  // namespace

void close_phrases(Builder& b) {
  while (!b.frames.empty() && b.frames.back().kind == FrameKind::phrase) {
    merge(b.frontier, b.frames.back().origin);
    b.frames.pop_back();
  }
}

void close_frame(Builder& b) {
  Frame f = std::move(b.frames.back());
  b.frames.pop_back();
  switch (f.kind) {
    case FrameKind::if_:
      merge(b.frontier, f.second ? f.exits : f.origin);
      break;
    case FrameKind::evaluate:
      merge(b.frontier, f.exits);
      if (!f.other) merge(b.frontier, f.origin);
      break;
    case FrameKind::loop:
      for (std::uint32_t from : b.frontier) add_edge(b, from, f.head);
      b.frontier.assign(1, f.head);
      merge(b.frontier, f.exits);
      break;
    case FrameKind::phrase:
      merge(b.frontier, f.origin);
      break;
  }
}

// Skips a condition: up to a verb, THEN, or a word that ends a branch.
void skip_condition(Builder& b) {
  while (b.i < b.end) {
    if (b.is_period(b.i)) return;
    if (b.is_word(b.i)) {
      const std::string_view w = b.text(b.i);
      if (same_word(w, "THEN")) {
        ++b.i;
        return;
      }
      if (is_verb(w) || is_end_word(w) || is_one_of(w, {"ELSE", "WHEN"})) {
        return;
      }
    }
    ++b.i;
  }
}

void close_paragraph(Builder& b) {
  merge(b.frontier, b.paragraph_exits);
  b.paragraph_exits.clear();
  const std::uint32_t end = add_node(b);
  if (b.open_paragraph != SIZE_MAX) b.labels[b.open_paragraph].end = end;
  b.open_paragraph = SIZE_MAX;
}

void close_section(Builder& b) {
  close_paragraph(b);
  merge(b.frontier, b.section_exits);
  b.section_exits.clear();
  const std::uint32_t end = add_node(b);
  if (b.open_section != SIZE_MAX) b.labels[b.open_section].end = end;
  b.open_section = SIZE_MAX;
}

namespace {

Jump read_jump_name(Builder& b) {
  Jump j;
  j.at = b.token(b.i).position;
  j.name = b.text(b.i);
  ++b.i;
  if ((b.word_at(b.i, "OF") || b.word_at(b.i, "IN")) && b.is_word(b.i + 1)) {
    j.qualifier = b.text(b.i + 1);
    b.i += 2;
  }
  j.in_section =
      b.open_section == SIZE_MAX ? std::string_view() : b.labels[b.open_section].name;
  return j;
}

void read_go(Builder& b, std::uint32_t node, const SourcePosition& at) {
  if (b.word_at(b.i, "TO")) ++b.i;
  std::size_t count = 0;
  bool depending = false;
  while (!ends_operands(b, b.i)) {
    if (b.word_at(b.i, "DEPENDING")) {
      depending = true;
      while (!b.is_period(b.i) && b.i < b.end &&
             !(b.is_word(b.i) && is_verb(b.text(b.i)) &&
               !b.word_at(b.i, "ON"))) {
        ++b.i;
        if (b.is_word(b.i) && (is_end_word(b.text(b.i)) ||
                               is_one_of(b.text(b.i), {"ELSE", "WHEN"}))) {
          break;
        }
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
  if (!depending) b.frontier.clear();
}

void read_exit(Builder& b, std::uint32_t node) {
  if (b.word_at(b.i, "PROGRAM") || b.word_at(b.i, "METHOD") ||
      b.word_at(b.i, "FUNCTION")) {
    // Returns to a caller; in a main program it does nothing.
    add_edge(b, node, EXIT_NODE);
    ++b.i;
    return;
  }
  if (b.word_at(b.i, "PARAGRAPH")) {
    ++b.i;
    merge(b.paragraph_exits, b.frontier);
    b.frontier.clear();
    return;
  }
  if (b.word_at(b.i, "SECTION")) {
    ++b.i;
    merge(b.section_exits, b.frontier);
    b.frontier.clear();
    return;
  }
  if (b.word_at(b.i, "PERFORM")) {
    ++b.i;
    const bool cycle = b.word_at(b.i, "CYCLE");
    if (cycle) ++b.i;
    for (std::size_t f = b.frames.size(); f-- > 0;) {
      if (b.frames[f].kind != FrameKind::loop) continue;
      if (cycle) {
        for (std::uint32_t from : b.frontier) add_edge(b, from, b.frames[f].head);
      } else {
        merge(b.frames[f].exits, b.frontier);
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
  const SourcePosition at = b.token(b.i).position;
  ++b.i;
  if (same_word(verb, "IF")) {
    const std::uint32_t node = add_node(b);
    Frame f;
    f.kind = FrameKind::if_;
    f.origin.assign(1, node);
    b.frames.push_back(std::move(f));
    skip_condition(b);
    return;
  }
  if (same_word(verb, "EVALUATE")) {
    const std::uint32_t node = add_node(b);
    Frame f;
    f.kind = FrameKind::evaluate;
    f.origin.assign(1, node);
    b.frames.push_back(std::move(f));
    b.frontier.clear();
    while (b.i < b.end && !b.word_at(b.i, "WHEN") && !b.is_period(b.i) &&
           !b.word_at(b.i, "END-EVALUATE")) {
      ++b.i;
    }
    return;
  }
  if (same_word(verb, "SEARCH")) {
    // SEARCH ... [AT END ...] WHEN cond ... : each phrase may run.
    const std::uint32_t node = add_node(b);
    havoc_operands(b, node, verb, at);
    return;
  }
  if (same_word(verb, "NEXT")) {
    if (b.word_at(b.i, "SENTENCE")) ++b.i;
    const std::uint32_t node = add_node(b);
    b.next_sentence.push_back(node);
    b.frontier.clear();
    return;
  }
  const bool io = is_io_verb(verb) && b.has_declaratives;
  const bool controls =
      io || is_one_of(verb, {"CALL", "EXEC", "EXECUTE", "PERFORM", "GO",
                             "GOBACK", "STOP", "EXIT", "ALTER", "ENTRY",
                             "SORT", "MERGE"});
  if (!controls) {
    // A statement that only writes data is a node only when it writes
    // something the analysis follows: the others change no state, and
    // leaving them out keeps the graph to the statements that matter.
    const std::uint32_t node = b.flow.node_count;
    const std::size_t before = b.flow.writes.size();
    if (same_word(verb, "MOVE")) {
      read_move(b, node, at);
    } else if (same_word(verb, "SET")) {
      read_set(b, node, at);
    } else if (same_word(verb, "INITIALIZE")) {
      read_initialize(b, node, at);
    } else if (is_one_of(verb, {"DISPLAY", "CONTINUE", "CANCEL", "OPEN",
                                "CLOSE", "WRITE", "REWRITE", "DELETE",
                                "START", "USE", "EXHIBIT", "RELEASE",
                                "COMMIT", "ROLLBACK", "UNLOCK", "READY",
                                "RESET"})) {
      while (!ends_operands(b, b.i)) ++b.i;
    } else {
      havoc_operands(b, node, verb, at);
    }
    if (b.flow.writes.size() != before) add_node(b);
    return;
  }
  const std::uint32_t node = add_node(b);
  if (same_word(verb, "CALL")) {
    read_call(b, node, at);
  } else if (same_word(verb, "EXEC") || same_word(verb, "EXECUTE")) {
    read_exec(b, node, at);
  } else if (same_word(verb, "PERFORM")) {
    read_perform(b, node, at);
  } else if (same_word(verb, "GO")) {
    read_go(b, node, at);
  } else if (same_word(verb, "GOBACK")) {
    add_edge(b, node, EXIT_NODE);
    b.frontier.clear();
  } else if (same_word(verb, "STOP")) {
    if (b.word_at(b.i, "RUN")) {
      ++b.i;
      add_edge(b, node, EXIT_NODE);
      b.frontier.clear();
    } else {
      while (!ends_operands(b, b.i)) ++b.i;
    }
  } else if (same_word(verb, "EXIT")) {
    read_exit(b, node);
  } else if (same_word(verb, "ALTER")) {
    not_followed(b, "ALTER", at);
    while (!ends_operands(b, b.i)) ++b.i;
  } else if (same_word(verb, "ENTRY")) {
    add_edge(b, ENTRY_NODE, node);
    while (!ends_operands(b, b.i)) ++b.i;
  } else if (is_one_of(verb, {"DISPLAY", "CONTINUE", "CANCEL", "OPEN",
                              "CLOSE", "WRITE", "REWRITE", "DELETE", "START",
                              "USE", "EXHIBIT", "RELEASE", "COMMIT",
                              "ROLLBACK", "UNLOCK", "READY", "RESET"})) {
    while (!ends_operands(b, b.i)) ++b.i;
  } else if (is_one_of(verb, {"SORT", "MERGE"})) {
    // INPUT and OUTPUT PROCEDURE ranges run as if PERFORMed.
    while (!ends_operands(b, b.i)) {
      if (b.word_at(b.i, "PROCEDURE")) {
        ++b.i;
        if (b.word_at(b.i, "IS")) ++b.i;
        if (!b.is_word(b.i)) continue;
        PerformRange r;
        r.call = node;
        r.first = read_jump_name(b);
        if ((b.word_at(b.i, "THRU") || b.word_at(b.i, "THROUGH")) &&
            b.is_word(b.i + 1)) {
          ++b.i;
          r.last = read_jump_name(b);
        }
        r.loops = true;
        r.back = node;
        b.performs.push_back(r);
        continue;
      }
      ++b.i;
    }
  } else {
    havoc_operands(b, node, verb, at);
  }
  if (io) b.io_nodes.push_back(node);
}

namespace {

void read_perform(Builder& b, std::uint32_t node, const SourcePosition& at) {
  const bool inline_options =
      b.i >= b.end || b.is_period(b.i) ||
      (b.is_word(b.i) &&
       (is_one_of(b.text(b.i),
                  {"UNTIL", "VARYING", "WITH", "TEST", "FOREVER"}) ||
        is_verb(b.text(b.i)) || b.word_at(b.i + 1, "TIMES")));
  if (inline_options) {
    Frame f;
    f.kind = FrameKind::loop;
    f.head = node;
    // The options: a VARYING counter changes, the rest is read.
    while (b.i < b.end && !b.is_period(b.i)) {
      if (b.word_at(b.i, "VARYING") || b.word_at(b.i, "AFTER")) {
        ++b.i;
        if (could_be_ref(b, b.i)) {
          unknown_write(b, node, read_ref(b), "PERFORM VARYING", at);
        }
        continue;
      }
      if (b.is_word(b.i) && (is_verb(b.text(b.i)) ||
                             same_word(b.text(b.i), "END-PERFORM"))) {
        break;
      }
      ++b.i;
    }
    b.frames.push_back(std::move(f));
    return;
  }
  PerformRange r;
  r.call = node;
  r.first = read_jump_name(b);
  if ((b.word_at(b.i, "THRU") || b.word_at(b.i, "THROUGH")) &&
      b.is_word(b.i + 1)) {
    ++b.i;
    r.last = read_jump_name(b);
  }
  while (!ends_operands(b, b.i)) {
    if (is_one_of(b.text(b.i), {"TIMES", "UNTIL", "VARYING", "FOREVER"})) {
      r.loops = true;
    }
    if (b.word_at(b.i, "VARYING") || b.word_at(b.i, "AFTER")) {
      ++b.i;
      if (could_be_ref(b, b.i)) {
        unknown_write(b, node, read_ref(b), "PERFORM VARYING", at);
      }
      continue;
    }
    if (b.word_at(b.i, "UNTIL")) {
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
  if (r.loops) add_edge(b, node, back);
  b.performs.push_back(r);
}

}  // namespace

}  // namespace tabulon::flow_build
