#include "cobol/token_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "cobol/copybook_cache.h"
#include "cobol/text_lexer.h"

namespace tabulon {
namespace {

// A token that owns its text: one read ahead of the stream, or one of a
// REPLACING operand, which must outlive the reads after it.
struct HeldToken {
  TokenKind kind = TokenKind::word;
  bool cut = false;
  std::uint8_t word_class = 0;
  std::string text;
  SourcePosition position;
};

void hold(HeldToken& held, const Token& token) {
  held.kind = token.kind;
  held.cut = token.cut;
  held.word_class = token.word_class;
  held.text.assign(token.text);
  held.position = token.position;
}

// A view of `held`, valid while it stays where it is, unchanged.
Token view_of(const HeldToken& held) {
  return {held.kind, held.cut, held.word_class, held.text, held.position};
}

// Tokens read ahead of the stream, in a ring whose slots keep their
// strings' storage from one use to the next. A token taken from the front
// views its slot, which the next push may reuse.
struct TokenQueue {
  std::vector<HeldToken> slots;
  std::size_t head = 0;
  std::size_t count = 0;

  bool empty() const { return count == 0; }
  HeldToken& at(std::size_t i) { return slots[(head + i) % slots.size()]; }
  void grow() {
    std::vector<HeldToken> bigger(slots.empty() ? 8 : slots.size() * 2);
    for (std::size_t i = 0; i < count; ++i) std::swap(bigger[i], at(i));
    slots.swap(bigger);
    head = 0;
  }
  HeldToken& push_back() {
    if (count == slots.size()) grow();
    HeldToken& slot = at(count);
    ++count;
    return slot;
  }
  void drop_back() { --count; }
  void push_front(const Token& token) {
    if (count == slots.size()) grow();
    head = (head + slots.size() - 1) % slots.size();
    ++count;
    hold(slots[head], token);
  }
  void pop_front(Token& token) {
    token = view_of(slots[head]);
    head = (head + 1) % slots.size();
    --count;
  }
};

enum class ReplaceMode : std::uint8_t {
  whole,     // text words as a sequence
  leading,   // the start of one word
  trailing,  // the end of one word
  partial,   // :TAG: anywhere inside a word
};

struct Replacement {
  ReplaceMode mode = ReplaceMode::whole;
  std::vector<HeldToken> pattern;
  std::vector<HeldToken> by;
  std::string by_text;  // `by` as one word, for the modes inside words
};

// One file being read: the source at the bottom of the stack, a copybook
// above it for each COPY being expanded.
struct Level {
  Lexer lexer;
  std::string directory;  // searched first for the copybooks it names
  std::vector<Replacement> replacements;
  std::shared_ptr<const CopybookText> text;  // a copybook's text
  // Set when the copybook's tokens are replayed from `text` rather than
  // lexed: the next token and the next warning to give.
  const CopybookText* replay = nullptr;
  std::size_t replay_token = 0;
  std::size_t replay_warning = 0;
  // The token before which the next warning is given (NO_WARNING: none
  // is left), so that replaying a token looks at one number.
  std::size_t replay_warning_before = 0;
  dev_t device = 0;
  ino_t inode = 0;
  TokenQueue lookahead;  // tokens lexed, not yet looked at
  TokenQueue output;     // replacing text, ready to go out as it is
};

enum class Fetched { token, pushed_copybook, level_end };

// Bounds on what hostile text can make the reader hold or do: the tokens
// of one REPLACING operand, and the copybook text one source may expand in
// all (copybooks that copy others several times over grow exponentially
// with the depth). Each expansion counts COPY_COST bytes on top of its
// text, so that many tiny ones are bounded too: 16,384 at most.
constexpr std::size_t OPERAND_TOKEN_LIMIT = 1000;
constexpr std::uint64_t COPY_TEXT_LIMIT = 64ULL * 1024 * 1024;
constexpr std::uint64_t COPY_COST = 4096;

}  // namespace

struct TokenReaderState {
  ReadOptions options;
  CopybookCache* cache = nullptr;
  std::vector<std::unique_ptr<Level>> stack;
  // Copybook levels that ended, kept with their storage for the next
  // COPY: no more of them than the deepest nesting seen.
  std::vector<std::unique_ptr<Level>> spare_levels;
  std::unordered_map<std::string, std::uint32_t> file_numbers;
  // (chain of the including file, including file, line) -> chain.
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>,
           std::uint32_t>
      chain_numbers;
  Token scratch;
  // The text of a token that must outlive reads ahead of it (an EXEC that
  // may start an INCLUDE, the first token of a REPLACING pattern).
  std::string kept_text;
  // The text of a token that a replacement changed inside.
  std::string replaced_text;
  std::uint64_t copied_bytes = 0;  // copybook text expanded so far
  bool copy_limit_warned = false;
  bool finished = false;
};

namespace {

// strerror_r returns an int or a char* depending on the C library; the
// overloads take either.
[[maybe_unused]] std::string from_strerror(int, const char* buffer) {
  return buffer;
}
[[maybe_unused]] std::string from_strerror(const char* text, const char*) {
  return text;
}

std::string error_text(int error) {
  char buffer[256] = "";
  return from_strerror(::strerror_r(error, buffer, sizeof buffer), buffer);
}

// What a file that grew while it was read is told: the run reads a file
// only up to the size it had when opened.
std::string grew_text(std::uint64_t size) {
  return "grew while it was read; only its first " + std::to_string(size) +
         (size == 1 ? " byte" : " bytes") + " read";
}

void warn(TokenReader& reader, std::uint32_t file, std::uint32_t line,
          std::string message, std::string missing = {}) {
  reader.warnings.push_back(
      {reader.files[file], line, std::move(message), std::move(missing)});
}

template <typename AnyToken>
bool is_word(const AnyToken& token, std::string_view upper) {
  return token.kind == TokenKind::word && same_word(token.text, upper);
}

bool is_delimiter(const Token& token) {
  return token.kind == TokenKind::word && token.text == "==";
}

// Copies the text of `token` into the reader's own string, so that reads
// ahead cannot change it.
void keep_text(TokenReaderState& state, Token& token) {
  if (token.text.data() == state.kept_text.data()) return;
  state.kept_text.assign(token.text);
  token.text = state.kept_text;
}

constexpr std::size_t NO_WARNING = static_cast<std::size_t>(-1);

void replay_warnings(Level& level) {
  const CopybookText& text = *level.replay;
  for (; level.replay_warning < text.warnings.size() &&
         text.warnings[level.replay_warning].before <= level.replay_token;
       ++level.replay_warning) {
    const LexedWarning& warning = text.warnings[level.replay_warning];
    level.lexer.warnings->push_back(
        {level.lexer.display, warning.line, warning.message, {}});
  }
  level.replay_warning_before = level.replay_warning < text.warnings.size()
                                    ? text.warnings[level.replay_warning].before
                                    : NO_WARNING;
}

// A cached copybook's token as `level` gives it.
[[gnu::always_inline]] inline void replay_token(const Level& level,
                                                const CopybookText& text,
                                                const LexedToken& lexed,
                                                Token& token) {
  token.kind = static_cast<TokenKind>(lexed.flags & LEXED_KIND);
  token.cut = (lexed.flags & LEXED_CUT) != 0;
  token.word_class = lexed.word_class;
  const std::string& base =
      (lexed.flags & LEXED_IN_TEXT) != 0 ? text.text : text.token_text;
  token.text = {base.data() + lexed.offset, lexed.size};
  token.position = {level.lexer.file, lexed.line, lexed.column,
                    level.lexer.chain};
}

// The next token of the level's file, lexed or replayed, with the
// warnings that lexing it gives. Replaying is inlined into its callers:
// it is a copy, cheaper than the call around it.
[[gnu::always_inline]] inline bool lex_level(Level& level, Token& token) {
  if (level.replay == nullptr) return lex_token(level.lexer, token);
  const CopybookText& text = *level.replay;
  if (level.replay_token >= level.replay_warning_before) {
    replay_warnings(level);
  }
  if (level.replay_token == text.tokens.size()) return false;
  replay_token(level, text, text.tokens[level.replay_token++], token);
  return true;
}

bool raw_token(Level& level, Token& token) {
  if (!level.lookahead.empty()) {
    level.lookahead.pop_front(token);
    return true;
  }
  return lex_level(level, token);
}

// The raw token `i` places ahead, or nullptr at the end of the file. The
// pointer is good until the next peek.
const HeldToken* peek_raw(Level& level, std::size_t i) {
  while (level.lookahead.count <= i) {
    Token token;
    if (!lex_level(level, token)) return nullptr;
    hold(level.lookahead.push_back(), token);
  }
  return &level.lookahead.at(i);
}

void skip_raw(Level& level, std::size_t count, Token& scratch) {
  for (std::size_t i = 0; i < count && !level.lookahead.empty(); ++i) {
    level.lookahead.pop_front(scratch);
  }
}

template <typename AnyToken>
bool same_token(const HeldToken& a, const AnyToken& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == TokenKind::word) return same_ignoring_case(a.text, b.text);
  return a.text == b.text;
}

std::uint32_t chain_for(TokenReader& reader, const Level& parent,
                        std::uint32_t line) {
  TokenReaderState& state = *reader.state;
  const auto key = std::make_tuple(parent.lexer.chain, parent.lexer.file, line);
  const auto known = state.chain_numbers.find(key);
  if (known != state.chain_numbers.end()) return known->second;
  std::vector<CopySite> chain = reader.chains[parent.lexer.chain];
  chain.push_back({parent.lexer.file, line});
  const auto number = static_cast<std::uint32_t>(reader.chains.size());
  reader.chains.push_back(std::move(chain));
  state.chain_numbers.emplace(key, number);
  return number;
}

// A level to read a copybook with: one that ended before, made as new but
// for the storage of its strings and queues, or a new one.
std::unique_ptr<Level> spare_level(TokenReaderState& state) {
  if (state.spare_levels.empty()) return std::make_unique<Level>();
  std::unique_ptr<Level> level = std::move(state.spare_levels.back());
  state.spare_levels.pop_back();
  // A lexer holds its input and cannot be assigned: it is made anew in
  // place, keeping the storage of its display path.
  std::string display = std::move(level->lexer.display);
  std::destroy_at(&level->lexer);
  std::construct_at(&level->lexer);
  level->lexer.display = std::move(display);
  level->replacements.clear();
  level->text.reset();
  level->replay = nullptr;
  level->replay_token = 0;
  level->replay_warning = 0;
  level->replay_warning_before = 0;
  level->device = 0;
  level->inode = 0;
  level->lookahead.head = level->lookahead.count = 0;
  level->output.head = level->output.count = 0;
  return level;
}

// Puts copybook `name` on top of the stack, named by a COPY statement at
// `line` of `parent`'s file. False, with a warning, when it is not found
// (no warning when `quiet`), cannot be read, is binary, is already being
// expanded or would nest too deep.
bool push_copybook(TokenReader& reader, Level& parent, const std::string& name,
                   std::uint32_t line, std::vector<Replacement> replacements,
                   bool quiet) {
  TokenReaderState& state = *reader.state;
  const std::uint32_t holder = parent.lexer.file;
  FoundCopybook found =
      find_copybook_text(*state.cache, name, parent.directory,
                         state.options.copy_directories, state.options);
  const std::string& path = *found.path;
  if (path.empty()) {
    if (!quiet) {
      warn(reader, holder, line, "copybook " + name + " not found", name);
    }
    return false;
  }
  std::shared_ptr<const CopybookText> text = std::move(found.text);
  if (text->too_large) {
    warn(reader, holder, line,
         "copybook " + name + " not read: it is larger than " +
             std::to_string(COPY_TEXT_LIMIT >> 20) +
             " MiB, all that one source may copy");
    return false;
  }
  if (text->error != 0) {
    warn(reader, holder, line,
         "copybook " + name + " cannot be read: " + error_text(text->error));
    return false;
  }
  if (text->binary) {
    warn(reader, holder, line,
         "copybook " + name + " is a binary file, not read");
    return false;
  }
  if (text->grew) {
    warn(reader, holder, line,
         "copybook " + name + " " + grew_text(text->text.size()));
  }
  for (std::size_t i = 0; i < state.stack.size(); ++i) {
    const Level& open = *state.stack[i];
    if (open.device != text->device || open.inode != text->inode) continue;
    if (i + 1 == state.stack.size()) {
      warn(reader, holder, line,
           "copybook " + name + " copies itself (a COPY cycle), not read");
      return false;
    }
    // Names the files of the cycle, from the open copy of this one to the
    // file that copies it again; the stack is bounded, and so is this.
    std::string cycle;
    for (std::size_t j = i; j < state.stack.size(); ++j) {
      cycle += reader.files[state.stack[j]->lexer.file] + " -> ";
    }
    cycle += reader.files[open.lexer.file];
    warn(reader, holder, line,
         "copybook " + name + " is in a COPY cycle (" + cycle + "), not read");
    return false;
  }
  if (state.stack.size() > COPY_DEPTH_LIMIT) {
    warn(reader, holder, line,
         "copybook " + name + " nested more than " +
             std::to_string(COPY_DEPTH_LIMIT) + " deep, not read");
    return false;
  }
  state.copied_bytes += text->text.size() + COPY_COST;
  if (state.copied_bytes > COPY_TEXT_LIMIT) {
    if (!state.copy_limit_warned) {
      warn(reader, holder, line,
           "copybook " + name +
               " not read: the copybooks of this source "
               "pass " +
               std::to_string(COPY_TEXT_LIMIT >> 20) + " MiB");
    }
    state.copy_limit_warned = true;
    return false;
  }
  const auto [known, added] = state.file_numbers.try_emplace(
      path, static_cast<std::uint32_t>(reader.files.size()));
  if (added) reader.files.push_back(text->display);
  const std::uint32_t file = known->second;
  const std::uint32_t chain = chain_for(reader, parent, line);

  std::unique_ptr<Level> level = spare_level(state);
  bind_memory_input(level->lexer.input, text->text);
  SourceFormat format = state.options.format;
  if (format == SourceFormat::automatic) format = text->format;
  std::string display = std::move(level->lexer.display);
  display.assign(reader.files[file]);
  start_lexer(level->lexer, format, state.options.debug_lines,
              state.options.word_class, file, chain, reader.warnings,
              std::move(display));
  if (text->lexed && text->lexed_format == state.options.format &&
      text->lexed_debug_lines == state.options.debug_lines &&
      text->lexed_word_class == state.options.word_class) {
    level->replay = text.get();
    level->replay_warning_before =
        text->warnings.empty() ? NO_WARNING : text->warnings.front().before;
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    level->directory.clear();
  } else {
    level->directory.assign(path, 0, slash == 0 ? 1 : slash);
  }
  level->replacements = std::move(replacements);
  level->device = text->device;
  level->inode = text->inode;
  level->text = std::move(text);
  state.stack.push_back(std::move(level));
  return true;
}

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

// REPLACING's operand pairs, up to the period that ends the COPY
// statement (taken). After a pair that cannot be read, the pairs before
// it count and the rest of the statement is dropped.
void read_replacing(TokenReader& reader, Level& level, std::uint32_t line,
                    std::vector<Replacement>& replacements) {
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
      replacements.push_back(std::move(replacement));
    }
  }
}

