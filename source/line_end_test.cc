#include "source/line_end.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tabulon {
namespace {

constexpr LineEndSearch SEARCHES[] = {LineEndSearch::portable,
                                      LineEndSearch::sse2};

TEST(FindLineEnd, TheFastestRuns) {
  EXPECT_TRUE(can_run(fastest_line_end_search()));
  EXPECT_TRUE(can_run(LineEndSearch::portable));
}

// Every line-end search this processor runs against the byte-at-a-time
// reference: LFs and tabs on either side of each block edge, in lines of
// every length up to a few blocks, from every alignment.
TEST(FindLineEnd, AgreesWithTheReference) {
  std::mt19937 random(12);
  const char alphabet[] = {'A', ' ', '\n', '\t', '\r', '\x80', '\xff', '\0'};
  std::string text(4 * 16 + 8, 'A');
  for (int round = 0; round < 20000; ++round) {
    for (char& c : text) {
      // Mostly text, so that lines run across several blocks.
      c = random() % 8 == 0 ? alphabet[random() % sizeof alphabet] : 'A';
    }
    const std::size_t from = random() % 16;
    const std::size_t size = random() % (text.size() - from + 1);
    const LineEnd reference =
        find_line_end(LineEndSearch::portable, text.data() + from, size);
    for (const LineEndSearch search : SEARCHES) {
      if (!can_run(search)) continue;
      const LineEnd fast = find_line_end(search, text.data() + from, size);
      ASSERT_EQ(reference.end, fast.end) << round;
      ASSERT_EQ(reference.tab, fast.tab) << round;
    }
  }
  struct Case {
    std::string text;
    std::size_t end;
    bool tab;
  };
  const Case cases[] = {
      {"", 0, false},
      {std::string(15, 'A') + "\n", 15, false},
      {std::string(16, 'A') + "\n", 16, false},
      {std::string(31, 'A') + "\t\n", 32, true},
      {std::string(16, 'A') + "\n\t", 16, false},
      {"\t" + std::string(40, 'A'), 41, true},
      {std::string(17, 'A') + "\r\n", 17, false},
      {"A\tB\rC\n", 3, true},
      {std::string(33, 'A') + "\r", 33, false},
  };
  for (const Case& c : cases) {
    for (const LineEndSearch search : SEARCHES) {
      if (!can_run(search)) continue;
      const LineEnd found = find_line_end(search, c.text.data(), c.text.size());
      EXPECT_EQ(c.end, found.end) << c.text;
      EXPECT_EQ(c.tab, found.tab) << c.text;
    }
  }
}

}  // namespace
}  // namespace tabulon
