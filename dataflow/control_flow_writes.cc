#include "dataflow/control_flow_build.h"

namespace tabulon::flow_build {

void read_move(Builder& b, std::uint32_t node, const SourcePosition& at) {
  Write w;
  w.at = at;
  bool corresponding = false;
  if (b.word_at(b.i, "CORR") || b.word_at(b.i, "CORRESPONDING")) {
    corresponding = true;
    ++b.i;
  }
  if (b.i < b.end && b.token(b.i).kind == TokenKind::literal) {
    w.kind = WriteKind::literal;
    w.text = b.text(b.i);
    ++b.i;
    while (b.word_at(b.i, "&") && b.i + 1 < b.end &&
           b.token(b.i + 1).kind == TokenKind::literal) {
      w.text += b.text(b.i + 1);
      b.i += 2;
    }
  } else if (b.is_word(b.i) &&
             is_one_of(b.text(b.i), {"SPACE", "SPACES", "ZERO", "ZEROS",
                                     "ZEROES"})) {
    const bool space = is_one_of(b.text(b.i), {"SPACE", "SPACES"});
    w.kind = space ? WriteKind::initialize : WriteKind::unknown;
    w.text = space ? "" : "MOVE ZERO";
    ++b.i;
  } else if (b.i < b.end && b.token(b.i).kind == TokenKind::other_literal) {
    w.kind = WriteKind::unknown;
    w.text = "MOVE of a literal that can name no program (X'..', N'..')";
    ++b.i;
  } else if (b.word_at(b.i, "ALL") || b.word_at(b.i, "FUNCTION") ||
             !b.is_word(b.i) || !could_be_ref(b, b.i)) {
    w.kind = WriteKind::unknown;
    w.text = "MOVE of a value not followed";
    while (!b.word_at(b.i, "TO") && !ends_operands(b, b.i)) ++b.i;
  } else {
    w.source = read_ref(b);
    w.kind = WriteKind::copy;
    if (w.source.reference_modified) {
      w.kind = WriteKind::unknown;
      w.text = "MOVE of part of " + std::string(w.source.name);
    }
  }
  if (corresponding) {
    w.kind = WriteKind::unknown;
    w.text = "MOVE CORRESPONDING";
  }
  while (!b.word_at(b.i, "TO") && !ends_operands(b, b.i)) ++b.i;
  if (!b.word_at(b.i, "TO")) return;
  ++b.i;
  while (!ends_operands(b, b.i)) {
    if (!could_be_ref(b, b.i)) {
      ++b.i;
      continue;
    }
    Write each = w;
    each.target = read_ref(b);
    if (each.target.reference_modified) {
      each.kind = WriteKind::unknown;
      each.text = "MOVE to part of " + std::string(each.target.name);
    }
    if (each.target.item == NO_ITEM && !each.target.ambiguous) {
      unknown_write(b, node, each.target, "MOVE", at);
      continue;
    }
    add_write(b, node, std::move(each));
  }
}

void read_set(Builder& b, std::uint32_t node, const SourcePosition& at) {
  const std::size_t start = b.i;
  std::size_t to = b.i;
  while (!ends_operands(b, to) && !b.word_at(to, "TO") &&
         !b.word_at(to, "UP") && !b.word_at(to, "DOWN")) {
    ++to;
  }
  const bool to_true = b.word_at(to, "TO") && b.word_at(to + 1, "TRUE");
  while (b.i < to) {
    if (!could_be_ref(b, b.i)) {
      ++b.i;
      continue;
    }
    const std::size_t name_at = b.i;
    DataRef ref = read_ref(b);
    if (to_true) {
      const std::string_view name = b.text(name_at);
      const ConditionName* found = nullptr;
      for (const ConditionName& c : b.layout.conditions) {
        if (same_word(c.name, name)) found = found == nullptr ? &c : nullptr;
      }
      if (found == nullptr) continue;
      Write w;
      w.at = at;
      w.via = found->name;
      w.target.name = b.layout.items[found->item].name;
      w.target.item = found->item;
      w.target.subscripted = ref.subscripted;
      w.target.subscripts = ref.subscripts;
      w.target.at = ref.at;
      if (found->has_literal) {
        w.kind = WriteKind::condition;
        w.text = found->literal;
      } else {
        w.kind = WriteKind::unknown;
        w.text = "SET " + std::string(found->name) + " TO TRUE";
      }
      add_write(b, node, std::move(w));
    } else {
      unknown_write(b, node, std::move(ref), "SET", at);
    }
  }
  static_cast<void>(start);
  while (!ends_operands(b, b.i)) ++b.i;
}

void read_initialize(Builder& b, std::uint32_t node,
                     const SourcePosition& at) {
  std::vector<DataRef> refs;
  bool plain = true;
  while (!ends_operands(b, b.i)) {
    if (is_one_of(b.text(b.i), {"REPLACING", "WITH", "TO", "DEFAULT", "ALL",
                                "FILLER", "VALUE"})) {
      plain = false;
      ++b.i;
      continue;
    }
    if (could_be_ref(b, b.i) && plain) {
      refs.push_back(read_ref(b));
      continue;
    }
    ++b.i;
  }
  for (DataRef& ref : refs) {
    if (plain && ref.item != NO_ITEM && !ref.reference_modified) {
      Write w;
      w.kind = WriteKind::initialize;
      w.target = std::move(ref);
      w.at = at;
      add_write(b, node, std::move(w));
    } else {
      unknown_write(b, node, std::move(ref), "INITIALIZE", at);
    }
  }
}

// CALL target [USING ...] [RETURNING x]: the site, then what the callee
// may change.
void read_call(Builder& b, std::uint32_t node, const SourcePosition& at) {
  while (b.is_word(b.i) &&
         is_one_of(b.text(b.i), {"STATIC", "STDCALL", "WINAPI", "PASCAL",
                                 "CDECL", "FASTCALL"})) {
    ++b.i;
  }
  if (b.is_word(b.i) && b.i + 1 < b.end &&
      b.token(b.i + 1).kind == TokenKind::literal) {
    ++b.i;  // a call convention's mnemonic name
  }
  if (b.i < b.end && b.token(b.i).kind == TokenKind::word &&
      could_be_ref(b, b.i) && !ends_operands(b, b.i)) {
    FlowSite site;
    site.verb = at;
    site.target = read_ref(b);
    site.node = node;
    b.flow.sites.push_back(std::move(site));
  } else if (b.i < b.end && !ends_operands(b, b.i)) {
    ++b.i;
  }
  bool by_reference = true;
  while (!ends_operands(b, b.i)) {
    const std::string_view w = b.text(b.i);
    if (b.word_at(b.i, "REFERENCE")) {
      by_reference = true;
    } else if (b.word_at(b.i, "CONTENT") || b.word_at(b.i, "VALUE")) {
      by_reference = false;
    } else if (b.word_at(b.i, "RETURNING")) {
      by_reference = true;
    } else if (is_one_of(w, {"USING", "BY", "OMITTED"})) {
    } else if (could_be_ref(b, b.i)) {
      DataRef ref = read_ref(b);
      if (by_reference) {
        unknown_write(b, node, std::move(ref),
                      "CALL USING BY REFERENCE", at);
      }
      continue;
    }
    ++b.i;
  }
  Write shared;
  shared.kind = WriteKind::shared;
  shared.text = "the CALL may change EXTERNAL and GLOBAL items";
  shared.at = at;
  add_write(b, node, std::move(shared));
}

// EXEC ... END-EXEC.
void read_exec(Builder& b, std::uint32_t node, const SourcePosition& at) {
  const bool cics = b.word_at(b.i, "CICS");
  const bool sql = b.word_at(b.i, "SQL");
  if (cics || sql) ++b.i;
  std::string_view command = b.is_word(b.i) ? b.text(b.i) : "";
  std::string_view option;
  bool handle = cics && same_word(command, "HANDLE");
  bool ends_run = cics && is_one_of(command, {"RETURN", "XCTL", "ABEND"});
  // A command that only sets up handling raises no condition itself.
  if (cics && !is_one_of(command, {"HANDLE", "IGNORE", "PUSH", "POP"})) {
    b.cics_nodes.push_back(node);
  }
  int depth = 0;
  for (; b.i < b.end; ++b.i) {
    const UnitToken& t = b.token(b.i);
    if (t.kind == TokenKind::period) break;
    if (t.kind == TokenKind::word && same_word(b.text(b.i), "END-EXEC")) {
      ++b.i;
      break;
    }
    if (t.kind == TokenKind::open_parenthesis) {
      ++depth;
      continue;
    }
    if (t.kind == TokenKind::close_parenthesis) {
      if (depth > 0) --depth;
      continue;
    }
    if (t.kind != TokenKind::word) continue;
    const std::string_view w = b.text(b.i);
    if (depth == 0) {
      option = w;
      continue;
    }
    if (handle && depth == 1) {
      // HANDLE CONDITION cond(label), HANDLE AID key(label), HANDLE ABEND
      // LABEL(label): the label may get control from any later command.
      if (!same_word(option, "PROGRAM")) {
        Jump j;
        j.name = w;
        j.at = t.position;
        j.in_section = b.open_section == SIZE_MAX
                           ? std::string_view()
                           : b.labels[b.open_section].name;
        b.handlers.push_back(j);
      }
      continue;
    }
    if (cics && depth == 1 &&
        ((is_one_of(command, {"LINK", "XCTL"}) &&
          same_word(option, "PROGRAM")) ||
         (is_one_of(command, {"RETURN", "START", "RUN"}) &&
          same_word(option, "TRANSID")))) {
      FlowSite site;
      site.verb = at;
      const std::size_t keep = b.i;
      site.target = read_ref(b);
      b.i = keep;
      site.node = node;
      b.flow.sites.push_back(std::move(site));
      continue;
    }
    if (cics && is_one_of(option, {"PROGRAM", "TRANSID", "FROM", "MAP",
                                   "MAPSET", "FILE", "DATASET", "QUEUE",
                                   "QNAME", "SYSID", "ABCODE", "LABEL",
                                   "TERMID", "RIDFLD", "FROMLENGTH",
                                   "KEYLENGTH", "ITEM"})) {
      continue;  // read only
    }
    std::string_view name = w;
    if (sql) {
      if (name.empty() || name[0] != ':') continue;
      name.remove_prefix(1);
    }
    DataRef ref;
    ref.name = name;
    ref.at = t.position;
    resolve(b, ref, {});
    if (ref.item != NO_ITEM || ref.ambiguous) {
      unknown_write(b, node, std::move(ref),
                    std::string(cics ? "EXEC CICS " : "EXEC ") +
                        std::string(command),
                    at);
    }
  }
  if (ends_run) {
    add_edge(b, node, EXIT_NODE);
    b.frontier.clear();
  }
}

}  // namespace tabulon::flow_build
