// copy/reader_levels.h: what the parts of the token reader share: the
// stack of files being read, the tokens read ahead of the stream, and the
// reader's state. Used by copy/ only; its callers see copy/token_reader.h.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "copy/copybook_cache.h"
#include "copy/reader_workspace.h"
#include "copy/token_reader.h"
#include "lexer/lexer.h"
#include "source/text_bytes.h"

namespace tabulon::copy_reading {

// A token that owns its text: one read ahead of the stream, or one of a
// REPLACING operand, which must outlive the reads after it.
struct HeldToken {
  TokenKind kind = TokenKind::word;
  bool cut = false;
  std::uint8_t word_class = 0;
  std::uint32_t copybook = NO_COPYBOOK;  // Token::copybook
  std::string text;
  SourcePosition position;
};

inline void hold(HeldToken& held, const Token& token) {
  held.kind = token.kind;
  held.cut = token.cut;
  held.word_class = token.word_class;
  held.copybook = token.copybook;
  held.text.assign(token.text);
  held.position = token.position;
}

// A view of `held`, valid while it stays where it is, unchanged.
inline Token view_of(const HeldToken& held) {
  return {held.kind,     held.cut,  held.word_class,
          held.copybook, held.text, held.position};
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

// The pairs of one REPLACING, in their order (the first that matches
// wins), and an index of them by what a token must hold for each to
// match, so that a token is looked up rather than tried against every
// pair: a copybook copied with N pairs costs its tokens, not their product
// with N (index_replacing, copy/replacing.h).
struct ReplacingSet {
  std::vector<Replacement> pairs;
  // Whole patterns by their first token (replacing_key), each list in
  // the pairs' order.
  std::unordered_map<std::string, std::vector<std::uint32_t>> whole;
  // The first bytes of those tokens (upper-cased for a word).
  std::array<bool, 256> whole_first_bytes{};
  bool whole_empty_first = false;  // one starts with a token of no text
  // LEADING and TRAILING words and :TAG: words, upper-cased, -> the first
  // pair of that word and mode.
  std::unordered_map<std::string, std::uint32_t> leading;
  std::unordered_map<std::string, std::uint32_t> trailing;
  std::unordered_map<std::string, std::uint32_t> partial;
  // The sizes of the LEADING and TRAILING words, each once, ascending.
  std::vector<std::size_t> leading_sizes;
  std::vector<std::size_t> trailing_sizes;
  std::string key;  // reused for every lookup

  bool empty() const { return pairs.empty(); }
};

// One file being read: the source at the bottom of the stack, a copybook
// above it for each COPY being expanded.
struct Level {
  Lexer lexer;
  std::string directory;  // searched first for the copybooks it names
  ReplacingSet replacements;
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

enum class Fetched { token, level_end };

// Bounds on what hostile text can make the reader hold or do: the tokens
// of one REPLACING operand, and the bytes one source may expand in all
// (copybooks that copy others several times over grow exponentially with
// the depth). Each copy counts its copybook's bytes and COPY_OVERHEAD
// more, for the work that setting up a copy takes however small the
// copybook: a source makes at most 262,144 copies.
inline constexpr std::size_t OPERAND_TOKEN_LIMIT = 1000;
inline constexpr std::uint64_t COPY_TEXT_LIMIT = 64ULL * 1024 * 1024;
inline constexpr std::uint64_t COPY_OVERHEAD = 256;

}  // namespace tabulon::copy_reading

namespace tabulon {

struct TokenReaderState {
  ReadOptions options;
  std::string display;  // the source's display path, which its lexer names
  CopybookCache* cache = nullptr;
  std::vector<std::unique_ptr<copy_reading::Level>> stack;
  ReaderWorkspace* workspace = nullptr;
  std::unordered_map<std::string, std::uint32_t> file_numbers;
  // (chain of the including file, including file, line) -> chain.
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>,
           std::uint32_t>
      chain_numbers;
  Token scratch;
  // The texts of a batch's lexed tokens (next_tokens) that would not
  // outlive the lexing of the next one, and the warnings that the token
  // after the batch gave, which wait for the next call.
  TokenText batch_texts;
  std::vector<Warning> deferred_warnings;
  // The text of a token that must outlive reads ahead of it (an EXEC that
  // may start an INCLUDE, the first token of a REPLACING pattern).
  std::string kept_text;
  // The text of a token that a replacement changed inside.
  std::string replaced_text;
  // The copybook name of the last copy_statement token given.
  std::string copy_name;
  // The REPLACE statements in force (each ALSO one on top of the ones
  // before), and their pairs together, the newest first; the tokens of
  // the expanded text read ahead to match them, and the BY operands of
  // the last match, waiting to go out.
  // `replacing` is false while none of them holds anything.
  bool replacing = false;
  std::vector<copy_reading::ReplacingSet> replace_stack;
  copy_reading::ReplacingSet replace_set;
  copy_reading::TokenQueue ahead;
  copy_reading::TokenQueue replace_output;
  std::string ahead_kept;  // the text of a token kept past reads ahead
  std::string ahead_replaced;  // a word REPLACE changed inside
  std::uint64_t copied_bytes = 0;  // counted for the copies made so far
  std::uint64_t copy_count = 0;
  bool copy_limit_warned = false;
  bool finished = false;
};

}  // namespace tabulon

namespace tabulon::copy_reading {

// The text of a system error number.
std::string error_text(int error);

// What a file that grew while it was read is told: the run reads a file
// only up to the size it had when opened.
std::string grew_text(std::uint64_t size);

void warn(TokenReader& reader, std::uint32_t file, std::uint32_t line,
          std::string message, std::string missing = {});

template <typename AnyToken>
bool is_word(const AnyToken& token, std::string_view upper) {
  return token.kind == TokenKind::word && same_word(token.text, upper);
}

inline bool is_delimiter(const Token& token) {
  return token.kind == TokenKind::word && token.text == "==";
}

// Copies the text of `token` into the reader's own string, so that reads
// ahead cannot change it.
inline void keep_text(TokenReaderState& state, Token& token) {
  if (token.text.data() == state.kept_text.data()) return;
  state.kept_text.assign(token.text);
  token.text = state.kept_text;
}

inline constexpr std::size_t NO_WARNING = static_cast<std::size_t>(-1);

// Gives the warnings of a replayed copybook that belong before its next
// token.
void replay_warnings(Level& level);

// A cached copybook's token as `level` gives it.
inline void replay_token(const Level& level, const CopybookText& text,
                         const LexedToken& lexed, Token& token) {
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
// warnings that lexing it gives.
inline bool lex_level(Level& level, Token& token) {
  if (level.replay == nullptr) return lex_token(level.lexer, token);
  const CopybookText& text = *level.replay;
  if (level.replay_token >= level.replay_warning_before) {
    replay_warnings(level);
  }
  if (level.replay_token == text.tokens.size()) return false;
  replay_token(level, text, text.tokens[level.replay_token++], token);
  return true;
}

inline bool raw_token(Level& level, Token& token) {
  if (!level.lookahead.empty()) {
    level.lookahead.pop_front(token);
    return true;
  }
  return lex_level(level, token);
}

// The raw token `i` places ahead, or nullptr at the end of the file. The
// pointer is good until the next peek.
inline const HeldToken* peek_raw(Level& level, std::size_t i) {
  while (level.lookahead.count <= i) {
    Token token;
    if (!lex_level(level, token)) return nullptr;
    hold(level.lookahead.push_back(), token);
  }
  return &level.lookahead.at(i);
}

inline void skip_raw(Level& level, std::size_t count, Token& scratch) {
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

// Puts copybook `name` on top of the stack, named by a COPY statement at
// `line` of `parent`'s file. False, with a warning, when it is not found
// (no warning for a name the runtime supplies: ReadOptions::system_names),
// cannot be read, is binary, is already being expanded or would nest too
// deep.
bool push_copybook(TokenReader& reader, Level& parent, const std::string& name,
                   std::uint32_t line, ReplacingSet replacements);

}  // namespace tabulon::copy_reading