// The COPY statement whose COPY is `copy`. True when it put a copybook on
// the stack.
bool read_copy_statement(TokenReader& reader, Level& level, const Token& copy) {
  const std::uint32_t line = copy.position.line;
  Token name_token;
  if (!raw_token(level, name_token)) {
    warn(reader, level.lexer.file, line, "COPY without a copybook name");
    return false;
  }
  if (name_token.kind != TokenKind::word &&
      name_token.kind != TokenKind::literal) {
    warn(reader, level.lexer.file, line, "COPY without a copybook name");
    if (name_token.kind != TokenKind::period) {
      level.lookahead.push_front(name_token);
    }
    return false;
  }
  const std::string name(name_token.text);
  std::vector<Replacement> replacements;
  Token token;
  while (raw_token(level, token)) {
    if (is_word(token, "OF") || is_word(token, "IN")) {
      if (!raw_token(level, token)) break;
      continue;
    }
    if (is_word(token, "SUPPRESS")) continue;
    if (is_word(token, "REPLACING")) {
      read_replacing(reader, level, line, replacements);
      break;
    }
    if (token.kind != TokenKind::period) level.lookahead.push_front(token);
    break;
  }
  return push_copybook(reader, level, name, line, std::move(replacements),
                       false);
}

enum class Include { none, skipped, pushed };

