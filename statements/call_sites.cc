#include "statements/scanner_state.h"

#include "model/intrinsic_functions.h"

#include <utility>

namespace tabulon {

const std::string& file_name(const State& s, std::uint32_t file) {
  static const std::string unknown;
  return file < s.files->size() ? (*s.files)[file] : unknown;
}

std::vector<FilePlace> copy_chain(const State& s, std::uint32_t chain) {
  std::vector<FilePlace> places;
  if (chain == 0 || chain >= s.chains->size()) return places;
  for (const CopySite& site : (*s.chains)[chain]) {
    places.push_back(FilePlace{file_name(s, site.file), site.line});
  }
  return places;
}

void warn(State& s, const SourcePosition& at, std::string message) {
  s.result->warnings.push_back(
      Warning{file_name(s, at.file), at.line, std::move(message), {}});
}

// A name that the reader cut at TOKEN_TEXT_LIMIT bytes could pass for
// another one that shares its start: the warning says so where it names a
// program.
void warn_if_cut(State& s, const Token& token) {
  if (!token.cut) return;
  warn(s, token.position,
       "name longer than " + std::to_string(TOKEN_TEXT_LIMIT) + " bytes, cut");
}

void add_call(State& s, CallKind kind, std::string_view target,
              std::string_view data_name) {
  CallSite site;
  site.kind = kind;
  site.data_name = data_name;
  site.target = data_name.empty() ? target : data_name;
  if (kind == CallKind::malformed) {
    site.known = TargetKnown::unknown;
    site.reason.text = "no target that can be read";
  } else if (!data_name.empty()) {
    site.known = TargetKnown::unknown;  // until its unit ends
  }
  site.at = FilePlace{file_name(s, s.verb.file), s.verb.line};
  site.column = s.verb.column;
  site.copy_chain = copy_chain(s, s.verb.chain);
  const std::size_t index = s.result->sites.size();
  s.result->sites.push_back(std::move(site));
  unit(s).calls.push_back(index);
  if (!data_name.empty()) {
    unit(s).pending.push_back(index);
    unit(s).pending_verbs.push_back(s.verb);
  }
}

void add_copy_site(State& s, const Token& token) {
  const std::string_view name = trimmed_name(token.text);
  if (name.empty()) return;
  const SourcePosition verb = s.verb;
  s.verb = token.position;
  add_call(s, CallKind::copy, name, {});
  s.verb = verb;
  if (token.copybook != NO_COPYBOOK) {
    s.result->sites.back().found_file = file_name(s, token.copybook);
  }
}

void add_literal_call(State& s, CallKind kind, std::string_view literal) {
  const std::string_view target = trimmed_name(literal);
  add_call(s, target.empty() ? CallKind::malformed : kind, target, {});
}

namespace {

// Records a function site of the innermost unit at `at`.
void add_function(State& s, const SourcePosition& at, std::string_view name) {
  const SourcePosition verb = s.verb;
  s.verb = at;
  add_call(s, CallKind::function, name, {});
  s.verb = verb;
}

// Ends the REPOSITORY declaration being read: its names are prototypes
// of the innermost unit.
void end_declaration(State& s) {
  s.declaring = false;
  for (std::string& name : s.declared) {
    if (unit(s).prototypes.insert(name).second) {
      ++s.visible_prototypes[std::move(name)];
      s.prototypes = true;
    }
  }
  s.declared.clear();
}

// A word of a REPOSITORY declaration after FUNCTION: a name, AS before
// the literal of its external name, INTRINSIC (the names were of
// intrinsic functions, not prototypes), or the start of another entry.
void take_declared(State& s, const Token& token) {
  if (token.kind == TokenKind::literal) return;  // AS 'external-name'
  if (token.kind != TokenKind::word || s.keyword == Keyword::function ||
      s.keyword == Keyword::program || same_name(token.text, "CLASS") ||
      same_name(token.text, "INTERFACE") ||
      same_name(token.text, "PROPERTY")) {
    end_declaration(s);
    return;
  }
  if (same_name(token.text, "INTRINSIC")) {
    s.declared.clear();
    s.declaring = false;
  } else if (s.keyword != Keyword::as) {
    s.declared.emplace_back(token.text);
  }
}

// Steps inside which a FUNCTION or a prototype's name is no invocation.
bool invokes_nothing(Step step) {
  switch (step) {
    case Step::exec:
    case Step::exec_cics:
    case Step::exec_program:
    case Step::exec_skip:
    case Step::data_name:
    case Step::data_clauses:
    case Step::data_value:
    case Step::data_value_tail:
    case Step::data_skip:
    case Step::program_id:
    case Step::program_id_tail:
    case Step::program_id_as:
    case Step::end_program:
    case Step::entry:
      return true;
    default:
      return false;
  }
}

void take_function_token(State& s, const Token& token) {
  const bool word = token.kind == TokenKind::word;
  if (s.function_next) {
    s.function_next = false;
    // A reserved word is no function's name: FUNCTION then a verb or a
    // header invokes nothing that can be read.
    if (!word || (s.word_class & (STATEMENT_WORD | HEADER_WORD)) != 0) {
      return;
    }
    // An intrinsic's name after FUNCTION invokes the intrinsic unless
    // the unit declares a prototype of that name. Such a site could
    // never be an edge, and intrinsics are most of the FUNCTIONs there
    // are: they cost nothing past this test.
    if (is_intrinsic_function(token.text) &&
        !declares_prototype(s, token.text)) {
      return;
    }
    warn_if_cut(s, token);
    add_function(s, s.function_at, token.text);
    return;
  }
  if (s.prototype_next) {
    s.prototype_next = false;
    if (token.kind == TokenKind::open_parenthesis) {
      add_function(s, s.prototype_at, s.prototype_name.view());
      return;
    }
  }
  if (s.declaring) take_declared(s, token);
  if (!word) return;
  if (s.keyword == Keyword::function) {
    // END FUNCTION ends a unit.
    if (s.previous == Keyword::end) return;
    if (s.outside_procedure) {
      // The REPOSITORY paragraph's `FUNCTION name` declares a function;
      // the DATA DIVISION's is no site (a VALUE is a literal, a CONSTANT
      // entry is worked out when the program is compiled; a report or
      // screen item's SOURCE or FROM, evaluated when the report is
      // generated or the screen shown, is not read). Both stand where
      // no CALL counts either.
      if (!s.data_division) s.declaring = true;
      return;
    }
    if (invokes_nothing(s.step)) return;
    s.function_next = true;
    s.function_at = token.position;
    return;
  }
  // Without FUNCTION a prototype's name invokes it only when its
  // arguments follow: PERFORM of a paragraph of that name does not.
  if (s.prototypes && !s.outside_procedure && s.previous != Keyword::end &&
      (s.word_class & (STATEMENT_WORD | HEADER_WORD)) == 0 &&
      !invokes_nothing(s.step) && declares_prototype(s, token.text)) {
    s.prototype_next = true;
    s.prototype_at = token.position;
    static_cast<void>(assign_text(s.prototype_name, token.text));
    warn_if_cut(s, token);
  }
}

}  // namespace

bool declares_prototype(const State& s, std::string_view name) {
  return s.visible_prototypes.find(name) != s.visible_prototypes.end();
}

void take_function(State& s, const Token& token) {
  take_function_token(s, token);
  s.function_watch =
      s.function_next || s.declaring || s.prototypes || s.prototype_next;
}

}  // namespace tabulon
