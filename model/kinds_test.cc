/*
 * Guards what the kind table must keep as rows are added. Lookups index it by the enum's value, so
 * the rows must stand in enum order; the sort ranks must agree with the names, names must lead
 * back to their kinds, and edge ends must lie in the right namespaces.
 */
#include "model/kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tabulon {
namespace {

TEST(KindRows, StandInTheOrderOfTheirKinds) {
  for (std::size_t i = 0; i < KIND_COUNT; ++i) {
    EXPECT_EQ(i, static_cast<std::size_t>(KIND_ROWS[i].kind))
        << KIND_ROWS[i].name;
  }
}

// A document sorted by kind_order must read as one sorted by its kind
// column: a row added with a name out of place must not break that.
TEST(KindOrder, SortsKindsAsTheirNamesSort) {
  std::vector<CallKind> kinds;
  for (const KindRow& row : KIND_ROWS) kinds.push_back(row.kind);
  std::sort(kinds.begin(), kinds.end(), [](CallKind a, CallKind b) {
    return kind_order(a) < kind_order(b);
  });
  // The strict comparison also fails if two rows share a name.
  for (std::size_t i = 1; i < kinds.size(); ++i) {
    EXPECT_LT(call_kind_name(kinds[i - 1]), call_kind_name(kinds[i]));
  }
  EXPECT_EQ(CallKind::call, kinds.front());
  EXPECT_EQ(CallKind::xctl, kinds.back());
}

TEST(CallKindNamed, FindsEachKindByItsNameOnly) {
  for (const KindRow& row : KIND_ROWS) {
    // Starts from a kind that is wrong for every row but its own, so a lookup that returns true
    // without setting it is caught.
    CallKind kind = CallKind::malformed;
    ASSERT_TRUE(call_kind_named(row.name, kind)) << row.name;
    EXPECT_EQ(row.kind, kind);
  }
  CallKind kind = CallKind::call;
  for (std::string_view name : {"CALL", "dynamic", "unresolved", "", "cal"}) {
    EXPECT_FALSE(call_kind_named(name, kind)) << name;
  }
}

TEST(KindRows, PutEachEndInItsNamespace) {
  EXPECT_EQ(NodeKind::job_step, kind_row(CallKind::exec).caller);
  EXPECT_EQ(NodeKind::transaction, kind_row(CallKind::starts).caller);
  EXPECT_EQ(NodeKind::transaction, kind_row(CallKind::transid).callee);
  EXPECT_EQ(NodeKind::copybook, kind_row(CallKind::copy).callee);
  EXPECT_EQ(NodeKind::none, kind_row(CallKind::malformed).callee);
}

}  // namespace
}  // namespace tabulon