// EXEC SQL INCLUDE name END-EXEC, whose EXEC is `exec`: a COPY of name.
Include read_sql_include(TokenReader& reader, Level& level, Token& exec) {
  // The EXEC goes on as a token when no INCLUDE follows.
  keep_text(*reader.state, exec);
  const HeldToken* next = peek_raw(level, 0);
  if (next == nullptr || !is_word(*next, "SQL")) return Include::none;
  next = peek_raw(level, 1);
  if (next == nullptr || !is_word(*next, "INCLUDE")) return Include::none;
  next = peek_raw(level, 2);
  if (next == nullptr ||
      (next->kind != TokenKind::word && next->kind != TokenKind::literal)) {
    return Include::none;
  }
  const std::string name = next->text;
  next = peek_raw(level, 3);
  const bool closed = next != nullptr && is_word(*next, "END-EXEC");
  skip_raw(level, closed ? 4 : 3, reader.state->scratch);
  // A precompiler supplies these two, so their absence is no fault.
  const bool quiet = same_word(name, "SQLCA") || same_word(name, "SQLDA");
  return push_copybook(reader, level, name, exec.position.line, {}, quiet)
             ? Include::pushed
             : Include::skipped;
}

// Gives `token` the text `text` (the reader's replaced_text), made by a
// replacement inside the word, cut at TOKEN_TEXT_LIMIT bytes, and its
// class.
void take_replaced(const TokenReaderState& state, Token& token,
                   std::string& text) {
  if (text.size() > TOKEN_TEXT_LIMIT) {
    text.resize(TOKEN_TEXT_LIMIT);
    token.cut = true;
  }
  token.text = text;
  if (state.options.word_class != nullptr) {
    token.word_class = state.options.word_class(token.text);
  }
}

