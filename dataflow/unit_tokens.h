// dataflow/unit_tokens.h: the tokens of one program unit, kept for the
// analysis of its data and its flow.
//
// The statement scanner reads a source one token at a time and keeps
// nothing; the analysis of a unit's values needs the unit's DATA and
// PROCEDURE DIVISION whole. UnitTokens holds them: each token's kind,
// class and position, its text in one byte store. Memory grows with the
// unit's tokens, and a cleared record keeps its storage for the next unit
// up to a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"

namespace tabulon {

// Bits of UnitToken::word_class that the analysis reads: the word was
// classified, and it starts a statement or a phrase of one (or ends one:
// END-IF...), or opens a header. A classified word with neither bit is an
// operand, which saves the analysis from looking at its text.
inline constexpr std::uint8_t UNIT_WORD_STATEMENT = 0x20;
inline constexpr std::uint8_t UNIT_WORD_HEADER = 0x40;
inline constexpr std::uint8_t UNIT_WORD_CLASSIFIED = 0x80;

struct UnitToken {
  TokenKind kind = TokenKind::word;
  std::uint8_t word_class = 0;  // statements/word_class.h, 0 if not known
  std::uint32_t offset = 0;     // of its text in UnitTokens::bytes
  std::uint32_t size = 0;
  SourcePosition position;
};

struct UnitTokens {
  std::vector<UnitToken> tokens;
  std::string bytes;
  bool cut = false;  // tokens past UNIT_TOKEN_BYTE_LIMIT were not kept

  // The offsets are in range by construction (add_unit_token).
  std::string_view text(const UnitToken& token) const {
    return std::string_view(bytes.data() + token.offset, token.size);
  }
  std::string_view text(std::size_t index) const {
    return text(tokens[index]);
  }
};

// Most bytes a unit's token record holds; a unit past it is analysed no
// further than its calls (the scanner says so), so that one huge unit
// cannot hold memory beyond a bound that the file's size sets anyway.
inline constexpr std::size_t UNIT_TOKEN_BYTE_LIMIT = std::size_t{1} << 28;

inline void add_unit_token(UnitTokens& unit, const Token& token,
                           std::uint8_t word_class) {
  if (unit.bytes.size() + token.text.size() > UNIT_TOKEN_BYTE_LIMIT) {
    unit.cut = true;
    return;
  }
  UnitToken kept;
  kept.kind = token.kind;
  kept.word_class = word_class;
  kept.offset = static_cast<std::uint32_t>(unit.bytes.size());
  kept.size = static_cast<std::uint32_t>(token.text.size());
  kept.position = token.position;
  unit.bytes.append(token.text);
  unit.tokens.push_back(kept);
}

// Empties the record, keeping its storage unless it outgrew `kept_bytes`.
inline void clear_unit_tokens(UnitTokens& unit, std::size_t kept_bytes) {
  unit.cut = false;
  if (unit.bytes.capacity() > kept_bytes) {
    std::string().swap(unit.bytes);
    std::vector<UnitToken>().swap(unit.tokens);
    return;
  }
  unit.bytes.clear();
  unit.tokens.clear();
}

}  // namespace tabulon
