#include "copy/replacing.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tabulon::copy_reading {
namespace {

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

// `text` upper-cased (ASCII) into `out`.
void upper_case_into(std::string_view text, std::string& out) {
  out.assign(text);
  for (char& c : out) c = upper(c);
}

// What a whole pattern's first token and a token it matches have in
// common: the kind, and the text, upper-cased for a word (words match
// ignoring case, literals as they are).
void replacing_key(TokenKind kind, std::string_view text, std::string& out) {
  out.assign(1, static_cast<char>(kind));
  out += text;
  if (kind == TokenKind::word) {
    for (std::size_t i = 1; i < out.size(); ++i) out[i] = upper(out[i]);
  }
}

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

}  // namespace

Replaced replace_at(TokenReaderState& state, Level& level, Token& token) {
  ReplacingSet& set = level.replacements;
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
  replacing_key(token.kind, token.text, set.key);
  if (const auto candidates = set.whole.find(set.key);
      candidates != set.whole.end()) {
    for (const std::uint32_t index : candidates->second) {
      if (index > best) break;
      const Replacement& replacement = set.pairs[index];
      // Reads ahead change what the token may view; the other pairs
      // still look at it.
      if (replacement.pattern.size() > 1) keep_text(state, token);
      bool matched = true;
      for (std::size_t i = 1; i < replacement.pattern.size() && matched; ++i) {
        const HeldToken* next = peek_raw(level, i - 1);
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
      skip_raw(level, replacement.pattern.size() - 1, state.scratch);
      queue_replacement(level, replacement, token);
      return Replaced::queued;
    case ReplaceMode::leading:
      state.replaced_text.assign(replacement.by_text);
      state.replaced_text += token.text.substr(first.text.size());
      take_replaced(state, token, state.replaced_text);
      return Replaced::in_place;
    case ReplaceMode::trailing:
      state.replaced_text.assign(
          token.text.substr(0, token.text.size() - first.text.size()));
      state.replaced_text += replacement.by_text;
      take_replaced(state, token, state.replaced_text);
      return Replaced::in_place;
    case ReplaceMode::partial:
      // A word that is the tag alone is replaced whole, so that a tag
      // replaced by a literal (CALL :PGM: with ==:PGM:== BY =='X'==)
      // gives a literal, not a word spelled with quotes.
      if (same_token(first, token)) {
        queue_replacement(level, replacement, token);
        return Replaced::queued;
      }
      (void)replace_inside(token.text, first.text, replacement.by_text,
                           state.replaced_text);
      take_replaced(state, token, state.replaced_text);
      return Replaced::in_place;
  }
  return Replaced::none;
}

void index_replacing(ReplacingSet& set) {
  std::string key;
  for (std::uint32_t index = 0; index < set.pairs.size(); ++index) {
    const Replacement& replacement = set.pairs[index];
    const HeldToken& first = replacement.pattern[0];
    if (replacement.mode == ReplaceMode::whole) {
      replacing_key(first.kind, first.text, key);
      set.whole[key].push_back(index);
      continue;
    }
    upper_case_into(first.text, key);
    auto& words = replacement.mode == ReplaceMode::leading    ? set.leading
                  : replacement.mode == ReplaceMode::trailing ? set.trailing
                                                              : set.partial;
    words.try_emplace(key, index);
    if (replacement.mode == ReplaceMode::leading) {
      set.leading_sizes.push_back(first.text.size());
    } else if (replacement.mode == ReplaceMode::trailing) {
      set.trailing_sizes.push_back(first.text.size());
    }
  }
  for (std::vector<std::size_t>* sizes :
       {&set.leading_sizes, &set.trailing_sizes}) {
    std::sort(sizes->begin(), sizes->end());
    sizes->erase(std::unique(sizes->begin(), sizes->end()), sizes->end());
  }
}

}  // namespace tabulon::copy_reading
