/*
 * Indexes a set of replacing pairs and makes the text and tokens they put in. index_replacing has
 * to run before replace_in, the template in the header, can match against the set: both build
 * their keys with upper_case_into and replacing_key, so the two sides stay alike. replace_at runs
 * that matching for one COPY level, and results leave through take_replaced or queue_replacement.
 */
#include "copy/replacing.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tabulon::copy_reading {

// class.
void take_replaced(const TokenReaderState& state, Token& token,
                   std::string& text) {
  if (text.size() > TOKEN_TEXT_LIMIT) {
    text.resize(TOKEN_TEXT_LIMIT);
    token.cut = true;
  }
  // The token only views `text`, so the string must stay unchanged while the token is in use.
  token.text = text;
  if (state.options.word_class != nullptr) {
    // Classed anew after the cut, as the replacement may have made a different word.
    token.word_class = state.options.word_class(token.text);
  }
}

bool starts_with_word(std::string_view text, std::string_view part) {
  return text.size() >= part.size() &&
         same_ignoring_case(text.substr(0, part.size()), part);
}

bool replace_inside(std::string_view text, std::string_view tag,
                    std::string_view by, std::string& out) {
  bool replaced = false;
  std::size_t copied = 0;  // bytes of `text` dealt with
  for (std::size_t at = 0; at + tag.size() <= text.size();) {
    if (starts_with_word(text.substr(at), tag)) {
      // Cleared only at the first match, which is what leaves `out` alone when there is none.
      if (!replaced) out.clear();
      out.append(text.substr(copied, at - copied));
      out.append(by);
      at += tag.size();
      // The scan goes on after the tag and never enters `by`: ":S::S:" with tag ":S:" and `by` "X"
      // gives "XX".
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
    // Starts at 1 to leave the kind byte as it is.
    for (std::size_t i = 1; i < out.size(); ++i) out[i] = upper(out[i]);
  }
}

// Queues the tokens of `replacement`'s BY operand, each at the position
// of the first token it replaces.
void queue_replacement(TokenQueue& output, const Replacement& replacement,
                       const Token& token) {
  for (const HeldToken& word : replacement.by) {
    HeldToken& out = output.push_back();
    out.kind = word.kind;
    out.cut = word.cut;
    out.word_class = word.word_class;
    out.text = word.text;
    out.position = token.position;
  }
}

namespace {

// The raw tokens after the current one of a level.
struct LevelAhead {
  TokenReaderState& state;
  Level& level;
  const HeldToken* peek(std::size_t i) { return peek_raw(level, i); }
  void skip(std::size_t count) { skip_raw(level, count, state.scratch); }
  void keep(Token& token) { keep_text(state, token); }
  std::string& replaced() { return state.replaced_text; }
};

}  // namespace

Replaced replace_at(TokenReaderState& state, Level& level, Token& token) {
  LevelAhead ahead{state, level};
  return replace_in(state, level.replacements, ahead, level.output, token);
}

// Adds to the tables without emptying them, so they must start empty; each pattern needs at least
// one token.
void index_replacing(ReplacingSet& set) {
  std::string key;
  for (std::uint32_t index = 0; index < set.pairs.size(); ++index) {
    const Replacement& replacement = set.pairs[index];
    const HeldToken& first = replacement.pattern[0];
    if (replacement.mode == ReplaceMode::whole) {
      replacing_key(first.kind, first.text, key);
      // Indexes go in ascending, which lets replace_in stop at the first one past its best pair.
      set.whole[key].push_back(index);
      if (key.size() > 1) {
        // key[0] is the kind, so key[1] is the text's first byte.
        set.whole_first_bytes[static_cast<unsigned char>(key[1])] = true;
      } else {
        set.whole_empty_first = true;  // an empty literal
      }
      continue;
    }
    upper_case_into(first.text, key);
    auto& words = replacement.mode == ReplaceMode::leading    ? set.leading
                  : replacement.mode == ReplaceMode::trailing ? set.trailing
                                                              : set.partial;
    // Keeps the earlier pair when two have the same text, as the first match wins.
    words.try_emplace(key, index);
    if (replacement.mode == ReplaceMode::leading) {
      set.leading_sizes.push_back(first.text.size());
    } else if (replacement.mode == ReplaceMode::trailing) {
      set.trailing_sizes.push_back(first.text.size());
    }
  }
  for (std::vector<std::size_t>* sizes :
       {&set.leading_sizes, &set.trailing_sizes}) {
    // Ascending, so replace_in can stop at the first size longer than the word; sizes 3, 2, 3
    // become 2, 3, one lookup each.
    std::sort(sizes->begin(), sizes->end());
    sizes->erase(std::unique(sizes->begin(), sizes->end()), sizes->end());
  }
}

}  // namespace tabulon::copy_reading
