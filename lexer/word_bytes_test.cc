#include "lexer/word_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tabulon {
namespace {

// Every word-end search this processor runs against the byte-at-a-time
// reference: every byte value, words of every length up to a few blocks
// from every alignment, ends inside and past the bytes that may be read.
TEST(WordEnd, AgreesWithTheReference) {
  for (const LineEndSearch search :
       {LineEndSearch::portable, LineEndSearch::sse2}) {
    if (!can_run(search)) continue;
    // Each byte value alone after a word, in every place of a block.
    for (int c = 0; c < 256; ++c) {
      for (std::size_t at = 0; at < 40; ++at) {
        std::string text(48, 'A');
        text[at] = static_cast<char>(c);
        const char* s = text.data();
        const char* e = s + text.size();
        SCOPED_TRACE(c * 100 + at);
        EXPECT_EQ(word_end_portable(s, e), word_end(search, s, e, e));
      }
    }
    std::mt19937 random(3);
    std::string text(5 * 16, 'A');
    for (int round = 0; round < 20000; ++round) {
      for (char& c : text) {
        c = random() % 12 == 0 ? static_cast<char>(random() % 256) : 'W';
      }
      const std::size_t from = random() % text.size();
      const std::size_t end = from + random() % (text.size() - from + 1);
      const std::size_t readable = end + random() % (text.size() - end + 1);
      const char* s = text.data();
      EXPECT_EQ(word_end_portable(s + from, s + end),
                word_end(search, s + from, s + end, s + readable))
          << round;
    }
  }
}

}  // namespace
}  // namespace tabulon
