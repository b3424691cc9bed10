/*
 * Writes small COBOL sources, runs them through the token reader on top of the lexer, and compares
 * the resulting tokens with an expected string in which single blanks separate the tokens. The
 * tables hold pairs of source text and expected tokens, with SCOPED_TRACE naming the source of a
 * failing case. Tests that also check warnings or positions write a scratch file and read it into
 * a Read, whose tokens, positions and warnings they then compare. Fixed-format lines are built
 * with fixed(), whose second argument is the indicator in column 7.
 */
#include "copy/token_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "copy/reader_test_support.h"
#include "lexer/lexer.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using namespace testing;

TEST(Words, SeparatorsAndPeriods) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  // Expected strings show a plain literal in apostrophes whichever quote the source used, and a
  // prefixed one as x'..' whatever its prefix. XY is no literal prefix, so XY'00' gives a word and
  // a plain literal. A period ends a sentence only before a blank or a line end: in "X.." the
  // first is followed by another period and stays in the word, giving "X." and then ".".
  const Case cases[] = {
      {"CALL X,Y;Z.", "CALL X Y Z ."},
      {"MOVE 1.5 TO X.", "MOVE 1.5 TO X ."},
      {"MOVE .5 TO X .", "MOVE .5 TO X ."},
      {"CALL X.Y.", "CALL X.Y ."},
      {"CALL X(1:2)", "CALL X ( 1:2 )"},
      {"CALL'SUB'USING X", "CALL 'SUB' USING X"},
      {"CALL \"A\"\"B\" 'C''D' 'E\"F'", "CALL 'A\"B' 'C'D' 'E\"F'"},
      {"CALL ''.", "CALL '' ."},
      {"MOVE X'00' Z'AB' N'N' NX'4F' G'G' B'1' TO Y",
       "MOVE x'00' x'AB' x'N' x'4F' x'G' x'1' TO Y"},
      {"MOVE x\"00\" TO Y", "MOVE x'00' TO Y"},
      {"MOVE XY'00' TO Y", "MOVE XY '00' TO Y"},
      {"IF A >= B", "IF A > = B"},
      {"==A== BY ==B==", "== A == BY == B =="},
      {"====", "== =="},
      {"CALL X..", "CALL X. ."},
      {".", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The added newline puts a line end after the last byte, which is what makes a closing period
    // a token of its own.
    EXPECT_EQ(c.tokens,
              tokens_of(c.text + "\n", with_format(SourceFormat::free)));
  }
}

TEST(Literals, ContinuedOverFixedLines) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  // Text starts in column 8, so the 9 bytes of CALL 'ABC fill columns 8 to 16 and the 56 D's
  // columns 17 to 72. The literal then needs no blanks before its continuation.
  const std::string to_72 = "CALL 'ABC" + std::string(56, 'D');  // col 72
  // In the short-line case CALL 'AB ends in column 15, so 72 - 15 = 57 blanks are stored before
  // CD. In the last case the closing quote has already ended the literal, so Y becomes a separate
  // word despite the indicator.
  const Case cases[] = {
      {fixed(to_72) + fixed("    'EF'.", '-'),
       "CALL 'ABC" + std::string(56, 'D') + "EF' ."},
      // A short line: the literal runs to column 72 in blanks.
      {fixed("CALL 'AB") + fixed("    'CD'.", '-'),
       "CALL 'AB" + std::string(57, ' ') + "CD' ."},
      // Comment and blank lines between are skipped.
      {fixed(to_72) + fixed("x", '*') + "\n" + fixed("    'EF'.", '-'),
       "CALL 'ABC" + std::string(56, 'D') + "EF' ."},
      // A word continued.
      {fixed("CALL SUB-PR") + fixed("    OGRAM.", '-'), "CALL SUB-PROGRAM ."},
      // A continuation line after a complete token continues nothing.
      {fixed("CALL X") + fixed("    Y.", '-'), "CALL XY ."},
      {fixed("CALL 'X'") + fixed("    Y.", '-'), "CALL 'X' Y ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.tokens, tokens_of(c.text, with_format(SourceFormat::fixed)));
  }
}

TEST(Literals, UnterminatedIsAWarningWithItsLine) {
  ScratchDirectory scratch;
  write_file(scratch / "P.cbl", fixed("MOVE 1 TO X.") + fixed("CALL 'ABC") +
                                    fixed("MOVE 2 TO Y."));
  Read read;
  read_all(read, scratch / "P.cbl");
  // The blanks up to column 72 are stored only once a continuation is found, so the value stays
  // ABC. The search for one has already loaded the third line, whose tokens must still come out.
  EXPECT_EQ("MOVE 1 TO X . CALL 'ABC' MOVE 2 TO Y .", read.tokens);
  ASSERT_EQ(1u, read.warnings.size());
  // lex_literal saves the line number before it looks for a continuation; taken afterwards, it
  // would be 3 here.
  EXPECT_EQ(scratch / "P.cbl" + ":2: unterminated literal", read.warnings[0]);

  write_file(scratch / "F.cbl", ">>SOURCE FREE\nCALL \"AB\nCALL Y.\n");
  Read free;
  read_all(free, scratch / "F.cbl");
  EXPECT_EQ("CALL 'AB' CALL Y .", free.tokens);
  ASSERT_EQ(1u, free.warnings.size());
  EXPECT_EQ(scratch / "F.cbl" + ":2: unterminated literal", free.warnings[0]);
}

