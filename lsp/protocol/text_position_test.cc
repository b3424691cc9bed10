/*
 * Checks how offsets in a UTF-8 string map to line and character positions, in UTF-16 units and in
 * bytes, and how an edit given as a range changes a text. One shared text mixes CRLF, LF and a
 * lone CR with characters of 2 and 4 bytes, so that counts in the two encodings differ. Offsets
 * from positions are checked against fixed numbers, and the way back is then checked through the
 * same function.
 */
#include "lsp/protocol/text_position.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

// "é" is 2 bytes and 1 UTF-16 unit; "𝄞" is 4 bytes and 2 units.
const std::string TEXT = "ab\r\n\xC3\xA9x\n\xF0\x9D\x84\x9Ey\rlast";

TEST(OffsetOf, CountsInTheNegotiatedEncodingAndClamps) {
  struct Case {
    TextPosition position;
    PositionEncoding encoding;
    std::size_t offset;
  };
  const Case cases[] = {
      {{0, 0}, PositionEncoding::utf16, 0},
      {{0, 2}, PositionEncoding::utf16, 2},
      {{0, 9}, PositionEncoding::utf16, 2},  // past the line's end: its end
      {{1, 1}, PositionEncoding::utf16, 6},  // after é
      {{1, 1}, PositionEncoding::utf8, 5},   // inside é, as bytes
      {{2, 2}, PositionEncoding::utf16, 12},  // after the pair
      {{2, 1}, PositionEncoding::utf16, 12},  // half a pair: the next character
      {{2, 3}, PositionEncoding::utf16, 13},
      {{3, 4}, PositionEncoding::utf16, 18},  // after a lone CR
      {{9, 0}, PositionEncoding::utf16, 18},  // past the last line: the end
  };
  // The lines start at bytes 0, 4, 8 and 14: CRLF ends one line, not two, and the lone CR ends one
  // as well.
  const LineIndex lines = index_lines(TEXT);
  ASSERT_EQ(4u, lines.starts.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position.line) + ":" + std::to_string(c.position.character));
    EXPECT_EQ(c.offset, offset_of(TEXT, lines, c.position, c.encoding));
  }
}

TEST(PositionOf, IsTheInverseOnCharacterBoundaries) {
  const LineIndex lines = index_lines(TEXT);
  // Offsets inside a character (5, 9 to 11) or between CR and LF (3) are left out: no position
  // leads back to them.
  for (const std::size_t offset : {0, 2, 4, 6, 7, 8, 12, 13, 18}) {
    SCOPED_TRACE(offset);
    const TextPosition position =
        position_of(TEXT, lines, offset, PositionEncoding::utf16);
    EXPECT_EQ(offset, offset_of(TEXT, lines, position, PositionEncoding::utf16));
  }
  EXPECT_EQ((TextPosition{2, 2}), position_of(TEXT, lines, 12, PositionEncoding::utf16));
  EXPECT_EQ((TextPosition{2, 4}), position_of(TEXT, lines, 12, PositionEncoding::utf8));
}

TEST(ApplyChange, ReplacesARangeAndClampsPastTheEnd) {
  struct Case {
    std::string text;
    TextRange range;
    std::string replacement;
    std::string expected;
  };
  const Case cases[] = {
      {"CALL 'A'.\n", {{0, 6}, {0, 7}}, "BB", "CALL 'BB'.\n"},
      {"one\ntwo\n", {{0, 3}, {1, 0}}, " ", "one two\n"},
      {"one\n", {{5, 0}, {9, 9}}, "tail", "one\ntail"},
      {"one\n", {{0, 2}, {0, 1}}, "X", "onXe\n"},  // end before start
      {"\xC3\xA9t\xC3\xA9", {{0, 1}, {0, 2}}, "", "\xC3\xA9\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // apply_change edits in place, so each case works on a copy.
    std::string text = c.text;
    apply_change(text, c.range, c.replacement, PositionEncoding::utf16);
    EXPECT_EQ(c.expected, text);
  }
}

TEST(CodeUnits, CountsInvalidBytesOneEach) {
  EXPECT_EQ(3u, code_units("a\xff\xC3", PositionEncoding::utf16));
  EXPECT_EQ(2u, code_units("\xF0\x9D\x84\x9E", PositionEncoding::utf16));
  EXPECT_EQ(4u, code_units("\xF0\x9D\x84\x9E", PositionEncoding::utf8));
}

}  // namespace
}  // namespace tabulon
