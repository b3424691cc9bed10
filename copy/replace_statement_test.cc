#include <gtest/gtest.h>

#include <string>

#include "copy/reader_test_support.h"
#include "copy/token_reader.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using namespace testing;

// The REPLACE statement acts on the text after it, COPY already done:
// the copybooks' text too, and what a COPY's REPLACING made.
TEST(ReplaceStatement, ActsOnTheTextAfterIt) {
  struct Case {
    std::string source;  // free format
    std::string tokens;
  };
  const Case cases[] = {
      {"REPLACE ==:STATIC:== BY ====.\nCALL :STATIC: POPEN.", "CALL POPEN ."},
      {"REPLACE ==:S:== BY ====.\nCALL :S::S:. CALL :S:X.", "CALL . CALL X ."},
      {"REPLACE LEADING ==AB== BY ====.\nCALL AB.", "CALL ."},
      {"MOVE A. REPLACE ==A== BY ==B==. MOVE A. REPLACE OFF. MOVE A.",
       "MOVE A . MOVE B . MOVE A ."},
      // A REPLACE takes the place of the one before; ALSO stacks on it,
      // newest first, and LAST OFF takes the newest away.
      {"REPLACE ==A== BY ==B==. REPLACE ==C== BY ==D==. A C.", "A D ."},
      {"REPLACE ==A== BY ==B==. REPLACE ALSO ==C== BY ==D== ==A== BY ==E==."
       " A C. REPLACE LAST OFF. A C. REPLACE LAST OFF. A C.",
       "E D . B C . A C ."},
      {"REPLACE ==CALL 'X'== BY ==CALL 'Y'==. CALL 'X'. CALL 'Z'. CALL",
       "CALL 'Y' . CALL 'Z' . CALL"},
      {"REPLACE ==a b== BY ==c==. A B. A. B.", "c . A . B ."},
      {"REPLACE LEADING ==WS-== BY ==LK-==. MOVE WS-A TO XWS-B.",
       "MOVE LK-A TO XWS-B ."},
      {"REPLACE ==A== BY ==B C==. A A.", "B C B C ."},
      // The text it puts in is not looked at again.
      {"REPLACE ==A== BY ==B== ==B== BY ==A==. A B.", "B A ."},
      {"REPLACE ==A== BY ==X== .\nCOPY C.\nA.", "B . X ."},
      {"REPLACE ==B== BY ==Y==.\nCOPY C REPLACING ==B== BY ==A==.\nB.",
       "A . Y ."},
      {"REPLACE ==B== BY ==Y==.\nCOPY C REPLACING ==B== BY ==B Q==.\nB.",
       "Y Q . Y ."},
      // A pattern does not run across a COPY statement.
      {"REPLACE ==A B== BY ==Z==.\nA COPY C.", "A B ."},
      {"REPLACE OFF. REPLACE LAST OFF. A.", "A ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ScratchDirectory scratch;
    write_file(scratch / "C.cpy", ">>SOURCE FREE\nB.\n");
    write_file(scratch / "P.cbl", ">>SOURCE FREE\n" + c.source + "\n");
    InDirectory here(scratch.path());
    Read read;
    read_all(read, "P.cbl");
    EXPECT_EQ(c.tokens, read.tokens);
    EXPECT_TRUE(read.warnings.empty()) << read.warnings[0];
  }
}

// A copybook's REPLACE holds on past its end, as the text it stands in
// goes on; positions of what it puts in are those of what it replaced.
TEST(ReplaceStatement, InACopybookAndWhereItsTextStands) {
  ScratchDirectory scratch;
  write_file(scratch / "R.cpy", ">>SOURCE FREE\nREPLACE ==OLD== BY ==NEW==.\n");
  write_file(scratch / "P.cbl",
             ">>SOURCE FREE\nCOPY R.\n  CALL OLD.\nREPLACE OFF. OLD.\n");
  InDirectory here(scratch.path());
  Read read;
  read_all(read, "P.cbl");
  EXPECT_EQ("CALL NEW . OLD .", read.tokens);
  EXPECT_EQ("0:3:3 0:3:8 0:3:11 0:4:14 0:4:17", read.positions);
}

// REPLACE ALSO stacks at most 64 statements: the 65th is warned of and
// left out, the ones before still hold.
TEST(ReplaceStatement, AlsoIsBounded) {
  std::string source = "REPLACE ==W0== BY ==V0==.\n";
  for (int i = 1; i < 65; ++i) {
    source += "REPLACE ALSO ==W" + std::to_string(i) + "== BY ==V" +
              std::to_string(i) + "==.\n";
  }
  source += "W0 W63 W64.\n";
  ScratchDirectory scratch;
  write_file(scratch / "P.cbl", ">>SOURCE FREE\n" + source);
  Read read;
  read_all(read, scratch / "P.cbl");
  EXPECT_EQ("V0 V63 W64 .", read.tokens);
  ASSERT_EQ(1u, read.warnings.size());
  EXPECT_NE(std::string::npos,
            read.warnings[0].find(
                ":66: REPLACE ALSO more than 64 deep, its pairs not used"))
      << read.warnings[0];
}

}  // namespace
}  // namespace tabulon
