// copy/replacing.h: applying a set of replacing pairs to a token stream:
// a COPY statement's REPLACING to its copybook's tokens, and the REPLACE
// statement to the text after it.
//
// Matches each token against the set's pairs, reading ahead where a
// pattern is longer than one token, and puts the BY operand in its place.
// The rules are in copy/token_reader.h. Used by copy/ only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "copy/reader_levels.h"

namespace tabulon::copy_reading {

// Builds the index of `set`'s pairs.
void index_replacing(ReplacingSet& set);

enum class Replaced { none, in_place, queued };

// Gives `token` the text `text` (made by a replacement inside the word),
// cut at TOKEN_TEXT_LIMIT bytes, and its class.
void take_replaced(const TokenReaderState& state, Token& token,
                   std::string& text);
// The word `text` with every `tag` in it replaced, ignoring case, into
// `out`. True when one was (`out` is left as it was when none was).
bool replace_inside(std::string_view text, std::string_view tag,
                    std::string_view by, std::string& out);
// `text` upper-cased (ASCII) into `out`.
void upper_case_into(std::string_view text, std::string& out);
// What a whole pattern's first token and a token it matches have in
// common: the kind, and the text, upper-cased for a word.
void replacing_key(TokenKind kind, std::string_view text, std::string& out);
// Queues the tokens of `replacement`'s BY operand in `output`, each at the
// position of the first token it replaces.
void queue_replacement(TokenQueue& output, const Replacement& replacement,
                       const Token& token);

// Applies the first of `set`'s pairs that matches at `token`: `in_place`
// when it changed the token's text (a replacement inside the word),
// `queued` when the BY operand's tokens wait in `output` (there may be
// none) and `token` is to be dropped. `ahead` gives the tokens after
// `token`: peek(i) the i-th (nullptr past the end), skip(n) drops n, and
// keep(token) makes the token's text outlive the peeks; replaced() is
// the string a replacement inside the word writes, which the token must
// not view. What a replacement puts in is not looked at again.
template <typename Ahead>
Replaced replace_in(TokenReaderState& state, ReplacingSet& set, Ahead& ahead,
                    TokenQueue& output, Token& token) {
  constexpr std::uint32_t NONE = UINT32_MAX;
  std::uint32_t best = NONE;
  if (token.kind == TokenKind::word) {
    const std::string_view text = token.text;
    const auto look =
        [&](const std::unordered_map<std::string, std::uint32_t>& words,
            std::string_view part) {
          upper_case_into(part, set.key);
          const auto found = words.find(set.key);
          if (found != words.end() && found->second < best)
            best = found->second;
        };
    for (const std::size_t size : set.leading_sizes) {
      if (size > text.size()) break;
      look(set.leading, text.substr(0, size));
    }
    for (const std::size_t size : set.trailing_sizes) {
      if (size > text.size()) break;
      look(set.trailing, text.substr(text.size() - size));
    }
    if (!set.partial.empty()) {
      // A tag starts and ends with a colon: each stretch of the word from
      // one colon to a later one is a tag it may hold.
      for (std::size_t from = text.find(':'); from != std::string_view::npos;
           from = text.find(':', from + 1)) {
        for (std::size_t to = text.find(':', from + 1);
             to != std::string_view::npos; to = text.find(':', to + 1)) {
          look(set.partial, text.substr(from, to + 1 - from));
        }
      }
    }
  }
  // The whole patterns that start with this token, in order, before the
  // pair found so far: the first whose other tokens follow wins. Only
  // they read ahead, as the pairs tried one by one would.
  // Most tokens start with a byte no whole pattern starts with: they
  // cost one look at a table, not a key.
  const bool may_start =
      token.text.empty()
          ? set.whole_empty_first
          : set.whole_first_bytes[static_cast<unsigned char>(
                token.kind == TokenKind::word ? upper(token.text[0])
                                              : token.text[0])];
  if (may_start) replacing_key(token.kind, token.text, set.key);
  if (const auto candidates =
          may_start ? set.whole.find(set.key) : set.whole.end();
      candidates != set.whole.end()) {
    for (const std::uint32_t index : candidates->second) {
      if (index > best) break;
      const Replacement& replacement = set.pairs[index];
      // Reads ahead change what the token may view; the other pairs
      // still look at it.
      if (replacement.pattern.size() > 1) ahead.keep(token);
      bool matched = true;
      for (std::size_t i = 1; i < replacement.pattern.size() && matched; ++i) {
        const HeldToken* next = ahead.peek(i - 1);
        matched = next != nullptr && same_token(replacement.pattern[i], *next);
      }
      if (matched) {
        best = index;
        break;
      }
    }
  }
  if (best == NONE) return Replaced::none;
  const Replacement& replacement = set.pairs[best];
  const HeldToken& first = replacement.pattern[0];
  switch (replacement.mode) {
    case ReplaceMode::whole:
      ahead.skip(replacement.pattern.size() - 1);
      queue_replacement(output, replacement, token);
      return Replaced::queued;
    case ReplaceMode::leading:
      ahead.replaced().assign(replacement.by_text);
      ahead.replaced() += token.text.substr(first.text.size());
      break;
    case ReplaceMode::trailing:
      ahead.replaced().assign(
          token.text.substr(0, token.text.size() - first.text.size()));
      ahead.replaced() += replacement.by_text;
      break;
    case ReplaceMode::partial:
      // A word that is the tag alone is replaced whole, so that a tag
      // replaced by a literal (CALL :PGM: with ==:PGM:== BY =='X'==)
      // gives a literal, not a word spelled with quotes.
      if (same_token(first, token)) {
        queue_replacement(output, replacement, token);
        return Replaced::queued;
      }
      (void)replace_inside(token.text, first.text, replacement.by_text,
                           ahead.replaced());
      break;
  }
  // A word replaced down to nothing is no word: it goes, as a whole
  // pattern replaced by empty text does, rather than stand as an empty
  // word that a CALL would take for its target.
  if (ahead.replaced().empty()) return Replaced::queued;
  take_replaced(state, token, ahead.replaced());
  return Replaced::in_place;
}

// replace_in for the tokens of one level: a COPY's REPLACING.
Replaced replace_at(TokenReaderState& state, Level& level, Token& token);

}  // namespace tabulon::copy_reading
