#include "copy/token_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "copy/copy_statement.h"
#include "copy/reader_levels.h"
#include "copy/replacing.h"

namespace tabulon {
namespace copy_reading {
namespace {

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

}  // namespace

bool push_copybook(TokenReader& reader, Level& parent, const std::string& name,
                   std::uint32_t line, ReplacingSet replacements) {
  TokenReaderState& state = *reader.state;
  const std::uint32_t holder = parent.lexer.file;
  FoundCopybook found = find_copybook_text(
      *state.cache, state.workspace->copybooks, name, parent.directory,
      state.options.copy_directories, state.options);
  const std::string& path = *found.path;
  if (path.empty()) {
    static const SystemNames builtin = builtin_system_names();
    const SystemNames& system = state.options.system_names != nullptr
                                    ? *state.options.system_names
                                    : builtin;
    if (!is_system_name(system, name)) {
      const std::string elsewhere = files_named(*state.cache, name);
      warn(reader, holder, line,
           "copybook " + name + " not found" +
               (elsewhere.empty() ? std::string()
                                  : " (not searched: a file of that name is " +
                                        elsewhere + ")"),
           name);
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
  if (is_run_source(*state.cache, {text->device, text->inode})) {
    warn(reader, holder, line,
         "copybook " + name + " is " + text->display +
             ", a source of this run; read as a copybook");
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
  const std::uint64_t cost = text->text.size() + COPY_OVERHEAD;
  if (state.copied_bytes + cost > COPY_TEXT_LIMIT) {
    if (!state.copy_limit_warned) {
      warn(reader, holder, line,
           "copybook " + name +
               " not read: the copies of this source would pass " +
               std::to_string(COPY_TEXT_LIMIT >> 20) + " MiB (" +
               std::to_string(state.copy_count) + " copies counted " +
               std::to_string(state.copied_bytes) +
               " bytes: each its copybook's size and " +
               std::to_string(COPY_OVERHEAD) + " more)");
    }
    state.copy_limit_warned = true;
    return false;
  }
  if (!charge_run_copy(*state.cache, cost)) return false;
  state.copied_bytes += cost;
  ++state.copy_count;
  const auto [known, added] = state.file_numbers.try_emplace(
      path, static_cast<std::uint32_t>(reader.files.size()));
  if (added) reader.files.push_back(text->display);
  const std::uint32_t file = known->second;
  const std::uint32_t chain = chain_for(reader, parent, line);

  std::unique_ptr<Level> level(new Level);
  bind_memory_input(level->lexer.input, text->text);
  start_lexer(level->lexer, format_to_read(state.options.format, text->format),
              state.options.debug_lines, state.options.word_class, file, chain,
              reader.warnings, text->display);
  define_names(level->lexer.source, state.options.defines);
  if (text->lexed && text->lexed_format == state.options.format &&
      text->lexed_debug_lines == state.options.debug_lines &&
      text->lexed_word_class == state.options.word_class &&
      text->lexed_defines == state.options.defines) {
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

namespace {

// REPLACING applied.
// The copy_statement token of the statement just read at `at`, whose
// name is in the state's `copy_name`.
void give_copy_statement(const TokenReaderState& state, bool pushed,
                         const SourcePosition& at, Token& token) {
  token.kind = TokenKind::copy_statement;
  token.cut = false;
  token.word_class = 0;
  token.copybook = pushed ? state.stack.back()->lexer.file : NO_COPYBOOK;
  token.text = state.copy_name;
  token.position = at;
}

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
      const bool copy = same_word(token.text, "COPY");
      if (copy || same_word(token.text, "EXEC")) {
        TokenReaderState& state = *reader.state;
        const SourcePosition at = token.position;
        const CopyRead read =
            copy ? read_copy_statement(reader, level, token, state.copy_name)
                 : read_sql_include(reader, level, token, state.copy_name);
        if (read == CopyRead::none && copy) continue;
        if (read != CopyRead::none) {
          give_copy_statement(state, read == CopyRead::pushed, at, token);
          return Fetched::token;
        }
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
}  // namespace copy_reading

using namespace copy_reading;

TokenReader::TokenReader() : state(std::make_unique<TokenReaderState>()) {}
TokenReader::~TokenReader() = default;

bool open_source(TokenReader& reader, const std::string& path,
                 const std::string& display_path, const ReadOptions& options,
                 CopybookCache& cache, ReaderWorkspace& workspace) {
  reader.files.assign(1, display_path);
  reader.chains.assign(1, {});
  reader.warnings.clear();
  reader.line_count = 0;
  reader.read_failed = false;
  reader.binary = false;
  reader.state = std::make_unique<TokenReaderState>();
  TokenReaderState& state = *reader.state;
  state.options = options;
  state.display = display_path;
  state.cache = &cache;
  state.workspace = &workspace;
  state.finished = true;  // until the source is open

  OpenedFile opened = cache.state->files->open_sequential(path);
  if (opened.file == nullptr) {
    reader.read_failed = true;
    warn(reader, 0, 0,
         opened.not_regular ? std::string("not a regular file, not read")
                            : "cannot open: " + error_text(opened.error));
    return false;
  }
  std::unique_ptr<Level> level(new Level);
  const FileIdentity identity = opened.identity;
  bind_file_input(level->lexer.input, std::move(opened.file),
                  source_read_buffer(workspace));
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
  start_lexer(level->lexer, format_to_read(options.format, block),
              options.debug_lines, options.word_class, 0, 0, reader.warnings,
              state.display);
  define_names(level->lexer.source, options.defines);
  level->directory = directory_of(path);
  level->device = identity.device;
  level->inode = identity.inode;
  state.file_numbers.emplace(path, 0);
  state.stack.push_back(std::move(level));
  state.finished = false;
  return true;
}

namespace {

// The next token of the source with its COPY statements expanded and
// their REPLACING applied, before any REPLACE statement.
inline bool next_expanded(TokenReader& reader, Token& token) {
  TokenReaderState* state = reader.state.get();
  while (!state->finished) {
    Level& top = *state->stack.back();
    const Fetched fetched = fetch(reader, top, token);
    if (fetched == Fetched::token) return true;
    if (state->stack.size() > 1) {
      state->stack.pop_back();
      continue;
    }
    reader.line_count = top.lexer.line_number;
    if (top.lexer.input.error != 0) {
      reader.read_failed = true;
      warn(reader, 0, static_cast<std::uint32_t>(top.lexer.line_number),
           "read error: " + error_text(top.lexer.input.error));
    } else if (top.lexer.input.file != nullptr && top.lexer.input.file->grew) {
      warn(reader, 0, 0, grew_text(top.lexer.input.file->size));
    }
    state->finished = true;
    state->stack.clear();
  }
  return false;
}

// The expanded text after the current token, for a REPLACE pattern longer
// than one token. A copy_statement token ends every pattern.
struct ExpandedAhead {
  TokenReader& reader;
  const HeldToken* peek(std::size_t i) {
    TokenQueue& ahead = reader.state->ahead;
    while (ahead.count <= i) {
      Token token;
      if (!next_expanded(reader, token)) return nullptr;
      hold(ahead.push_back(), token);
    }
    const HeldToken* held = &ahead.at(i);
    return held->kind == TokenKind::copy_statement ? nullptr : held;
  }
  void skip(std::size_t count) {
    Token dropped;
    for (std::size_t i = 0; i < count; ++i) {
      reader.state->ahead.pop_front(dropped);
    }
  }
  void keep(Token& token) {
    std::string& kept = reader.state->ahead_kept;
    if (token.text.data() == kept.data()) return;
    kept.assign(token.text);
    token.text = kept;
  }
  // Not the levels' own: the token may view what a COPY's REPLACING
  // wrote there.
  std::string& replaced() { return reader.state->ahead_replaced; }
};

// The REPLACE statements that may be in force at once (REPLACE ALSO).
constexpr std::size_t REPLACE_DEPTH_LIMIT = 64;

// Makes the pairs of the REPLACE statements in force one set, the newest
// statement's first.
void join_replace_stack(TokenReaderState& state) {
  ReplacingSet joined;
  for (auto set = state.replace_stack.rbegin();
       set != state.replace_stack.rend(); ++set) {
    joined.pairs.insert(joined.pairs.end(), set->pairs.begin(),
                        set->pairs.end());
  }
  index_replacing(joined);
  state.replace_set = std::move(joined);
}

// The REPLACE statement whose REPLACE word came from the top level, up to
// and with its period: REPLACE pairs (in place of those before), REPLACE
// ALSO pairs (on top of them), REPLACE LAST OFF (the newest gone) or
// REPLACE OFF (all gone).
void read_replace_statement(TokenReader& reader, const Token& replace) {
  TokenReaderState& state = *reader.state;
  Level& level = *state.stack.back();
  const std::uint32_t line = replace.position.line;
  Token token;
  if (!raw_token(level, token)) return;
  const bool last = is_word(token, "LAST");
  if (last && !raw_token(level, token)) return;
  if (is_word(token, "OFF")) {
    while (token.kind != TokenKind::period && raw_token(level, token)) {
    }
    if (last && !state.replace_stack.empty()) {
      state.replace_stack.pop_back();
    } else if (!last) {
      state.replace_stack.clear();
    }
    join_replace_stack(state);
    return;
  }
  const bool also = is_word(token, "ALSO");
  if (!also) level.lookahead.push_front(token);
  ReplacingSet set;
  read_replacing(reader, level, line, set);
  if (!also) state.replace_stack.clear();
  // Each statement joins the pairs of all those in force anew, so their
  // number is bounded: otherwise N REPLACE ALSO would cost N * N.
  if (state.replace_stack.size() == REPLACE_DEPTH_LIMIT) {
    warn(reader, level.lexer.file, line,
         "REPLACE ALSO more than " + std::to_string(REPLACE_DEPTH_LIMIT) +
             " deep, its pairs not used");
    return;
  }
  state.replace_stack.push_back(std::move(set));
  join_replace_stack(state);
}

}  // namespace

namespace {

bool is_replace_word(const Token& token) {
  return token.kind == TokenKind::word && token.text.size() == 7 &&
         same_word(token.text, "REPLACE");
}

// next_token while a REPLACE is in force or its tokens wait.
bool next_replaced(TokenReader& reader, Token& token) {
  TokenReaderState* state = reader.state.get();
  for (;;) {
    if (!state->replace_output.empty()) {
      state->replace_output.pop_front(token);
      return true;
    }
    const bool direct = state->ahead.empty();
    if (!direct) {
      state->ahead.pop_front(token);
    } else if (!next_expanded(reader, token)) {
      return false;
    }
    if (direct && is_replace_word(token)) {
      read_replace_statement(reader, token);
      continue;
    }
    if (state->replace_set.empty()) {
      state->replacing = !state->ahead.empty();
      return true;
    }
    if (token.kind == TokenKind::copy_statement) return true;
    ExpandedAhead ahead{reader};
    if (replace_in(*state, state->replace_set, ahead, state->replace_output,
                   token) != Replaced::queued) {
      return true;
    }
  }
}

}  // namespace

bool next_token(TokenReader& reader, Token& token) {
  TokenReaderState* state = reader.state.get();
  if (state == nullptr) return false;
  if (!state->deferred_warnings.empty()) [[unlikely]] {
    for (Warning& warning : state->deferred_warnings) {
      reader.warnings.push_back(std::move(warning));
    }
    state->deferred_warnings.clear();
  }
  // Mostly no REPLACE is in force: the token goes out as COPY left it.
  if (!state->replacing) {
    if (!next_expanded(reader, token)) return false;
    if (!is_replace_word(token)) [[likely]]
      return true;
    read_replace_statement(reader, token);
    state->replacing = true;
  }
  return next_replaced(reader, token);
}

namespace {

bool views(std::string_view text, const char* begin, std::size_t size) {
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  const auto from = reinterpret_cast<std::uintptr_t>(begin);
  return at >= from && at - from < size;
}

// Copies the text of `token` into the batch's own bytes; false when they
// have no room left for it.
bool copy_into_batch(TokenReaderState& state, Token& token) {
  TokenText& texts = state.batch_texts;
  if (TOKEN_TEXT_LIMIT - texts.size < token.text.size()) return false;
  const char* at = texts.bytes.data() + texts.size;
  if (!append_text(texts, token.text)) return false;
  token.text = {at, token.text.size()};
  return true;
}

// Makes the text of `token`, just lexed by `lexer`, outlive the lexing of
// the next token; false when that needs room the batch has not got.
bool keep_in_batch(TokenReaderState& state, const Lexer& lexer, Token& token) {
  if (views(token.text, lexer.stored.bytes.data(), TOKEN_TEXT_LIMIT) ||
      views(token.text, lexer.source.expanded.data(), FIXED_TEXT_END)) {
    return copy_into_batch(state, token);
  }
  return true;
}

// Moves the warnings from `from` on into the state's deferred ones, which
// the next call gives.
void defer_warnings(TokenReader& reader, std::size_t from) {
  TokenReaderState& state = *reader.state;
  for (std::size_t i = from; i < reader.warnings.size(); ++i) {
    state.deferred_warnings.push_back(std::move(reader.warnings[i]));
  }
  reader.warnings.resize(from);
}

// After tokens[0], which next_token just gave with `level` on top of the
// stack, as it is lexed and nothing queued, lexes on into `tokens` as
// long as nothing but the lexer has a say in them: up to a COPY, EXEC or
// REPLACE word or a token whose lexing warned (the token goes back into
// the level's lookahead for next_token, the warnings wait for the next
// call, so that a batch's warnings all stand before it) or the end of the
// file. The bytes the batch views in the read buffer are pinned, so that
// a read that must move them first copies them to the lexer, where the
// batch's texts are then made to look.
std::size_t lex_batch(TokenReader& reader, Level& level,
                      std::span<Token> tokens) {
  TokenReaderState& state = *reader.state;
  Lexer& lexer = level.lexer;
  LineInput& input = lexer.input;
  state.batch_texts.size = 0;
  // The first token may view a slot of the lookahead, which a token held
  // back would take.
  if (!copy_into_batch(state, tokens[0])) return 1;
  // The tokens to come stand from the cursor on.
  input.pin = views({lexer.p, 0}, input.data, input.begin)
                  ? static_cast<std::size_t>(lexer.p - input.data)
                  : input.begin;
  const std::uint64_t moves = lexer.pinned_moves;
  std::size_t count = 1;
  while (count < tokens.size()) {
    Token& token = tokens[count];
    const std::size_t warnings = reader.warnings.size();
    const bool lexed = lex_token(lexer, token);
    const bool moved = lexer.pinned_moves != moves;
    if (moved) {
      for (std::size_t i = 0; i < count; ++i) {
        std::string_view& text = tokens[i].text;
        if (views(text, lexer.pinned_from, lexer.pinned_text.size())) {
          text = {lexer.pinned_text.data() + (text.data() - lexer.pinned_from),
                  text.size()};
        }
      }
    }
    const bool warned = reader.warnings.size() != warnings;
    if (warned) defer_warnings(reader, warnings);
    if (!lexed) break;
    if (warned || is_reader_word(token)) {
      level.lookahead.push_front(token);
      break;
    }
    const bool kept = keep_in_batch(state, lexer, token);
    ++count;
    if (!kept || moved) break;
  }
  input.pin = NO_PIN;
  return count;
}

// After tokens[0], which next_token just gave with `level` on top of the
// stack, replayed from the cache with its COPY's REPLACING and nothing
// queued, replays on into `tokens` with the same REPLACING applied to
// each token, as fetch does: up to a COPY, EXEC or REPLACE word, a pair
// that puts in tokens of its own (they wait in the level's output) or
// reads ahead, or the copybook's next warning (a warning that reading
// ahead gave waits for the next call, with the token before which it
// belongs). A token whose text a pair changed is copied into the batch's
// own bytes.
std::size_t replay_replaced_batch(TokenReader& reader, Level& level,
                                  std::span<Token> tokens) {
  TokenReaderState& state = *reader.state;
  state.batch_texts.size = 0;
  // The first token may view the strings that a replacement writes.
  if (!copy_into_batch(state, tokens[0])) return 1;
  const CopybookText& text = *level.replay;
  const std::size_t stop =
      std::min(text.tokens.size(), level.replay_warning_before);
  std::size_t count = 1;
  while (count < tokens.size() && level.replay_token < stop) {
    const LexedToken& lexed = text.tokens[level.replay_token];
    if ((lexed.flags & LEXED_READER_WORD) != 0) break;
    Token& token = tokens[count];
    replay_token(level, text, lexed, token);
    ++level.replay_token;
    const std::size_t warnings = reader.warnings.size();
    const Replaced replaced = replace_at(state, level, token);
    const bool warned = reader.warnings.size() != warnings;
    if (warned) defer_warnings(reader, warnings);
    if (replaced == Replaced::queued) break;
    // A word that only REPLACE makes special after REPLACING, and a token
    // whose pairs read ahead into a warning, go out as they are.
    if (warned || is_reader_word(token)) {
      level.output.push_front(token);
      break;
    }
    const bool cached =
        views(token.text, text.text.data(), text.text.size()) ||
        views(token.text, text.token_text.data(), text.token_text.size());
    const bool kept = cached || copy_into_batch(state, token);
    ++count;
    if (!kept || !level.lookahead.empty()) break;
  }
  return count;
}

}  // namespace

std::size_t next_tokens(TokenReader& reader, std::span<Token> tokens) {
  if (tokens.empty() || !next_token(reader, tokens[0])) return 0;
  // Replaying reads no file and touches none of the strings that the
  // first token may view, and the texts it gives stay in the cache; a
  // REPLACE in force looks at each token itself.
  const TokenReaderState& state = *reader.state;
  if (state.finished || state.replacing) return 1;
  Level& level = *reader.state->stack.back();
  if (!level.lookahead.empty() || !level.output.empty()) return 1;
  if (!level.replacements.empty()) {
    return level.replay == nullptr ? 1
                                   : replay_replaced_batch(reader, level, tokens);
  }
  if (level.replay == nullptr) return lex_batch(reader, level, tokens);
  const CopybookText& text = *level.replay;
  const std::size_t stop =
      std::min({text.tokens.size(), level.replay_warning_before,
                level.replay_token + tokens.size() - 1});
  std::size_t count = 1;
  for (; level.replay_token < stop; ++level.replay_token, ++count) {
    const LexedToken& lexed = text.tokens[level.replay_token];
    // A COPY, EXEC or REPLACE is read by next_token.
    if ((lexed.flags & LEXED_READER_WORD) != 0) break;
    replay_token(level, text, lexed, tokens[count]);
  }
  return count;
}

}  // namespace tabulon
