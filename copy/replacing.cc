#include "copy/replacing.h"

#include <string>
#include <string_view>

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
}  // namespace tabulon::copy_reading