bool starts_with_word(std::string_view text, std::string_view part) {
  return text.size() >= part.size() &&
         same_ignoring_case(text.substr(0, part.size()), part);
}

// The word `text` with every `tag` in it replaced, ignoring case, into
// `out`. True when one was (`out` is left as it was when none was).
bool replace_inside(std::string_view text, std::string_view tag,
                    std::string_view by, std::string& out) {
  bool replaced = false;
  std::size_t copied = 0;  // bytes of `text` dealt with
  for (std::size_t at = 0; at + tag.size() <= text.size();) {
    if (starts_with_word(text.substr(at), tag)) {
      if (!replaced) out.clear();
      out.append(text.substr(copied, at - copied));
      out.append(by);
      at += tag.size();
      copied = at;
      replaced = true;
    } else {
      ++at;
    }
  }
  if (replaced) out.append(text.substr(copied));
  return replaced;
}

enum class Replaced { none, in_place, queued };

// Applies the first of `level`'s replacements that matches at `token`.
// What a replacement puts in is not looked at again.
// Queues the tokens of `replacement`'s BY operand, each at the position
// of the first token it replaces.
void queue_replacement(Level& level, const Replacement& replacement,
                       const Token& token) {
  for (const HeldToken& word : replacement.by) {
    HeldToken& out = level.output.push_back();
    out.kind = word.kind;
    out.cut = word.cut;
    out.word_class = word.word_class;
    out.text = word.text;
    out.position = token.position;
  }
}

