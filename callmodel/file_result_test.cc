/*
 * Pins the word shown for each call kind, as a changed word changes the outputs.
 */
#include "callmodel/file_result.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

TEST(CallKindName, NamesEveryKindAsTheOutputsShowIt) {
  struct Case {
    CallKind kind;
    std::string_view name;
  };
  // A new enumerator needs its own row; the loop cannot notice one left out.
  const Case cases[] = {
      {CallKind::call, "call"},
      {CallKind::dynamic, "dynamic"},
      {CallKind::unresolved, "unresolved"},
      {CallKind::link, "link"},
      {CallKind::xctl, "xctl"},
      {CallKind::malformed, "malformed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, call_kind_name(c.kind));
  }
}

}  // namespace
}  // namespace tabulon
