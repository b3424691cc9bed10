#include "copy/copy_statement.h"

#include <string>
#include <utility>
#include <vector>

#include "copy/replacing.h"

namespace tabulon::copy_reading {
namespace {

// The pseudo-text after an opening `==`, up to the closing one. False when
// the file ends first or the text passes OPERAND_TOKEN_LIMIT tokens.
bool read_pseudo_text(Level& level, std::vector<HeldToken>& text) {
  Token token;
  while (text.size() < OPERAND_TOKEN_LIMIT && raw_token(level, token)) {
    if (is_delimiter(token)) return true;
    hold(text.emplace_back(), token);
  }
  return false;
}

// An operand of REPLACING that starts with `first`: pseudo-text, or a
// word, literal or identifier (qualified with OF or IN, subscripted).
// Before BY, an identifier runs up to the BY. False when the pseudo-text
// is not closed or the operand passes OPERAND_TOKEN_LIMIT tokens.
bool read_operand(Level& level, const Token& first,
                  std::vector<HeldToken>& operand, bool before_by) {
  if (is_delimiter(first)) return read_pseudo_text(level, operand);
  hold(operand.emplace_back(), first);
  Token token;
  int depth = 0;  // of parentheses in a subscript
  while (operand.size() < OPERAND_TOKEN_LIMIT) {
    const HeldToken* next = peek_raw(level, 0);
    if (next == nullptr) return true;
    const bool take =
        depth > 0 ||
        (before_by ? !is_word(*next, "BY") && next->kind != TokenKind::period
                   : is_word(*next, "OF") || is_word(*next, "IN") ||
                         next->kind == TokenKind::open_parenthesis ||
                         is_word(operand.back(), "OF") ||
                         is_word(operand.back(), "IN"));
    if (!take) return true;
    if (next->kind == TokenKind::open_parenthesis) ++depth;
    if (next->kind == TokenKind::close_parenthesis && depth > 0) --depth;
    if (!raw_token(level, token)) return true;
    hold(operand.emplace_back(), token);
  }
  return false;
}

bool is_partial_word_pattern(const Replacement& replacement) {
  if (replacement.pattern.size() != 1) return false;
  const HeldToken& only = replacement.pattern[0];
  return only.kind == TokenKind::word && only.text.size() > 2 &&
         only.text.front() == ':' && only.text.back() == ':';
}

const std::string INCOMPLETE_PAIR =
    "REPLACING pair without BY or without its second operand";
const std::string UNCLOSED_OPERAND =
    "REPLACING operand unterminated or longer than " +
    std::to_string(OPERAND_TOKEN_LIMIT) + " tokens";

// Drops the rest of a COPY statement whose REPLACING cannot be read, up
// to and with its period, so that none of it passes for code.
void skip_rest_of_copy(Level& level) {
  Token token;
  while (raw_token(level, token) && token.kind != TokenKind::period) {
  }
}

}  // namespace

void read_replacing(TokenReader& reader, Level& level, std::uint32_t line,
                    ReplacingSet& replacements) {
  Token token;
  for (;;) {
    if (!raw_token(level, token) || token.kind == TokenKind::period) return;
    Replacement replacement;
    if (is_word(token, "LEADING") || is_word(token, "TRAILING")) {
      replacement.mode = is_word(token, "LEADING") ? ReplaceMode::leading
                                                   : ReplaceMode::trailing;
      if (!raw_token(level, token)) return;
    }
    if (!read_operand(level, token, replacement.pattern, true)) {
      warn(reader, level.lexer.file, line, UNCLOSED_OPERAND);
      skip_rest_of_copy(level);
      return;
    }
    if (!raw_token(level, token)) {
      warn(reader, level.lexer.file, line, INCOMPLETE_PAIR);
      return;
    }
    const bool by = is_word(token, "BY");
    if (!by || !raw_token(level, token) || token.kind == TokenKind::period) {
      warn(reader, level.lexer.file, line, INCOMPLETE_PAIR);
      if (token.kind != TokenKind::period) skip_rest_of_copy(level);
      return;
    }
    if (!read_operand(level, token, replacement.by, false)) {
      warn(reader, level.lexer.file, line, UNCLOSED_OPERAND);
      skip_rest_of_copy(level);
      return;
    }
    for (const HeldToken& word : replacement.by) {
      replacement.by_text += word.text;
    }
    if (replacement.mode == ReplaceMode::whole &&
        is_partial_word_pattern(replacement)) {
      replacement.mode = ReplaceMode::partial;
    }
    const bool one_word = replacement.pattern.size() == 1 &&
                          replacement.pattern[0].kind == TokenKind::word;
    if (replacement.mode != ReplaceMode::whole &&
        replacement.mode != ReplaceMode::partial && !one_word) {
      warn(reader, level.lexer.file, line,
           "LEADING or TRAILING needs a single word to replace");
      continue;
    }
    if (!replacement.pattern.empty()) {
      replacements.pairs.push_back(std::move(replacement));
    }
  }
}

CopyRead read_copy_statement(TokenReader& reader, Level& level,
                             const Token& copy, std::string& name) {
  const std::uint32_t line = copy.position.line;
  Token name_token;
  if (!raw_token(level, name_token)) {
    warn(reader, level.lexer.file, line, "COPY without a copybook name");
    return CopyRead::none;
  }
  if (name_token.kind != TokenKind::word &&
      name_token.kind != TokenKind::literal) {
    warn(reader, level.lexer.file, line, "COPY without a copybook name");
    if (name_token.kind != TokenKind::period) {
      level.lookahead.push_front(name_token);
    }
    return CopyRead::none;
  }
  name.assign(name_token.text);
  ReplacingSet replacements;
  Token token;
  while (raw_token(level, token)) {
    if (is_word(token, "OF") || is_word(token, "IN")) {
      if (!raw_token(level, token)) break;
      continue;
    }
    if (is_word(token, "SUPPRESS")) continue;
    if (is_word(token, "REPLACING")) {
      read_replacing(reader, level, line, replacements);
      index_replacing(replacements);
      break;
    }
    if (token.kind != TokenKind::period) level.lookahead.push_front(token);
    break;
  }
  return push_copybook(reader, level, name, line, std::move(replacements))
             ? CopyRead::pushed
             : CopyRead::skipped;
}

CopyRead read_sql_include(TokenReader& reader, Level& level, Token& exec,
                          std::string& name) {
  // The EXEC goes on as a token when no INCLUDE follows.
  keep_text(*reader.state, exec);
  const HeldToken* next = peek_raw(level, 0);
  if (next == nullptr || !is_word(*next, "SQL")) return CopyRead::none;
  next = peek_raw(level, 1);
  if (next == nullptr || !is_word(*next, "INCLUDE")) return CopyRead::none;
  next = peek_raw(level, 2);
  if (next == nullptr ||
      (next->kind != TokenKind::word && next->kind != TokenKind::literal)) {
    return CopyRead::none;
  }
  name = next->text;
  next = peek_raw(level, 3);
  const bool closed = next != nullptr && is_word(*next, "END-EXEC");
  skip_raw(level, closed ? 4 : 3, reader.state->scratch);
  // The precompiler supplies SQLCA and SQLDA, which the system names
  // (ReadOptions::system_names) keep from being warned as not found.
  return push_copybook(reader, level, name, exec.position.line, {})
             ? CopyRead::pushed
             : CopyRead::skipped;
}

// Gives `token` the text `text` (the reader's replaced_text), made by a
// replacement inside the word, cut at TOKEN_TEXT_LIMIT bytes, and its
}  // namespace tabulon::copy_reading
