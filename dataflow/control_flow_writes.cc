/*
 * Reads the operands of statements that change data or call programs, and records what each may
 * write under a given node number. A write whose value can be told keeps it as a literal, a copy
 * or a condition's value; otherwise it is recorded as unknown with a text giving the reason. CALL
 * and some CICS commands also record a site, the place where a data item names the program or
 * transaction. The readers move b.i past what they consume, while pass_unkept_statement moves it
 * only when it can skip the whole statement.
 */
#include "dataflow/control_flow_build.h"

namespace tabulon::flow_build {

// Returns true with b.i past the operands, or false with b.i untouched, so that the caller can
// still read the statement in full. Without a set of relevant names nothing is passed over.
bool pass_unkept_statement(Builder& b, FlowWord verb) {
  if (b.relevant == nullptr || !b.pass_unkept) return false;
  if (verb == FlowWord::move) {
    // CORR by text: the value's name needs no FlowWord.
    std::size_t source = b.i;
    if (b.is_word(source) && (same_word(b.text(source), "CORR") ||
                              same_word(b.text(source), "CORRESPONDING"))) {
      ++source;
    }
    // read_move takes a word there as the value's name even where it
    // would end the operands (MOVE IF TO X).
    if (b.is_word(source) && ends_operands(b, source)) return false;
  }
  std::size_t k = b.i;
  for (; !ends_operands(b, k); ++k) {
    const UnitToken& t = b.token(k);
    // Inside parentheses a verb may be read as a subscript, so the full reading can go on beyond
    // where this scan would stop: in N (MOVE 'Y' TO P) the MOVE starts no statement.
    if (t.kind == TokenKind::open_parenthesis) return false;
    if (t.kind != TokenKind::word) continue;
    const std::string_view w = b.text(k);
    // OF and IN are refused for the same reason, as N OF MOVE takes MOVE as a qualifier. A name
    // that may be known needs its write recorded.
    if (may_be_known(b, w) || same_word(w, "OF") || same_word(w, "IN")) {
      return false;
    }
  }
  b.i = k;
  return true;
}

// Builds one Write from the source, then copies it for each target. MOVE U TO P Q(1:2) gives P a
// copy of U, but Q an unknown value, as only part of it changes.
void read_move(Builder& b, std::uint32_t node, const SourcePosition& at) {
  Write w;
  w.at = at;
  bool corresponding = false;
  if (b.word_at(b.i, FlowWord::corr) ||
      b.word_at(b.i, FlowWord::corresponding)) {
    corresponding = true;
    ++b.i;
  }
  if (b.i < b.end && b.token(b.i).kind == TokenKind::literal) {
    w.kind = WriteKind::literal;
    w.text = b.text(b.i);
    ++b.i;
    // Joined literals count as one value, so 'A' & 'B' gives AB. An ampersand without a literal
    // after it is not consumed.
    while (b.word_at(b.i, FlowWord::ampersand) && b.i + 1 < b.end &&
           b.token(b.i + 1).kind == TokenKind::literal) {
      w.text += b.text(b.i + 1);
      b.i += 2;
    }
  } else if (b.word_at(b.i, FlowWord::space) ||
             b.word_at(b.i, FlowWord::spaces) ||
             b.word_at(b.i, FlowWord::zero) ||
             b.word_at(b.i, FlowWord::zeros) ||
             b.word_at(b.i, FlowWord::zeroes)) {
    // SPACE becomes an initialize with no text, while the ZERO forms become unknown and carry
    // their reason.
    const bool space =
        b.word_at(b.i, FlowWord::space) || b.word_at(b.i, FlowWord::spaces);
    w.kind = space ? WriteKind::initialize : WriteKind::unknown;
    w.text = space ? "" : "MOVE ZERO";
    ++b.i;
  } else if (b.i < b.end && b.token(b.i).kind == TokenKind::other_literal) {
    w.kind = WriteKind::unknown;
    w.text = "MOVE of a literal that can name no program (X'..', N'..')";
    ++b.i;
  } else if (b.word_at(b.i, FlowWord::all) ||
             b.word_at(b.i, FlowWord::function) || !b.is_word(b.i) ||
             !could_be_ref(b, b.i)) {
    w.kind = WriteKind::unknown;
    w.text = "MOVE of a value not followed";
    while (!b.word_at(b.i, FlowWord::to) && !ends_operands(b, b.i)) ++b.i;
  } else {
    w.source = read_ref(b);
    w.kind = WriteKind::copy;
    // Part of an item is not the value that the item holds, so this cannot stay a copy.
    if (w.source.reference_modified) {
      w.kind = WriteKind::unknown;
      w.text = "MOVE of part of " + std::string(w.source.name);
    }
  }
  // Set only after the source has been read, so that b.i has moved past it whatever its kind.
  if (corresponding) {
    w.kind = WriteKind::unknown;
    w.text = "MOVE CORRESPONDING";
  }
  while (!b.word_at(b.i, FlowWord::to) && !ends_operands(b, b.i)) ++b.i;
  // Without TO there are no targets, and nothing is written.
  if (!b.word_at(b.i, FlowWord::to)) return;
  ++b.i;
  while (!ends_operands(b, b.i)) {
    if (!could_be_ref(b, b.i)) {
      ++b.i;
      continue;
    }
    // A fresh copy, because the change of kind for one target must not carry over to the next.
    Write each = w;
    each.target = read_ref(b);
    if (each.target.reference_modified) {
      each.kind = WriteKind::unknown;
      each.text = "MOVE to part of " + std::string(each.target.name);
    }
    // A target that resolves to no item goes to unknown_write. An ambiguous one goes on to
    // add_write with its kind kept.
    if (each.target.item == NO_ITEM && !each.target.ambiguous) {
      unknown_write(b, node, each.target, "MOVE", at);
      continue;
    }
    add_write(b, node, std::move(each));
  }
}

// The names before TO, UP or DOWN are the ones written, so that word is found first. What comes
// after it is only skipped.
void read_set(Builder& b, std::uint32_t node, const SourcePosition& at) {
  const std::size_t start = b.i;
  std::size_t to = b.i;
  while (!ends_operands(b, to) && !b.word_at(to, FlowWord::to) &&
         !b.word_at(to, FlowWord::up) && !b.word_at(to, FlowWord::down)) {
    ++to;
  }
  // Settled before the names are read, because it decides whether they are condition names or
  // items.
  const bool to_true =
      b.word_at(to, FlowWord::to) && b.word_at(to + 1, FlowWord::true_);
  while (b.i < to) {
    if (!could_be_ref(b, b.i)) {
      ++b.i;
      continue;
    }
    // Kept because read_ref moves b.i, and the condition is looked up by the text of its first
    // word.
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
      // The write goes to the item that the condition belongs to, with the subscripts given on the
      // condition name. With 88 P-MENU VALUE 'MENU' under P, SET P-MENU TO TRUE writes MENU to P.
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
      // SET TO a value, UP BY and DOWN BY all leave the new value unknown.
      unknown_write(b, node, std::move(ref), "SET", at);
    }
  }
  static_cast<void>(start);
  while (!ends_operands(b, b.i)) ++b.i;
}

