/*
 * Checks the file URI conversion both ways: a table pairs each URI with the path it yields, or
 * null where none may come back, and a second test escapes paths and turns them back. A foreign
 * host, another scheme, a relative file URI and an escaped zero byte must all give no path.
 */
#include "lsp/protocol/file_uri.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

TEST(PathOfFileUri, DecodesFileUrisOfThisMachineOnly) {
  struct Case {
    const char* uri;
    const char* path;  // nullptr: no path
  };
  const Case cases[] = {
      {"file:///work/a.cbl", "/work/a.cbl"},
      {"file://localhost/work/a.cbl", "/work/a.cbl"},
      {"FILE:///work/My%20Progs/a%2Bb.cbl", "/work/My Progs/a+b.cbl"},
      {"file:///c%3A/x", "/c:/x"},
      {"file:///work/./x/../a.cbl", "/work/a.cbl"},
      {"file:///work/a.cbl#frag", "/work/a.cbl"},
      {"file:///a%zz", "/a%zz"},
      {"file://host/work/a.cbl", nullptr},
      {"untitled:Untitled-1", nullptr},
      {"http://x/a", nullptr},
      {"file:relative", nullptr},
      {"file:///a%00b", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto path = path_of_file_uri(c.uri);
    if (c.path == nullptr) {
      EXPECT_FALSE(path.has_value());
    } else {
      // An empty result ends the whole test here, since the next line dereferences it.
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(c.path, *path);
    }
  }
}

TEST(FileUriOfPath, EscapesWhatAUriCannotHoldAndRoundTrips) {
  EXPECT_EQ("file:///work/My%20Progs/a%23.cbl", file_uri_of_path("/work/My Progs/a#.cbl"));
  for (const char* path : {"/a b/c%d", "/\xC3\xA9/x?y", "/plain/A-B_c.cbl"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(path, path_of_file_uri(file_uri_of_path(path)).value());
  }
}

}  // namespace
}  // namespace tabulon