Replaced replace_at(TokenReaderState& state, Level& level, Token& token) {
  for (const Replacement& replacement : level.replacements) {
    const HeldToken& first = replacement.pattern[0];
    switch (replacement.mode) {
      case ReplaceMode::whole: {
        if (!same_token(first, token)) continue;
        // Reads ahead change what the token may view; the other pairs
        // still look at it.
        if (replacement.pattern.size() > 1) keep_text(state, token);
        bool matched = true;
        for (std::size_t i = 1; i < replacement.pattern.size() && matched;
             ++i) {
          const HeldToken* next = peek_raw(level, i - 1);
          matched =
              next != nullptr && same_token(replacement.pattern[i], *next);
        }
        if (!matched) continue;
        skip_raw(level, replacement.pattern.size() - 1, state.scratch);
        queue_replacement(level, replacement, token);
        return Replaced::queued;
      }
      case ReplaceMode::leading:
        if (token.kind != TokenKind::word ||
            !starts_with_word(token.text, first.text)) {
          continue;
        }
        state.replaced_text.assign(replacement.by_text);
        state.replaced_text += token.text.substr(first.text.size());
        take_replaced(state, token, state.replaced_text);
        return Replaced::in_place;
      case ReplaceMode::trailing: {
        if (token.kind != TokenKind::word ||
            token.text.size() < first.text.size()) {
          continue;
        }
        const std::size_t at = token.text.size() - first.text.size();
        if (!starts_with_word(std::string_view(token.text).substr(at),
                              first.text)) {
          continue;
        }
        state.replaced_text.assign(token.text.substr(0, at));
        state.replaced_text += replacement.by_text;
        take_replaced(state, token, state.replaced_text);
        return Replaced::in_place;
      }
      case ReplaceMode::partial:
        if (token.kind != TokenKind::word) continue;
        // A word that is the tag alone is replaced whole, so that a tag
        // replaced by a literal (CALL :PGM: with ==:PGM:== BY =='X'==)
        // gives a literal, not a word spelled with quotes.
        if (same_token(first, token)) {
          queue_replacement(level, replacement, token);
          return Replaced::queued;
        }
        if (!replace_inside(token.text, first.text, replacement.by_text,
                            state.replaced_text)) {
          continue;
        }
        take_replaced(state, token, state.replaced_text);
        return Replaced::in_place;
    }
  }
  return Replaced::none;
}