TEST(CommentEntries, AreSkipped) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  // Puts the reader inside the IDENTIFICATION DIVISION, where paragraphs such as AUTHOR or REMARKS
  // take a comment-entry. The lone apostrophes in the entries below would open literals if the
  // entries were read as code.
  const std::string head =
      fixed("IDENTIFICATION DIVISION.") + fixed("PROGRAM-ID. P.");
  const Case cases[] = {
      {head + fixed("AUTHOR. J. O'Grady.") + fixed("PROCEDURE DIVISION."),
       "IDENTIFICATION DIVISION . PROGRAM-ID . P . AUTHOR . PROCEDURE "
       "DIVISION ."},
      // Lines with area A blank belong to the entry.
      {head + fixed("REMARKS. CALL 'X'.") + fixed("    CALL 'Y'. it's") +
           fixed("DATE-WRITTEN. 'today") + fixed("ENVIRONMENT DIVISION."),
       "IDENTIFICATION DIVISION . PROGRAM-ID . P . REMARKS . DATE-WRITTEN . "
       "ENVIRONMENT DIVISION ."},
      // In fixed format only area A ends it: an entry's lines in area B
      // may start with any word.
      {head + fixed("REMARKS. RUNS AT") +
           fixed("    END OF DAY; CALL 'OLDPGM' WAS REMOVED.") +
           fixed("    PROGRAM-ID AND COPY X ARE NAMED.") +
           fixed("    DATA DIVISION IS NEXT.") + fixed("    AUTHOR. O'Hara.") +
           fixed("DATA DIVISION."),
       "IDENTIFICATION DIVISION . PROGRAM-ID . P . REMARKS . DATA "
       "DIVISION ."},
      {head + fixed("SECURITY. none.") + fixed("    COPY ENVDIV.") +
           fixed("PROGRAM-ID. Q."),
       "IDENTIFICATION DIVISION . PROGRAM-ID . P . SECURITY . PROGRAM-ID . "
       "Q ."},
      // In free format a COPY or a section header ends it in any column.
      {">>SOURCE FREE\nPROGRAM-ID. P.\nAUTHOR. O'Hara.\n  COPY ENVDIV.\n",
       "PROGRAM-ID . P . AUTHOR ."},
      {">>SOURCE FREE\nPROGRAM-ID. P.\nAUTHOR. O'Hara.\n"
       "WORKING-STORAGE SECTION.\n",
       "PROGRAM-ID . P . AUTHOR . WORKING-STORAGE SECTION ."},
      // Outside the IDENTIFICATION DIVISION AUTHOR is a word like any.
      {fixed("PROCEDURE DIVISION.") + fixed("MOVE X TO AUTHOR.") +
           fixed("CALL 'Y'."),
       "PROCEDURE DIVISION . MOVE X TO AUTHOR . CALL 'Y' ."},
      // Free format.
      {">>SOURCE FREE\nID DIVISION.\nPROGRAM-ID. P.\nAUTHOR. Mary O'Neil.\n"
       "  and Bob's team.\nINSTALLATION. HQ's.\nPROCEDURE DIVISION.\n",
       "ID DIVISION . PROGRAM-ID . P . AUTHOR . INSTALLATION . PROCEDURE "
       "DIVISION ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No format is passed, so the free-format cases bring their own >>SOURCE FREE line.
    EXPECT_EQ(c.tokens, tokens_of(c.text));
  }
}

TEST(Positions, LineAndByteColumnOfTheFirstByte) {
  ScratchDirectory scratch;
  write_file(scratch / "P.cbl", fixed("CALL 'AB") + fixed("  'CD' X.", '-') +
                                    "\n" + fixed("  MOVE(1)"));
  Read read;
  read_all(read, scratch / "P.cbl", with_format(SourceFormat::fixed));
  EXPECT_EQ("CALL 'AB" + std::string(57, ' ') + "CD' X . MOVE ( 1 )",
            read.tokens);
  EXPECT_EQ("0:1:8 0:1:13 0:2:15 0:2:16 0:4:10 0:4:14 0:4:15 0:4:16",
            read.positions);
  // Physical lines: the two that hold the literal, the empty one and the MOVE line.
  EXPECT_EQ(2u + 2u, read.reader.line_count);
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

using namespace testing;

TEST(Positions, ByteOrderMarkIsNotText) {
  struct Case {
    std::string text;
    std::string tokens;
    std::string positions;
  };
  const std::string mark = "\xEF\xBB\xBF";
  // Columns on the first line leave out the three bytes of the mark: seven blanks before CALL give
  // column 8, not 11. Were the mark counted, the asterisk of the second case would move from
  // column 7 to column 10 and its line would no longer be a comment.
  const Case cases[] = {
      // Column 7 after the mark is the indicator, as an editor shows it.
      {mark + fixed(" CALL 'OLDPGM' WAS REMOVED", '*') + fixed("CALL 'A'."),
       "CALL 'A' .", "0:2:8 0:2:13 0:2:16"},
      // An apostrophe in the sequence area opens no literal.
      {mark + "00010'* it's\n" + fixed("CALL 'A'."), "CALL 'A' .",
       "0:2:8 0:2:13 0:2:16"},
      {mark + "       CALL 'A'.\n", "CALL 'A' .", "0:1:8 0:1:13 0:1:16"},
      // The format is known from the text after the mark.
      {mark + "*> free\nCALL 'A'.\n", "CALL 'A' .", "0:2:1 0:2:6 0:2:9"},
      {mark + "PROGRAM-ID. A.\n", "PROGRAM-ID . A .",
       "0:1:1 0:1:11 0:1:13 0:1:14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScratchDirectory scratch;
    write_file(scratch / "P.cbl", c.text);
    Read read;
    read_all(read, scratch / "P.cbl");
    EXPECT_EQ(c.tokens, read.tokens);
    EXPECT_EQ(c.positions, read.positions);
    // An apostrophe wrongly taken for an opening quote would show up here as an unterminated
    // literal.
    EXPECT_EQ(std::vector<std::string>{}, read.warnings);
  }
}

}  // namespace
}  // namespace tabulon
