#include "statements/scanner_state.h"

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

std::string file_line(const State& s, std::uint32_t file, std::uint32_t line) {
  return file_name(s, file) + ":" + std::to_string(line);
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

void take_function(State& s, const Token& token) {
  if (s.function_next) {
    s.function_next = false;
    // A reserved word is no function's name: FUNCTION then a verb or a
    // header invokes nothing that can be read.
    if (token.kind != TokenKind::word ||
        (s.word_class & (STATEMENT_WORD | HEADER_WORD)) != 0) {
      return;
    }
    warn_if_cut(s, token);
    const SourcePosition verb = s.verb;
    s.verb = s.function_at;
    add_call(s, CallKind::function, token.text, {});
    s.verb = verb;
    return;
  }
  // The REPOSITORY paragraph's `FUNCTION name` declares a function, and
  // the DATA DIVISION invokes none at run time (a VALUE is a literal, a
  // CONSTANT entry is worked out when the program is compiled): both
  // stand where no CALL counts either. END FUNCTION ends a unit. No EXEC
  // block holds COBOL.
  if (s.outside_procedure || s.previous == Keyword::end) return;
  switch (s.step) {
    case Step::exec:
    case Step::exec_cics:
    case Step::exec_program:
    case Step::exec_skip:
    case Step::data_name:
    case Step::data_clauses:
    case Step::data_value:
    case Step::data_value_tail:
    case Step::data_skip:
      return;
    default:
      break;
  }
  s.function_next = true;
  s.function_at = token.position;
}

}  // namespace tabulon
