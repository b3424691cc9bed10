/*
 * Checks the word lookup from two sides. The first test feeds many near misses to flow_word and
 * plain_flow_word and asks only that they agree; the second pins a few words to codes and bits
 * written out by hand, which agreement alone would not prove. The near misses are derived from the
 * word table itself, so a newly listed word is covered without a change here.
 */
#include "dataflow/flow_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tabulon {
namespace {

// Every listed word, spelled as a program may spell it or nearly so.
std::vector<std::string> spellings() {
  std::vector<std::string> out;
  // Counts through all FlowWord numbers, so zeros must stay the last one; none and end_other have
  // no text and are skipped.
  for (int k = 0; k <= static_cast<int>(FlowWord::zeros); ++k) {
    const std::string word(flow_word_text(static_cast<FlowWord>(k)));
    if (word.empty()) continue;
    std::string lower = word;
    // Setting this bit turns an upper-case letter into its lower-case form and leaves - and & as
    // they are, since both have it already.
    for (char& c : lower) c = static_cast<char>(c | 0x20);
    std::string mixed = word;
    for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = lower[i];
    std::string cr = word;  // a CR where a hyphen is
    for (char& c : cr) c = c == '-' ? '\r' : c;
    out.insert(out.end(),
               {word, lower, mixed, cr, word + "X", word + "-", word.substr(1),
                word.substr(0, word.size() - 1), "X" + word});
    // A byte that OR-ed with 0x20 reads as the letter, but is none.
    std::string control = word;
    // Keeping the low five bits puts the changed word in the same bucket as the real one (A
    // becomes 0x01), so only the key compare can turn it down.
    control[0] = static_cast<char>(control[0] & 0x1F);
    out.push_back(control);
  }
  return out;
}

TEST(FlowWord, TableLookAgreesWithPlainCompare) {
  std::vector<std::string> texts = spellings();
  // The two digit strings lie on either side of the 16-byte limit, and \xC1LL shares the bucket of
  // ALL.
  texts.insert(texts.end(),
               {"", "&", "&&", "-", "END-", "end-call", "END-XYZ", "END",
                "END\r", "ENDIF", "END-IF-", "WS-PROGRAM-NAME", "A",
                "END-OF-PAGE-X", "CORRESPONDINGLY", "CORRESPONDING-ITEMS",
                "0123456789ABCDEF", "0123456789ABCDEFG", "\xC1LL"});
  // Every text of one to three bytes from a small alphabet of letters,
  // near-letters and hyphens.
  const std::string alphabet = "GgOoTtNnIiFf-\r\x0F\x07&";
  // The alphabet can spell GO, IF, IN, ON and NOT. \x0F and \x07 are O and G cut to their low five
  // bits. Its 17 bytes make 17 + 289 + 4913 texts.
  for (char a : alphabet) {
    texts.emplace_back(1, a);
    for (char b : alphabet) {
      texts.push_back(std::string{a, b});
      for (char c : alphabet) texts.push_back(std::string{a, b, c});
    }
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(plain_flow_word(text), flow_word(text));
  }
}

TEST(FlowWord, WordsAndTheirBits) {
  struct Case {
    std::string_view text;
    FlowWord word;
    std::uint8_t bits;
  };
  const Case cases[] = {
      {"perform", FlowWord::perform, FLOW_VERB | FLOW_CONTROL},
      {"Read", FlowWord::read, FLOW_VERB | FLOW_IO},
      {"CLOSE", FlowWord::close, FLOW_VERB | FLOW_IO | FLOW_QUIET},
      {"END-OF-PAGE", FlowWord::end_of_page, FLOW_PHRASE | FLOW_END},
      {"end-call", FlowWord::end_other, FLOW_END},
      {"END-", FlowWord::end_other, FLOW_END},
      {"END", FlowWord::end, 0},
      {"when", FlowWord::when, FLOW_BRANCH},
      {"THRU", FlowWord::thru, 0},
      {"&", FlowWord::ampersand, 0},
      {"END\rIF", FlowWord::none, 0},
      {"WS-PGM", FlowWord::none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.word, flow_word(c.text));
    // Looks the bits up through the code that flow_word returned, so a wrong code can fail both
    // checks.
    EXPECT_EQ(c.bits, flow_word_bits(flow_word(c.text)));
  }
}

}  // namespace
}  // namespace tabulon
