#include "model/word_bits.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tabulon {
namespace {

// word_bits reads a word by overlapping loads whose shifts depend on its
// size: every size from 2 to 16, in both cases and at an odd offset in a
// larger buffer, must give the reference's bits.
TEST(WordBits, LoadsAgreeWithTheReferenceAtEverySize) {
  const std::string buffer = "xPERFORM-VARYINGend-of-file-9zzzzzzzzzzzzzz";
  for (std::size_t at = 0; at < 8; ++at) {
    for (std::size_t size = 2; size <= 16; ++size) {
      const std::string_view word = std::string_view(buffer).substr(at, size);
      SCOPED_TRACE(std::string(word));
      EXPECT_EQ(keyword_bits(word), word_bits(word));
    }
  }
}

TEST(WordBits, EqualExactlyForTheSameWordInAnyCase) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  const Case cases[] = {
      {"perform", "PERFORM", true},
      {"End-Perform", "END-PERFORM", true},
      {"WORKING-STORAGE", "working-storage", true},
      {"PERFORM", "PERFORN", false},
      {"END-IF", "END-IF9", false},   // a longer word differs in its bytes
      {"MOVE0", "MOVE ", false},      // a digit is not a blank
      {"END\rIF", "END-IF", true},    // the one collision, checked by text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + std::string(c.b));
    EXPECT_EQ(c.same, word_bits(c.a) == keyword_bits(c.b));
  }
}

}  // namespace
}  // namespace tabulon
