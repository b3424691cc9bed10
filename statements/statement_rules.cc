#include "statements/scanner_state.h"

namespace tabulon {
namespace {

void add_receiver(State& s, std::string_view name) {
  FactStore& facts = store(s);
  const std::uint32_t index = name_index(facts, name);
  facts.names[index].moved = true;
  if (s.sender == Sender::literal) {
    const std::string_view literal = trimmed_name(s.held.view());
    if (!literal.empty())
      add_fact(facts, index, FactKind::move_literal, literal, s.verb);
  } else if (s.sender == Sender::name) {
    add_fact(facts, index, FactKind::move_name, s.held.view(), s.verb);
  }
}

// Appends a literal after `&` to the one before it, keeping at most
// TOKEN_TEXT_LIMIT bytes as a single literal would.
void join_literal(TokenText& joined, std::string_view literal) {
  static_cast<void>(append_text(joined, literal));
}

// Keeps a token's text, which always fits.
void hold_text(TokenText& held, std::string_view text) {
  static_cast<void>(assign_text(held, text));
}

void add_value(State& s, std::string_view literal, const SourcePosition& at) {
  const std::string_view text = trimmed_name(literal);
  if (!s.data_named || text.empty()) return;
  FactStore& facts = store(s);
  add_fact(facts, name_index(facts, s.held.view()), FactKind::value, text, at);
}

void warn_unterminated_exec(State& s) {
  warn(s, s.verb, "EXEC block without END-EXEC");
}

void end_exec_program(State& s) {
  if (s.exec_target == ExecTarget::literal) {
    add_literal_call(s, s.exec_kind, s.held.view());
  } else if (s.exec_target == ExecTarget::name) {
    add_call(s, s.exec_kind, {}, s.held.view());
  } else if (s.exec_kind != CallKind::transid) {
    // RETURN, START and RUN without TRANSID name no transaction; a LINK
    // or XCTL without PROGRAM is malformed.
    add_call(s, CallKind::malformed, {}, {});
  }
}

}  // namespace

void break_statement(State& s) {
  switch (s.step) {
    case Step::call:
      add_call(s, CallKind::malformed, {}, {});
      break;
    case Step::call_word:
      add_call(s, CallKind::call, {}, s.held.view());
      break;
    case Step::exec:
    case Step::exec_cics:
    case Step::exec_skip:
      warn_unterminated_exec(s);
      break;
    case Step::exec_program:
      warn_unterminated_exec(s);
      end_exec_program(s);
      break;
    case Step::program_id:
      warn(s, s.verb, "PROGRAM-ID without a name");
      break;
    case Step::end_program:
      end_program(s, {});
      break;
    case Step::data_value_tail:
      add_value(s, s.value.view(), s.verb);
      break;
    default:
      break;
  }
  s.step = Step::free;
}

void start_statement(State& s, Step step, const Token& token) {
  s.step = step;
  s.verb = token.position;
  s.depth = 0;
  s.qualifier_next = false;
  s.period_seen = false;
}

void start_data_entry(State& s, std::string_view level_number) {
  int level = 0;
  for (char c : level_number) level = level * 10 + (c - '0');
  const bool described =
      (level >= 1 && level <= 49) || level == 77 || level == 78;
  s.step = described ? Step::data_name : Step::data_skip;
  s.data_named = false;
}

namespace {

// A token of no statement the scanner reads, or the first of one.
void take_free(State& s, const Token& token) {
  if (token.kind != TokenKind::word) return;
  if (s.entry_start && !unit(s).in_procedure && is_level_number(token.text)) {
    start_data_entry(s, token.text);
    return;
  }
  switch (s.keyword) {
    case Keyword::call:
      if (!s.outside_procedure) start_statement(s, Step::call, token);
      return;
    case Keyword::exec:
      start_statement(s, Step::exec, token);
      return;
    case Keyword::move:
      start_statement(s, Step::move_sender, token);
      return;
    case Keyword::entry:
      // `SET pointer TO ENTRY 'name'` names a program; it is no ENTRY
      // statement of this unit.
      if (s.previous != Keyword::to) start_statement(s, Step::entry, token);
      return;
    case Keyword::end:
      start_statement(s, Step::after_end, token);
      return;
    case Keyword::data:
    case Keyword::other_division:
      s.step = Step::after_data;
      s.data_header = s.keyword == Keyword::data;
      return;
    case Keyword::procedure:
      s.step = Step::after_procedure;
      return;
    default:
      return;
  }
}

// Each rule below reads one token in its step: `word` says whether the
// token is a word, `k` is its keyword (none for any other token). A rule
// returns false when its step is over and the token is to be read again
// from Step::free.

// DATA or another division's name: DIVISION? After IDENTIFICATION,
// ENVIRONMENT or DATA DIVISION no CALL, LINK or XCTL counts up to the
// PROCEDURE DIVISION.
bool take_division_header(State& s, Keyword k) {
  if (k == Keyword::division) {
    unit(s).in_procedure = s.step == Step::after_procedure;
    s.outside_procedure = s.step == Step::after_data;
    s.data_division = s.outside_procedure && s.data_header;
    s.step = Step::free;
    return true;
  }
  s.step = Step::free;
  return false;
}

// END: PROGRAM?
bool take_after_end(State& s, Keyword k) {
  if (k == Keyword::program || k == Keyword::function) {
    s.step = Step::end_program;
    return true;
  }
  s.step = Step::free;
  return false;
}

// PROGRAM-ID: its name, after an optional period. A reserved word that
// opens a division, section, paragraph or statement is no name.
bool take_program_id(State& s, const Token& token, bool word) {
  if (token.kind == TokenKind::period && !s.period_seen) {
    s.period_seen = true;
    return true;
  }
  if ((word && (s.word_class & (STATEMENT_WORD | HEADER_WORD)) == 0) ||
      token.kind == TokenKind::literal) {
    const std::string_view name = word ? std::string_view(token.text)
                                       : trimmed_name(token.text);
    if (!name.empty()) {
      warn_if_cut(s, token);
      open_unit(s, name);
      s.step = Step::program_id_tail;
      return true;
    }
  }
  break_statement(s);
  return false;
}

// After the name: IS COMMON, INITIAL, RECURSIVE, PROGRAM, AS literal.
bool take_program_id_tail(State& s, Keyword k) {
  if (k == Keyword::is || k == Keyword::program_id_clause ||
      k == Keyword::program) {
    return true;
  }
  if (k == Keyword::as) {
    s.step = Step::program_id_as;
    return true;
  }
  s.step = Step::free;
  return false;
}

// AS: the literal, one more ENTRY name of the unit.
bool take_program_id_as(State& s, const Token& token) {
  if (token.kind == TokenKind::literal) {
    add_entry(s, token.text, token.position);
    s.step = Step::program_id_tail;
    return true;
  }
  s.step = Step::free;
  return false;
}

// END PROGRAM: its name.
bool take_end_program(State& s, const Token& token, bool word) {
  if (word || token.kind == TokenKind::literal) {
    end_program(s, word ? std::string_view(token.text)
                        : trimmed_name(token.text));
    s.step = Step::free;
    return true;
  }
  break_statement(s);
  return false;
}

// ENTRY: the literal.
bool take_entry(State& s, const Token& token) {
  if (token.kind == TokenKind::literal) {
    add_entry(s, token.text, token.position);
    s.step = Step::free;
    return true;
  }
  s.step = Step::free;
  return false;
}

// CALL: call conventions, then the target.
bool take_call(State& s, const Token& token, bool word, Keyword k) {
  if (token.kind == TokenKind::literal) {
    warn_if_cut(s, token);
    add_literal_call(s, CallKind::call, token.text);
    s.step = Step::free;
    return true;
  }
  if (token.kind == TokenKind::other_literal) {
    add_call(s, CallKind::malformed, {}, {});
    s.step = Step::free;
    return true;
  }
  if (k == Keyword::call_convention) return true;
  if (!word || (s.word_class & STATEMENT_WORD) != 0) {
    add_call(s, CallKind::malformed, {}, {});
    s.step = Step::free;
    return false;
  }
  warn_if_cut(s, token);
  hold_text(s.held, token.text);
  s.step = Step::call_word;
  return true;
}

// CALL word: a literal next makes the word a call convention's mnemonic
// name; anything else makes the word the target.
bool take_call_word(State& s, const Token& token) {
  if (token.kind == TokenKind::literal) {
    warn_if_cut(s, token);
    add_literal_call(s, CallKind::call, token.text);
    s.step = Step::free;
    return true;
  }
  add_call(s, CallKind::call, {}, s.held.view());
  s.step = Step::free;
  return false;
}

// EXEC: CICS, or a block to skip.
bool take_exec(State& s, const Token& token, Keyword k) {
  if (k == Keyword::cics) {
    s.step = Step::exec_cics;
    return true;
  }
  s.step = Step::exec_skip;
  return take_in_step(s, token);
}

// EXEC CICS: the command.
bool take_exec_cics(State& s, const Token& token, Keyword k) {
  if ((k == Keyword::link || k == Keyword::xctl ||
       k == Keyword::transid_command) &&
      !s.outside_procedure) {
    s.step = Step::exec_program;
    s.exec_kind = k == Keyword::link   ? CallKind::link
                  : k == Keyword::xctl ? CallKind::xctl
                                       : CallKind::transid;
    s.exec_target = ExecTarget::none;
    s.program_option = false;
    s.program_open = false;
    return true;
  }
  s.step = Step::exec_skip;
  return take_in_step(s, token);
}

// EXEC CICS LINK or XCTL: its options up to END-EXEC, PROGRAM(...) among
// them at the outermost level.
bool take_exec_program(State& s, const Token& token, bool word, Keyword k) {
  if (k == Keyword::end_exec) {
    end_exec_program(s);
    s.step = Step::free;
    return true;
  }
  if (token.kind == TokenKind::period || k == Keyword::exec ||
      k == Keyword::program_id) {
    break_statement(s);
    return false;
  }
  if (s.program_open) {
    s.program_open = false;
    if (token.kind == TokenKind::literal || word) warn_if_cut(s, token);
    if (token.kind == TokenKind::literal) {
      s.exec_target = ExecTarget::literal;
      hold_text(s.held, token.text);
    } else if (word) {
      s.exec_target = ExecTarget::name;
      hold_text(s.held, token.text);
    }
  }
  if (token.kind == TokenKind::open_parenthesis) {
    ++s.depth;
    if (s.program_option && s.depth == 1) s.program_open = true;
  } else if (token.kind == TokenKind::close_parenthesis) {
    if (s.depth > 0) --s.depth;
  }
  const Keyword option =
      s.exec_kind == CallKind::transid ? Keyword::transid : Keyword::program;
  s.program_option =
      s.depth == 0 && k == option && s.exec_target == ExecTarget::none;
  return true;
}

// Any other EXEC block, up to END-EXEC.
bool take_exec_skip(State& s, const Token& token, Keyword k) {
  if (k == Keyword::end_exec) {
    s.step = Step::free;
    return true;
  }
  if (token.kind == TokenKind::period || k == Keyword::exec ||
      k == Keyword::program_id) {
    break_statement(s);
    return false;
  }
  return true;
}

// MOVE: the sending item.
bool take_move_sender(State& s, const Token& token, bool word, Keyword k) {
  if (token.kind == TokenKind::period ||
      (word && (s.word_class & STATEMENT_WORD) != 0)) {
    s.step = Step::free;
    return false;
  }
  s.step = Step::move_sender_tail;
  s.sender = Sender::other;
  s.joining = false;
  if (token.kind == TokenKind::literal) {
    s.sender = Sender::literal;
    hold_text(s.held, token.text);
  } else if (word && k != Keyword::corresponding && k != Keyword::function &&
             k != Keyword::all) {
    s.sender = Sender::name;
    hold_text(s.held, token.text);
  }
  return true;
}

// The sender read: literals joined by `&`, its qualifiers and subscripts,
// up to TO. Anything else makes the sender one of no known literal.
bool take_move_sender_tail(State& s, const Token& token, bool word,
                           Keyword k) {
  if (token.kind == TokenKind::period) {
    s.step = Step::free;
    return false;
  }
  if (s.joining) {
    s.joining = false;
    if (token.kind == TokenKind::literal) {
      join_literal(s.held, token.text);
      return true;
    }
    s.sender = Sender::other;
  }
  if (s.sender == Sender::literal && word && token.text == "&") {
    s.joining = true;
    return true;
  }
  if (token.kind == TokenKind::open_parenthesis) {
    ++s.depth;
    return true;
  }
  if (token.kind == TokenKind::close_parenthesis) {
    if (s.depth > 0) --s.depth;
    return true;
  }
  if (s.depth > 0) return true;
  if (s.qualifier_next) {
    s.qualifier_next = false;
    return true;
  }
  if (k == Keyword::to) {
    s.step = Step::move_receivers;
    return true;
  }
  if (k == Keyword::of || k == Keyword::in) {
    s.qualifier_next = true;
    return true;
  }
  if (word && (s.word_class & STATEMENT_WORD) != 0) {
    s.step = Step::free;
    return false;
  }
  s.sender = Sender::other;
  return true;
}

// After TO: the receivers, each with its qualifiers and subscripts, up to
// a period, a literal or a verb.
bool take_move_receivers(State& s, const Token& token, bool word, Keyword k) {
  if (token.kind == TokenKind::open_parenthesis) {
    ++s.depth;
    return true;
  }
  if (token.kind == TokenKind::close_parenthesis) {
    if (s.depth > 0) --s.depth;
    return true;
  }
  if (token.kind == TokenKind::period) {
    s.step = Step::free;
    return false;
  }
  if (s.depth > 0) return true;
  if (!word) {
    s.step = Step::free;
    return false;
  }
  if (s.qualifier_next) {
    s.qualifier_next = false;
    return true;
  }
  if (k == Keyword::of || k == Keyword::in) {
    s.qualifier_next = true;
    return true;
  }
  if ((s.word_class & STATEMENT_WORD) != 0) {
    s.step = Step::free;
    return false;
  }
  add_receiver(s, token.text);
  return true;
}

// A level number read: the data name, unless FILLER or a clause stands
// there instead.
bool take_data_name(State& s, const Token& token, bool word, Keyword k) {
  if (token.kind == TokenKind::period) {
    s.step = Step::free;
    return false;
  }
  s.step = Step::data_clauses;
  if (word && k != Keyword::filler && k != Keyword::value &&
      k != Keyword::picture) {
    hold_text(s.held, token.text);
    s.data_named = true;
    return true;
  }
  return take_in_step(s, token);
}

// The entry's clauses up to its period; VALUE among them.
bool take_data_clauses(State& s, const Token& token, Keyword k) {
  if (token.kind == TokenKind::period || k == Keyword::procedure) {
    s.step = Step::free;
    return false;
  }
  if (k == Keyword::value) {
    s.verb = token.position;
    s.step = Step::data_value;
  }
  return true;
}

// VALUE [IS]: the literal.
bool take_data_value(State& s, const Token& token, Keyword k) {
  if (k == Keyword::is || k == Keyword::are) return true;
  s.step = Step::data_clauses;
  if (token.kind != TokenKind::literal) return take_in_step(s, token);
  hold_text(s.value, token.text);
  s.joining = false;
  s.step = Step::data_value_tail;
  return true;
}

// The literal read: `&` and another literal join it.
bool take_data_value_tail(State& s, const Token& token, bool word) {
  if (s.joining && token.kind == TokenKind::literal) {
    join_literal(s.value, token.text);
    s.joining = false;
    return true;
  }
  if (!s.joining && word && token.text == "&") {
    s.joining = true;
    return true;
  }
  add_value(s, s.value.view(), s.verb);
  s.step = Step::data_clauses;
  return false;
}

// A 66 or 88 entry: up to its period.
bool take_data_skip(State& s, const Token& token, Keyword k) {
  if (token.kind == TokenKind::period || k == Keyword::procedure) {
    s.step = Step::free;
    return false;
  }
  return true;
}

}  // namespace

bool take_in_step(State& s, const Token& token) {
  const bool word = token.kind == TokenKind::word;
  const Keyword k = word ? s.keyword : Keyword::none;
  switch (s.step) {
    case Step::free:
      take_free(s, token);
      return true;
    case Step::after_data:
    case Step::after_procedure:
      return take_division_header(s, k);
    case Step::after_end:
      return take_after_end(s, k);
    case Step::program_id:
      return take_program_id(s, token, word);
    case Step::program_id_tail:
      return take_program_id_tail(s, k);
    case Step::program_id_as:
      return take_program_id_as(s, token);
    case Step::end_program:
      return take_end_program(s, token, word);
    case Step::entry:
      return take_entry(s, token);
    case Step::call:
      return take_call(s, token, word, k);
    case Step::call_word:
      return take_call_word(s, token);
    case Step::exec:
      return take_exec(s, token, k);
    case Step::exec_cics:
      return take_exec_cics(s, token, k);
    case Step::exec_program:
      return take_exec_program(s, token, word, k);
    case Step::exec_skip:
      return take_exec_skip(s, token, k);
    case Step::move_sender:
      return take_move_sender(s, token, word, k);
    case Step::move_sender_tail:
      return take_move_sender_tail(s, token, word, k);
    case Step::move_receivers:
      return take_move_receivers(s, token, word, k);
    case Step::data_name:
      return take_data_name(s, token, word, k);
    case Step::data_clauses:
      return take_data_clauses(s, token, k);
    case Step::data_value:
      return take_data_value(s, token, k);
    case Step::data_value_tail:
      return take_data_value_tail(s, token, word);
    case Step::data_skip:
      return take_data_skip(s, token, k);
  }
  return true;
}

}  // namespace tabulon