// Targets are collected first and written afterwards, because a REPLACING that comes after them
// changes what they receive. In INITIALIZE P REPLACING ALPHANUMERIC BY Q, P is collected while
// plain holds and is then written as unknown; Q is only read and is not collected.
void read_initialize(Builder& b, std::uint32_t node,
                     const SourcePosition& at) {
  std::vector<DataRef> refs;
  bool plain = true;
  while (!ends_operands(b, b.i)) {
    const FlowWord w = b.word(b.i);
    if (w == FlowWord::replacing || w == FlowWord::with || w == FlowWord::to ||
        w == FlowWord::default_ || w == FlowWord::all ||
        w == FlowWord::filler || w == FlowWord::value) {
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
    // Only a whole, resolved item in a plain INITIALIZE gets the initialize kind; the others
    // become unknown.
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
  while (
      b.word_at(b.i, FlowWord::static_) || b.word_at(b.i, FlowWord::stdcall) ||
      b.word_at(b.i, FlowWord::winapi) || b.word_at(b.i, FlowWord::pascal) ||
      b.word_at(b.i, FlowWord::cdecl) || b.word_at(b.i, FlowWord::fastcall)) {
    ++b.i;
  }
  if (b.is_word(b.i) && b.i + 1 < b.end &&
      b.token(b.i + 1).kind == TokenKind::literal) {
    ++b.i;  // a call convention's mnemonic name
  }
  // Only a target read as a data item makes a site, since its value has to be traced back from
  // this node.
  if (b.i < b.end && b.token(b.i).kind == TokenKind::word &&
      could_be_ref(b, b.i) && !ends_operands(b, b.i)) {
    FlowSite site;
    site.verb = at;
    site.target = read_ref(b);
    site.node = node;
    b.flow.sites.push_back(std::move(site));
  } else if (b.i < b.end && !ends_operands(b, b.i)) {
    // Any other target, such as a literal, is stepped over and makes no site.
    ++b.i;
  }
  // BY REFERENCE is the default, and a mode holds until the next phrase changes it. In USING A BY
  // CONTENT B C, A may be changed by the callee, but B and C may not.
  bool by_reference = true;
  while (!ends_operands(b, b.i)) {
    const FlowWord w = b.word(b.i);
    if (b.word_at(b.i, FlowWord::reference)) {
      by_reference = true;
    } else if (b.word_at(b.i, FlowWord::content) ||
               b.word_at(b.i, FlowWord::value)) {
      by_reference = false;
    } else if (b.word_at(b.i, FlowWord::returning)) {
      // The returned item is written even after BY CONTENT or BY VALUE, so the mode is set back.
      by_reference = true;
    } else if (w == FlowWord::using_ || w == FlowWord::by ||
               w == FlowWord::omitted) {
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
  // Added for every CALL, even one without arguments, because the callee can reach shared items
  // without being handed them.
  Write shared;
  shared.kind = WriteKind::shared;
  shared.text = "the CALL may change EXTERNAL and GLOBAL items";
  shared.at = at;
  add_write(b, node, std::move(shared));
}

namespace {

// The options of EXEC CICS whose operands the command only reads.
bool read_only_option(FlowWord option) {
  switch (option) {
    case FlowWord::program:
    case FlowWord::transid:
    case FlowWord::from:
    case FlowWord::map:
    case FlowWord::mapset:
    case FlowWord::file:
    case FlowWord::dataset:
    case FlowWord::queue:
    case FlowWord::qname:
    case FlowWord::sysid:
    case FlowWord::abcode:
    case FlowWord::label:
    case FlowWord::termid:
    case FlowWord::ridfld:
    case FlowWord::fromlength:
    case FlowWord::keylength:
    case FlowWord::item:
      return true;
    // An option not listed counts as one that may write, so a missing entry costs precision but
    // loses no write.
    default:
      return false;
  }
}

}  // namespace

// EXEC ... END-EXEC.
void read_exec(Builder& b, std::uint32_t node, const SourcePosition& at) {
  const bool cics = b.word_at(b.i, FlowWord::cics);
  const bool sql = b.word_at(b.i, FlowWord::sql);
  if (cics || sql) ++b.i;
  std::string_view command = b.is_word(b.i) ? b.text(b.i) : "";
  const FlowWord command_word = b.is_word(b.i) ? b.word(b.i) : FlowWord::none;
  FlowWord option = FlowWord::none;
  bool handle = cics && command_word == FlowWord::handle;
  bool ends_run = cics && (command_word == FlowWord::return_ ||
                           command_word == FlowWord::xctl ||
                           command_word == FlowWord::abend);
  // A command that only sets up handling raises no condition itself.
  if (cics && command_word != FlowWord::handle &&
      command_word != FlowWord::ignore && command_word != FlowWord::push &&
      command_word != FlowWord::pop) {
    // Kept for the edges to the HANDLE labels, as a later condition may send control from this
    // command to one of them.
    b.cics_nodes.push_back(node);
  }
  const bool names_program = cics && (command_word == FlowWord::link ||
                                      command_word == FlowWord::xctl);
  const bool names_transaction = cics && (command_word == FlowWord::return_ ||
                                          command_word == FlowWord::start ||
                                          command_word == FlowWord::run);
  int depth = 0;
  for (; b.i < b.end; ++b.i) {
    const UnitToken& t = b.token(b.i);
    // A period ends the block even when END-EXEC is absent, and it is left for the caller.
    if (t.kind == TokenKind::period) break;
    if (t.kind == TokenKind::word && b.word(b.i) == FlowWord::end_exec) {
      ++b.i;
      break;
    }
    if (t.kind == TokenKind::open_parenthesis) {
      ++depth;
      continue;
    }
    if (t.kind == TokenKind::close_parenthesis) {
      // Held at zero, so that a stray closing parenthesis cannot make later options look nested.
      if (depth > 0) --depth;
      continue;
    }
    if (t.kind != TokenKind::word) continue;
    if (depth == 0) {
      // The last word outside parentheses is the option whose operands follow: in LINK PROGRAM(P),
      // option is PROGRAM when P is reached.
      option = b.word(b.i);
      continue;
    }
    const std::string_view w = b.text(b.i);
    if (handle && depth == 1) {
      // HANDLE CONDITION cond(label), HANDLE AID key(label), HANDLE ABEND
      // LABEL(label): the label may get control from any later command.
      if (option != FlowWord::program) {
        Jump j;
        j.name = static_cast<std::uint32_t>(b.i);
        j.in_section = open_section_of(b);
        b.handlers.push_back(j);
      }
      continue;
    }
    if (depth == 1 && ((names_program && option == FlowWord::program) ||
                       (names_transaction && option == FlowWord::transid))) {
      FlowSite site;
      site.verb = at;
      // read_ref may run past qualifiers or subscripts, whose parentheses this loop has to count
      // itself. Going back to the name keeps depth right and leaves the step to the loop.
      const std::size_t keep = b.i;
      site.target = read_ref(b);
      b.i = keep;
      site.node = node;
      b.flow.sites.push_back(std::move(site));
      continue;
    }
    if (cics && read_only_option(option)) continue;
    std::string_view name = w;
    if (sql) {
      if (name.empty() || name[0] != ':') continue;
      name.remove_prefix(1);
    }
    // Looked up by this one word alone, without qualifiers. A word that names no item is ignored,
    // while an ambiguous one still counts as written.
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
  // RETURN, XCTL and ABEND do not come back to the next statement. Any site they name has been
  // recorded by now.
  if (ends_run) {
    add_edge(b, node, EXIT_NODE);
    b.frontier.clear();
  }
}

}  // namespace tabulon::flow_build
