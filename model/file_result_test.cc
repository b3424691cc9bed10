/*
 * Tests the sharing of value sets and the trimming of warnings. The first test follows the indices
 * handed out as equal and differing sets are added to one result. The second feeds the same random
 * warnings to two results, trims one only at the end and the other along the way as well, and
 * expects both to agree.
 */
#include "model/file_result.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/cobol_name.h"

namespace tabulon {
namespace {

// Each value gets a single step at `line` of a.cbl, so two calls with the same arguments build
// equal sets.
ValueSet set_of(std::initializer_list<const char*> values,
                std::uint32_t line = 5) {
  ValueSet set;
  for (const char* value : values) {
    set.values.push_back({value, {{StepHow::value, "", {"a.cbl", line}}}});
  }
  return set;
}

TEST(InternValueSet, GivesEqualSetsOneIndex) {
  FileResult result;
  ValueSetInterner interner;
  EXPECT_EQ(0u, intern_value_set(interner, result, ValueSet{}));
  const std::uint32_t ab = intern_value_set(interner, result, set_of({"A", "B"}));
  EXPECT_EQ(1u, ab);
  EXPECT_EQ(ab, intern_value_set(interner, result, set_of({"A", "B"})));
  // Order, values and steps each make another set.
  EXPECT_EQ(2u, intern_value_set(interner, result, set_of({"B", "A"})));
  EXPECT_EQ(3u, intern_value_set(interner, result, set_of({"A"})));
  EXPECT_EQ(4u, intern_value_set(interner, result, set_of({"A", "B"}, 6)));
  // The empty set at index 0 and the four distinct sets added.
  EXPECT_EQ(5u, result.value_sets.size());
  EXPECT_TRUE(result.value_sets[0].values.empty());
}

// Keeping the shown warnings each time some arrive keeps the same ones,
// in the same order, with the same count and missing names, as keeping
// them once at the end: files, lines and names drawn at random, with ties.
TEST(KeepShownWarnings, AsOftenAsItLikesKeepsWhatOnceWould) {
  // A fixed seed draws the same cases on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  const char* files[] = {"P.cbl", "copy/A.cpy", "copy/B.cpy", ""};
  // The doubled "" leaves about two warnings in five without a copybook; X and x have one key.
  const char* names[] = {"", "", "X", "x", "Y"};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const std::size_t count = random() % 40;
    const std::size_t limit = 1 + random() % 10;
    FileResult once;
    FileResult often;
    once.path = often.path = "P.cbl";
    for (std::size_t i = 0; i < count; ++i) {
      // The numbered message is unique within a round, so comparing messages shows whether ties in
      // file and line kept their order.
      const Warning warning{files[random() % 4],
                            static_cast<std::uint32_t>(random() % 5),
                            "w" + std::to_string(i), names[random() % 5]};
      once.warnings.push_back(warning);
      often.warnings.push_back(warning);
      if (random() % 3 == 0) keep_shown_warnings(often, limit);
    }
    keep_shown_warnings(once, limit);
    keep_shown_warnings(often, limit);
    ASSERT_EQ(once.warnings.size(), often.warnings.size());
    for (std::size_t i = 0; i < once.warnings.size(); ++i) {
      EXPECT_EQ(once.warnings[i].message, often.warnings[i].message);
    }
    EXPECT_EQ(count - once.warnings.size(), once.dropped_warnings.count);
    EXPECT_EQ(once.dropped_warnings.count, often.dropped_warnings.count);
    // Compares keys, not spellings: the two results may drop X and x in a different order and so
    // keep another spelling. The insert also checks that no key is listed twice.
    const auto keys = [](const FileResult& result) {
      std::set<std::string> seen;
      for (const std::string& name : result.dropped_warnings.missing_copybooks) {
        EXPECT_TRUE(seen.insert(name_key(name)).second) << name;
      }
      return seen;
    };
    EXPECT_EQ(keys(once), keys(often));
  }
}

}  // namespace
}  // namespace tabulon
