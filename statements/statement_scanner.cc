#include "statements/statement_scanner.h"

#include <utility>

#include "statements/scanner_state.h"

namespace tabulon {
namespace {

constexpr std::uint32_t keyword_bit(Keyword k) {
  return std::uint32_t{1} << static_cast<unsigned>(k);
}

// The keywords that start a step from Step::free; no other token there
// does anything unless it follows a period.
constexpr std::uint32_t OPENING_KEYWORDS =
    keyword_bit(Keyword::call) | keyword_bit(Keyword::exec) |
    keyword_bit(Keyword::move) | keyword_bit(Keyword::entry) |
    keyword_bit(Keyword::end) | keyword_bit(Keyword::data) |
    keyword_bit(Keyword::other_division) | keyword_bit(Keyword::procedure) |
    keyword_bit(Keyword::program_id);

bool opens_statement(Keyword k) {
  return (OPENING_KEYWORDS >> static_cast<unsigned>(k) & 1) != 0;
}

// True when the token changes nothing in the current step: most tokens
// of data entries and EXEC blocks. They skip take_in_step, whose
// switch and register saves cost more than this test.
inline bool passes_step(Step step, TokenKind kind, Keyword k) {
  switch (step) {
    case Step::data_clauses:
      return kind != TokenKind::period && k != Keyword::value &&
             k != Keyword::procedure;
    case Step::data_skip:
      return kind != TokenKind::period && k != Keyword::procedure;
    case Step::exec_skip:
      return kind != TokenKind::period && k != Keyword::end_exec &&
             k != Keyword::exec && k != Keyword::program_id;
    default:
      return false;
  }
}

}  // namespace

StatementScanner::StatementScanner(StatementWorkspace& used)
    : workspace(&used) {}

StatementScanner::~StatementScanner() {
  // What the workspace keeps for the next source is bounded now, not when
  // that source's first unit clears its store.
  for (FactStore& store : workspace->stores) clear_store(store);
  for (UnitTokens& tokens : workspace->tokens) {
    clear_unit_tokens(tokens, UNIT_TOKENS_KEPT_BYTES);
  }
}

void start_scan(StatementScanner& scanner, FileResult& result,
                const std::vector<std::string>& files,
                const std::vector<std::vector<CopySite>>& chains) {
  scanner.state = std::make_unique<StatementScannerState>();
  State& s = *scanner.state;
  s.stores = &scanner.workspace->stores;
  s.tokens = &scanner.workspace->tokens;
  s.flow = &scanner.workspace->flow;
  s.result = &result;
  s.files = &files;
  s.chains = &chains;
  push_unit(s);
}

void scan_token(StatementScanner& scanner, const Token& token) {
  // A COPY statement stands where its copybook's tokens follow; it opens,
  // ends and breaks no statement, and is a copy site of the unit.
  State& s = *scanner.state;
  if (token.kind == TokenKind::copy_statement) {
    add_copy_site(s, token);
    return;
  }
  const bool word = token.kind == TokenKind::word;
  std::uint8_t word_class = 0;
  if (word) {
    word_class = token.word_class != 0 ? token.word_class
                                       : scanner_word_class(token.text);
  }
  add_unit_token(unit_tokens(s), token, word_class);
  s.keyword = static_cast<Keyword>(word_class & KEYWORD_BITS);
  s.word_class = word_class;
  // Whether the keyword opens a statement is worked out before the call
  // below, and the keyword is read back from the state after it: a
  // keyword kept in a local across the call is spilled as a byte and
  // read back as four bytes for the bit test, a load that waits until
  // the byte's store has retired, on every token.
  const bool opens = opens_statement(s.keyword);
  if (s.keyword == Keyword::function || s.function_watch) [[unlikely]] {
    take_function(s, token);
  }
  const Keyword keyword = s.keyword;
  // Most tokens stand between the statements the scanner reads and open
  // none: they cost only this test. A word after a period may be a level
  // number.
  if (!opens && s.step == Step::free && !(word && s.entry_start)) {
  } else if (keyword == Keyword::program_id) {
    if (s.step != Step::free) break_statement(s);
    start_statement(s, Step::program_id, token);
    s.function_id = token.text.size() == 11;  // FUNCTION-ID, not PROGRAM-ID
  } else if (passes_step(s.step, token.kind, keyword)) {
  } else if (token.kind == TokenKind::period &&
             (s.step == Step::data_clauses || s.step == Step::data_skip)) {
    // The period of a data entry ends it, and does nothing in Step::free.
    s.step = Step::free;
  } else if (word && s.step == Step::free && s.entry_start &&
             !unit(s).in_procedure && is_level_number(token.text)) {
    // A data entry's level number, as take_free reads it.
    start_data_entry(s, token.text);
  } else {
    while (!take_in_step(s, token)) {
    }
  }
  s.entry_start = token.kind == TokenKind::period;
  s.previous = keyword;
}

void finish_scan(StatementScanner& scanner) {
  State& s = *scanner.state;
  break_statement(s);
  // Only the last unit of a file may end without END PROGRAM, and only
  // when no unit stands inside it.
  bool innermost = true;
  while (s.units.size() > 1 || unit(s).named) {
    const UnitFrame& frame = unit(s);
    if (frame.named && (!innermost || !frame.children.empty())) {
      const FilePlace& at = s.result->programs[frame.program].defined_at;
      s.result->warnings.push_back(
          Warning{at.file, at.line, "missing END PROGRAM " + frame.name, {}});
    }
    innermost = false;
    const bool outermost = s.units.size() == 1;
    close_unit(s, false);
    if (outermost) break;
  }
  if (!unit(s).named) close_unit(s, false);
}

std::string file_base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t period = name.find('.');
  if (period != 0 && period != std::string_view::npos) {
    name = name.substr(0, period);
  }
  return std::string(name);
}

}  // namespace tabulon
