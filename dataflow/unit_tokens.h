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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// 24 bytes: a unit keeps one per token of its DATA and PROCEDURE DIVISION,
// so each byte here is a megabyte of a large unit, on every worker.
struct UnitToken {
  TokenKind kind = TokenKind::word;
  std::uint8_t word_class = 0;  // statements/word_class.h, 0 if not known
  std::uint16_t size = 0;       // at most TOKEN_TEXT_LIMIT
  std::uint32_t offset = 0;     // of its text in UnitTokens::bytes
  SourcePosition position;
};

static_assert(TOKEN_TEXT_LIMIT <= UINT16_MAX, "UnitToken::size holds a text");

struct UnitTokens {
  std::vector<UnitToken> tokens;
  // The texts, back to back, in the first `byte_count` bytes; the rest is
  // room for those to come, so that adding one is a copy and no more.
  std::vector<char> bytes;
  std::size_t byte_count = 0;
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

// Makes room for `more` bytes past `byte_count`, at least doubling, so
// that the copies of a growing record stay linear in its size.
inline void grow_unit_bytes(UnitTokens& unit, std::size_t more) {
  unit.bytes.resize(
      std::max({unit.bytes.size() * 2, unit.byte_count + more,
                std::size_t{4096}}));
}

// A token's text can be longer than TOKEN_TEXT_LIMIT only if its maker
// broke the reader's contract; it is then kept cut, as the reader cuts.
inline void add_unit_token(UnitTokens& unit, const Token& token,
                           std::uint8_t word_class) {
  const std::size_t size = std::min(token.text.size(), TOKEN_TEXT_LIMIT);
  if (unit.byte_count + size > UNIT_TOKEN_BYTE_LIMIT) {
    unit.cut = true;
    return;
  }
  if (unit.bytes.size() - unit.byte_count < size) grow_unit_bytes(unit, size);
  if (size != 0) {
    std::memcpy(unit.bytes.data() + unit.byte_count, token.text.data(), size);
  }
  // The fields are written in place: a record built aside and copied in
  // is loaded wider than it was stored, which stalls on every token.
  UnitToken& kept = unit.tokens.emplace_back();
  kept.kind = token.kind;
  kept.word_class = word_class;
  kept.size = static_cast<std::uint16_t>(size);
  kept.offset = static_cast<std::uint32_t>(unit.byte_count);
  kept.position = token.position;
  unit.byte_count += size;
}

// Empties the record, keeping its storage unless, texts and tokens
// together, it outgrew `kept_bytes`.
inline void clear_unit_tokens(UnitTokens& unit, std::size_t kept_bytes) {
  unit.cut = false;
  unit.byte_count = 0;
  const std::size_t held =
      unit.bytes.capacity() + unit.tokens.capacity() * sizeof(UnitToken);
  if (held > kept_bytes) {
    std::vector<char>().swap(unit.bytes);
    std::vector<UnitToken>().swap(unit.tokens);
    return;
  }
  unit.tokens.clear();
}

}  // namespace tabulon
