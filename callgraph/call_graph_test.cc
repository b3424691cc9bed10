#include "callgraph/call_graph.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

TEST(ProgramKey, FoldsAsciiCaseAndDropsTrailingBlanks) {
  struct Case {
    std::string_view name;
    std::string_view key;
  };
  const Case cases[] = {
      {"ordmain", "ORDMAIN"},
      {"OrdMain  ", "ORDMAIN"},
      {" A", " A"},
      {"caf\xC3\xA9", "CAF\xC3\xA9"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.key, program_key(c.name));
  }
}

}  // namespace
}  // namespace tabulon
