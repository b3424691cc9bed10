/*
 * Checks the two path functions against tables of paths and exact results, one for what is written
 * and one for what is told. Some paths stand in both, such as "a:12:b.cbl", which gets "./" in
 * front and is reported all the same.
 */
#include "render/quickfix_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tabulon {
namespace {

TEST(AppendQuickfixPath, WritesTheBytesAnEditorOpens) {
  struct Case {
    std::string_view path;
    std::string_view written;
  };
  // The "./" depends on the first character alone once there is a colon: ".hidden:x.cbl" starts
  // with a dot, so it is left as it is.
  const Case cases[] = {
      {"src/pay.cbl", "src/pay.cbl"},
      {"back\\slash.cbl", "back\\slash.cbl"},
      {"t\tab.cbl", "t\tab.cbl"},
      {"bad\xFF.cbl", "bad\xFF.cbl"},
      {"caf\xC3\xA9.cbl", "caf\xC3\xA9.cbl"},
      {"odd\nname.cbl", "odd\\x0Aname.cbl"},
      {"cr\r.cbl", "cr\\x0D.cbl"},
      {"prog:x.cbl", "./prog:x.cbl"},  // not a program name's prefix
      {"a:12:b.cbl", "./a:12:b.cbl"},
      {"./a:b.cbl", "./a:b.cbl"},
      {"../a:b.cbl", "../a:b.cbl"},
      {"/abs/a:b.cbl", "/abs/a:b.cbl"},
      {".hidden:x.cbl", ".hidden:x.cbl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The mark put in first shows that the function appends: one that overwrote its output would
    // lose the ">".
    std::string out = ">";
    append_quickfix_path(out, c.path);
    EXPECT_EQ(">" + std::string(c.written), out);
  }
}

TEST(QuickfixPathProblem, TellsWhatAnEditorWouldReadWrongly) {
  struct Case {
    std::string_view path;
    std::string_view problem;  // "" when none
  };
  // "x:y:3:z:4:.cbl" holds two numbers between colons, and the message names the first. In
  // "a:1b:2.cbl" a letter or a dot ends the digits before a colon can.
  const Case cases[] = {
      {"src/pay.cbl", ""},
      {"prog:x.cbl", ""},
      {"a:1b:2.cbl", ""},
      {"a::b.cbl", ""},
      {"ends:12", ""},
      {"a:12:b.cbl",
       "this path holds ':12:', which an editor reading the quickfix lines "
       "takes for the end of the file name and a line number"},
      {"x:y:3:z:4:.cbl",
       "this path holds ':3:', which an editor reading the quickfix lines "
       "takes for the end of the file name and a line number"},
      {"odd\nname.cbl",
       "this path holds a line end, which the quickfix lines write escaped: "
       "an editor cannot open the file from them"},
      {"cr\r.cbl",
       "this path holds a line end, which the quickfix lines write escaped: "
       "an editor cannot open the file from them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.problem, quickfix_path_problem(c.path));
  }
}

}  // namespace
}  // namespace tabulon
