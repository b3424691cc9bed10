#include "cobol/token_reader.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

TEST(TokenReader, Links) {
  auto cache = make_copybook_cache();
  TokenReader reader;
  EXPECT_TRUE(cache != nullptr);
}

}  // namespace
}  // namespace tabulon
