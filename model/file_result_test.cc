#include "model/file_result.h"

#include <gtest/gtest.h>

#include <utility>

namespace tabulon {
namespace {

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
  EXPECT_EQ(5u, result.value_sets.size());
  EXPECT_TRUE(result.value_sets[0].values.empty());
}

}  // namespace
}  // namespace tabulon
