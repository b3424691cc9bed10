#include "dataflow/unit_tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tabulon {
namespace {

// Every size a token's text can take near the copy's boundaries, at every
// alignment: the bytes copied are those of memcpy, and not one byte
// around them is written.
TEST(CopyTokenText, CopiesAsMemcpyAndNothingElse) {
  std::string from(80, '\0');
  for (std::size_t k = 0; k < from.size(); ++k) {
    from[k] = static_cast<char>('A' + k % 26);
  }
  for (std::size_t size = 0; size <= 72; ++size) {
    for (std::size_t shift = 0; shift < 8; ++shift) {
      SCOPED_TRACE(std::to_string(size) + " bytes at " + std::to_string(shift));
      std::string got(96, '#');
      std::string expected(96, '#');
      copy_token_text(got.data() + 8 + shift, from.data() + shift, size);
      std::memcpy(expected.data() + 8 + shift, from.data() + shift, size);
      EXPECT_EQ(expected, got);
    }
  }
}

Token token_at(TokenKind kind, std::string_view text, std::uint32_t file,
               std::uint32_t line, std::uint32_t chain) {
  Token token;
  token.kind = kind;
  token.text = text;
  token.position = SourcePosition{file, line, 8, chain};
  return token;
}

// The record gives back each token as it was added, across the growth of
// both of its stores; texts the reader never gives (longer than
// TOKEN_TEXT_LIMIT) are kept cut, as the reader would have cut them.
TEST(AddUnitToken, KeepsTextsKindsAndPlaces) {
  UnitTokens unit;
  std::vector<std::string> texts;
  for (std::size_t k = 0; k < 5000; ++k) {
    texts.push_back(std::string(k % 37, static_cast<char>('a' + k % 26)));
  }
  texts.push_back(std::string(TOKEN_TEXT_LIMIT, 'L'));
  texts.push_back(std::string(TOKEN_TEXT_LIMIT + 1, 'M'));
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const auto n = static_cast<std::uint32_t>(k);
    add_unit_token(unit,
                   token_at(k % 2 ? TokenKind::literal : TokenKind::word,
                            texts[k], n % 300, n + 1, UNIT_PLACE_LIMIT - n),
                   static_cast<std::uint8_t>(k % 256));
  }
  ASSERT_EQ(texts.size(), unit.tokens.size());
  EXPECT_FALSE(unit.cut);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(k);
    const auto n = static_cast<std::uint32_t>(k);
    const std::string_view want =
        std::string_view(texts[k]).substr(0, TOKEN_TEXT_LIMIT);
    EXPECT_EQ(want, unit.text(k));
    EXPECT_EQ(k % 2 ? TokenKind::literal : TokenKind::word,
              unit.tokens[k].kind);
    EXPECT_EQ((k % 256) >> UNIT_WORD_SHIFT, unit.tokens[k].word_class);
    const SourcePosition at = unit.tokens[k].position;
    EXPECT_EQ(n % 300, at.file);
    EXPECT_EQ(n + 1, at.line);
    EXPECT_EQ(8U, at.column);
    EXPECT_EQ(UNIT_PLACE_LIMIT - n, at.chain);
  }
}

// Texts up to UNIT_TOKEN_BYTE_LIMIT are kept whole, each where its
// offset says, although the store is made valid past the limit; the
// first text that would reach the limit cuts the record there.
TEST(AddUnitToken, CutsBeforeItsTextsReachTheByteLimit) {
  UnitTokens unit;
  const std::string text(TOKEN_TEXT_LIMIT, 'T');
  const std::size_t whole = (UNIT_TOKEN_BYTE_LIMIT - 1) / TOKEN_TEXT_LIMIT;
  for (std::size_t k = 0; k <= whole; ++k) {
    add_unit_token(unit, token_at(TokenKind::word, text, 0, 1, 0), 0);
  }
  add_unit_token(unit, token_at(TokenKind::word, "A", 0, 2, 0), 0);
  EXPECT_TRUE(unit.cut);
  ASSERT_EQ(whole, unit.tokens.size());
  EXPECT_EQ(whole * TOKEN_TEXT_LIMIT, unit.byte_count);
  for (std::size_t k : {std::size_t{0}, whole / 2, whole - 1}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(k * TOKEN_TEXT_LIMIT, unit.tokens[k].offset);
    EXPECT_EQ(text, unit.text(k));
  }
}

// A file or chain number past what a kept token holds cuts the record
// there rather than keep a wrong place; the next unit starts whole.
TEST(AddUnitToken, CutsAtAPlaceItCannotHold) {
  struct Case {
    std::uint32_t file;
    std::uint32_t chain;
  };
  const Case cases[] = {{UNIT_PLACE_LIMIT + 1, 0},
                        {0, UNIT_PLACE_LIMIT + 1},
                        {UINT32_MAX, UINT32_MAX}};
  for (const Case& c : cases) {
    UnitTokens unit;
    add_unit_token(unit, token_at(TokenKind::word, "MOVE", 0, 1, 0), 0);
    add_unit_token(unit, token_at(TokenKind::word, "A", c.file, 2, c.chain), 0);
    add_unit_token(unit, token_at(TokenKind::word, "B", 0, 3, 0), 0);
    add_unit_token(unit, token_at(TokenKind::literal, "", 0, 3, 0), 0);
    EXPECT_TRUE(unit.cut);
    ASSERT_EQ(1U, unit.tokens.size());
    EXPECT_EQ("MOVE", unit.text(0));
    clear_unit_tokens(unit, std::size_t{1} << 22);
    EXPECT_FALSE(unit.cut);
    add_unit_token(unit, token_at(TokenKind::word, "C", 0, 4, 0), 0);
    ASSERT_EQ(1U, unit.tokens.size());
    EXPECT_EQ("C", unit.text(0));
  }
}

}  // namespace
}  // namespace tabulon