// The next token of `level` with its COPY statements done and its
// REPLACING applied.
Fetched fetch(TokenReader& reader, Level& level, Token& token) {
  if (!level.output.empty()) {
    level.output.pop_front(token);
    return Fetched::token;
  }
  for (;;) {
    // raw_token, spelled out for the token read here as it mostly is.
    if (!level.lookahead.empty()) {
      level.lookahead.pop_front(token);
    } else if (!lex_level(level, token)) {
      return Fetched::level_end;
    }
    if (token.kind == TokenKind::word && token.text.size() == 4) {
      if (same_word(token.text, "COPY")) {
        if (read_copy_statement(reader, level, token)) {
          return Fetched::pushed_copybook;
        }
        continue;
      }
      if (same_word(token.text, "EXEC")) {
        const Include include = read_sql_include(reader, level, token);
        if (include == Include::pushed) return Fetched::pushed_copybook;
        if (include == Include::skipped) continue;
      }
    }
    if (level.replacements.empty()) return Fetched::token;
    if (replace_at(*reader.state, level, token) != Replaced::queued) {
      return Fetched::token;
    }
    if (!level.output.empty()) {
      level.output.pop_front(token);
      return Fetched::token;
    }
  }
}

}  // namespace

TokenReader::TokenReader() : state(std::make_unique<TokenReaderState>()) {}
TokenReader::~TokenReader() = default;

bool open_source(TokenReader& reader, const std::string& path,
                 const std::string& display_path, const ReadOptions& options,
                 CopybookCache& cache) {
  reader.files.assign(1, display_path);
  reader.chains.assign(1, {});
  reader.warnings.clear();
  reader.line_count = 0;
  reader.read_failed = false;
  reader.binary = false;
  // The levels that the file before left stay for this one.
  std::vector<std::unique_ptr<Level>> spare_levels;
  if (reader.state != nullptr) {
    spare_levels = std::move(reader.state->spare_levels);
  }
  reader.state = std::make_unique<TokenReaderState>();
  TokenReaderState& state = *reader.state;
  state.spare_levels = std::move(spare_levels);
  state.options = options;
  state.cache = &cache;
  state.finished = true;  // until the source is open

  OpenedFile opened = cache.state->files->open_sequential(path);
  if (opened.file == nullptr) {
    reader.read_failed = true;
    warn(reader, 0, 0,
         opened.not_regular ? std::string("not a regular file, not read")
                            : "cannot open: " + error_text(opened.error));
    return false;
  }
  auto level = std::make_unique<Level>();
  const FileIdentity identity = opened.identity;
  bind_file_input(level->lexer.input, std::move(opened.file));
  const std::string_view block = fill_first_block(level->lexer.input);
  if (level->lexer.input.error != 0) {
    reader.read_failed = true;
    warn(reader, 0, 0, "cannot read: " + error_text(level->lexer.input.error));
    return false;
  }
  if (std::memchr(block.data(), '\0', block.size()) != nullptr) {
    reader.binary = true;
    warn(reader, 0, 0, "binary file, not read");
    return false;
  }
  SourceFormat format = options.format;
  if (format == SourceFormat::automatic) format = detect_source_format(block);
  start_lexer(level->lexer, format, options.debug_lines, options.word_class, 0,
              0, reader.warnings, display_path);
  level->directory = directory_of(path);
  level->device = identity.device;
  level->inode = identity.inode;
  state.file_numbers.emplace(path, 0);
  state.stack.push_back(std::move(level));
  state.finished = false;
  return true;
}

bool next_token(TokenReader& reader, Token& token) {
  TokenReaderState* state = reader.state.get();
  if (state == nullptr) return false;
  while (!state->finished) {
    Level& top = *state->stack.back();
    const Fetched fetched = fetch(reader, top, token);
    if (fetched == Fetched::token) return true;
    if (fetched == Fetched::pushed_copybook) continue;
    if (state->stack.size() > 1) {
      state->spare_levels.push_back(std::move(state->stack.back()));
      state->stack.pop_back();
      continue;
    }
    reader.line_count = top.lexer.line_number;
    if (top.lexer.input.error != 0) {
      reader.read_failed = true;
      warn(reader, 0, static_cast<std::uint32_t>(top.lexer.line_number),
           "read error: " + error_text(top.lexer.input.error));
    } else if (top.lexer.input.file != nullptr &&
               top.lexer.input.file->grew) {
      warn(reader, 0, 0, grew_text(top.lexer.input.file->size));
    }
    state->finished = true;
    state->stack.clear();
  }
  return false;
}

std::size_t next_tokens(TokenReader& reader, std::span<Token> tokens) {
  if (tokens.empty() || !next_token(reader, tokens[0])) return 0;
  // Replaying reads no file and touches none of the strings that the
  // first token may view, and the texts it gives stay in the cache.
  const Level& top = *reader.state->stack.back();
  if (top.replay == nullptr || !top.lookahead.empty() || !top.output.empty() ||
      !top.replacements.empty()) {
    return 1;
  }
  Level& level = *reader.state->stack.back();
  const CopybookText& text = *level.replay;
  const std::size_t stop =
      std::min({text.tokens.size(), level.replay_warning_before,
                level.replay_token + tokens.size() - 1});
  std::size_t count = 1;
  for (; level.replay_token < stop; ++level.replay_token, ++count) {
    Token& token = tokens[count];
    replay_token(level, text, text.tokens[level.replay_token], token);
    // A COPY or EXEC is read by next_token.
    if (token.kind == TokenKind::word && token.text.size() == 4 &&
        (same_word(token.text, "COPY") || same_word(token.text, "EXEC"))) {
      break;
    }
  }
  return count;
}

}  // namespace tabulon
