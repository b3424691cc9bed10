/*
 * Checks which tokens, byte positions, warnings and line counts come out of COBOL source text in
 * fixed and free format. A text goes through tokens_of or, where more than the tokens is compared,
 * into a scratch file that read_all reads into a Read. The tokens are compared as one string with
 * a blank between them, so "X." and "X ." are different results. A case that passes no format also
 * depends on the format being found from the text or its directives. The last test leaves the
 * reader out and compares two line-end searches on the same bytes.
 */
#include "cobol/token_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cobol/reader_test_support.h"
#include "cobol/text_lexer.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using namespace testing;

// fixed() puts its text at column 8 and the indicator in column 7, so 65 characters of text reach
// column 72. "CALL A" and 58 blanks put B on column 72, where it is still read; one more blank
// moves it to column 73 and it is gone.
TEST(FixedFormat, AreasAndIndicators) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  // By columns alone, "*> CALL Y" from column 1 would leave Y as text on column 9. The last case
  // expects no Y, so "*>" at the start of a line makes all of it a comment in fixed format too.
  const Case cases[] = {
      {fixed("MOVE A TO B."), "MOVE A TO B ."},
      {"000100 MOVE A TO B.\n", "MOVE A TO B ."},
      {"ABCDEF MOVE A TO B.\n", "MOVE A TO B ."},
      {fixed("CALL 'X'.", '*'), ""},
      {fixed("CALL 'X'.", '/'), ""},
      {fixed("CALL 'X'.", 'D'), ""},
      {fixed("CALL 'X'.", 'd'), ""},
      {fixed("CALL 'X'.", 'A'), "CALL 'X' ."},  // read as a blank
      {fixed("CALL 'X'.", 'Y'), "CALL 'X' ."},
      // Columns 73 on hold a sequence or a change mark, never text.
      {fixed("CALL A" + std::string(58, ' ') + "B"), "CALL A B"},
      {fixed("CALL A" + std::string(59, ' ') + "BCDEFGH"), "CALL A"},
      {fixed("CALL ABC" + std::string(56, ' ') + "D*> x"), "CALL ABC D"},
      {"      \n     \n", ""},           // shorter than the indicator column
      {fixed("CALL X.\r"), "CALL X ."},  // CR LF line end
      {fixed("CALL X. *> CALL Y"), "CALL X ."},
      {fixed("CALL X.*> CALL Y"), "CALL X."},  // no blank after the period
      {fixed("*> CALL Y"), ""},
      {"*> CALL Y\n" + fixed("CALL X."), "CALL X ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.tokens, tokens_of(c.text, with_format(SourceFormat::fixed)));
  }
}

// A tab leads to the column after the next multiple of 8: after one tab the text is on column 9,
// though it is byte 2. Two blanks and nine tabs lead to column 73, outside the text area, and
// eight tabs to column 65, inside it. The areas go by these widened columns while positions count
// bytes, hence 0:1:9 for the X.
TEST(FixedFormat, TabsStopEveryEightColumns) {
  struct Case {
    std::string text;
    std::string tokens;
    std::string positions;  // byte columns
  };
  const Case cases[] = {
      {"\tMOVE A.\n", "MOVE A .", "0:1:2 0:1:7 0:1:8"},
      {"000100\tCALL X.\n", "CALL X .", "0:1:8 0:1:13 0:1:14"},
      {"      *\tCALL X.\n", "", ""},
      {"  " + std::string(9, '\t') + "CALL X.\n", "", ""},  // column 73
      {"\t\t\t\t\t\t\t\tX\n", "X", "0:1:9"},                // column 65
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Made anew for each case, as is the Read below, so that no file or token of the case before
    // is seen.
    ScratchDirectory scratch;
    write_file(scratch / "P.cbl", c.text);
    Read read;
    read_all(read, scratch / "P.cbl");
    EXPECT_EQ(c.tokens, read.tokens);
    EXPECT_EQ(c.positions, read.positions);
  }
}

// Both marks of a debugging line, D in column 7 and ">>D" in the text, obey debug_lines. The mark
// gives no token of its own; with the option on, only what follows it is read.
TEST(FixedFormat, DebuggingLinesAreCodeWhenAsked) {
  ReadOptions options = with_format(SourceFormat::fixed);
  options.debug_lines = true;
  EXPECT_EQ("CALL 'X' .", tokens_of(fixed("CALL 'X'.", 'D'), options));
  EXPECT_EQ("CALL 'X' .", tokens_of(fixed(">>D CALL 'X'."), options));
  EXPECT_EQ(
      "", tokens_of(fixed(">>D CALL 'X'."), with_format(SourceFormat::fixed)));
}

// Columns have no meaning here: text after 200 blanks is still read, and a lone "*" in column 1 is
// a word. Just "*>" starts a comment, and inside a literal it is plain text.
TEST(FreeFormat, LinesOfAnyLengthAndComments) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  const Case cases[] = {
      {"CALL 'X'.\n", "CALL 'X' ."},
      {"*> CALL 'X'.\n", ""},
      {"   CALL 'X'. *> CALL 'Y'.\n", "CALL 'X' ."},
      {"CALL '*> no comment'.\n", "CALL '*> no comment' ."},
      {std::string(200, ' ') + "CALL 'X'.\n", "CALL 'X' ."},
      {">>D CALL 'X'.\n", ""},
      {">>d CALL 'X'.\n", ""},
      {">>DISPLAY X\nCALL Y\n", "CALL Y"},  // an unknown directive line
      {"$SET ANS85\nCALL Y\n", "CALL Y"},
      {"CALL A*B\n", "CALL A*B"},
      {"*\n", "*"},
      {"CALL X.", "CALL X ."},  // no line end at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.tokens, tokens_of(c.text, with_format(SourceFormat::free)));
  }
  // The same text is in the table above, where it gives no tokens because debug_lines is off.
  ReadOptions debug = with_format(SourceFormat::free);
  debug.debug_lines = true;
  EXPECT_EQ("CALL 'X' .", tokens_of(">>D CALL 'X'.\n", debug));
}

// A directive line gives no tokens and sets the format for the lines after it. "CALL X." from
// column 1 shows the switch: read as fixed, "CALL X" would be the sequence area and the period the
// indicator, and nothing would be left. The directives stand on column 1, 7 or 8, so they must be
// found at each of these, also behind a sequence number.
TEST(SourceFormat, DirectivesSwitchMidFile) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  const Case cases[] = {
      {fixed("MOVE A TO B.") + ">>SOURCE FORMAT IS FREE\nCALL X.\n",
       "MOVE A TO B . CALL X ."},
      {fixed("MOVE A TO B.") + fixed(">> source free") + "CALL X.\n",
       "MOVE A TO B . CALL X ."},
      {fixed("MOVE A TO B.") + "      $SET SOURCEFORMAT\"FREE\"\nCALL X.\n",
       "MOVE A TO B . CALL X ."},
      {fixed("MOVE A TO B.") + "$SET SOURCEFORMAT(FREE)\nCALL X.\n",
       "MOVE A TO B . CALL X ."},
      {">>SOURCE FREE\nCALL X.\n>>SOURCE FORMAT FIXED\n" + fixed("CALL Y."),
       "CALL X . CALL Y ."},
      {"$SET SOURCEFORMAT\"FREE\"\nCALL X.\n$SET SOURCEFORMAT\"FIXED\"\n" +
           fixed("CALL Y."),
       "CALL X . CALL Y ."},
      {"000100 >>SOURCE FREE\nCALL X.\n", "CALL X ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.tokens, tokens_of(c.text));
  }
}

// With five fixed lines in front, the format is settled before "CALL-IT X." is reached: "CALL-I"
// is dropped as the sequence area, T is an indicator read as a blank, and "X ." is left. With one
// fixed line in front, the same line is the second one looked at and makes the whole source free,
// so CALL-IT is kept whole.
TEST(SourceFormat, AutomaticFromTheFirstFiveLines) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  const Case cases[] = {
      // Fixed: text from column 8, sequence numbers, indicators.
      {fixed("CALL X."), "CALL X ."},
      {"000100 CALL X.\n", "CALL X ."},
      {"000100*CALL X.\n000200 CALL Y.\n", "CALL Y ."},
      {"000100-    CALL X.\n", "CALL X ."},
      {"ABCDEFD    CALL X.\n", ""},  // a debugging line, sequence letters
      {"PGM001 CALL X.\n", "CALL X ."},
      // Free: a word from columns 1-6 that runs on past column 6.
      {"IDENTIFICATION DIVISION.\nCALL X.\n",
       "IDENTIFICATION DIVISION . CALL X ."},
      {"  PROGRAM-ID. P.\n", "PROGRAM-ID . P ."},
      {"*> free\n    CALL X.\n", "CALL X ."},
      {"\n\n   \nCALL-IT X.\n", "CALL-IT X ."},
      // The sixth line that is not blank is not looked at.
      {fixed("A.") + fixed("B.") + fixed("C.") + fixed("D.") + fixed("E.") +
           "CALL-IT X.\n",
       "A . B . C . D . E . X ."},
      {fixed("A.") + "CALL-IT X.\n", "A . CALL-IT X ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.tokens, tokens_of(c.text));
  }
}

// A period is a token of its own when a blank or the line end follows it; otherwise it stays in
// the word, as in 1.5 and X.Y. In "X.." the first period is followed by another one and stays with
// X. Commas and semicolons separate words and leave no token.
TEST(Words, SeparatorsAndPeriods) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  // Literals are compared in one form: between apostrophes whichever quote the source has, a
  // doubled quote as a single one, and the prefixes X, Z, N, NX, G and B all as x. XY is not such
  // a prefix, so XY'00' gives a word and a plain literal.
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
    EXPECT_EQ(c.tokens,
              tokens_of(c.text + "\n", with_format(SourceFormat::free)));
  }
}

// An open literal goes on behind the first quote of the continuation line, and that quote is not
// part of it. In "CALL 'AB" the B is on column 15, so 57 blanks up to column 72 come before CD. A
// word is not filled up in this way: SUB-PR and OGRAM join directly.
TEST(Literals, ContinuedOverFixedLines) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  // 9 and 56 characters make 65, which is columns 8 to 72, so no blanks come between the D's and
  // EF.
  const std::string to_72 = "CALL 'ABC" + std::string(56, 'D');  // col 72
  // A word at the end of a line can still grow, so X and Y join to XY. A literal that has its
  // closing quote cannot, so Y after 'X' is a new token.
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

// With no continuation line, the literal ends with the text of its own line and gets no blanks up
// to column 72. Reading goes on at the next line, so a missing quote costs one warning and does
// not swallow the statements after it.
TEST(Literals, UnterminatedIsAWarningWithItsLine) {
  ScratchDirectory scratch;
  write_file(scratch / "P.cbl", fixed("MOVE 1 TO X.") + fixed("CALL 'ABC") +
                                    fixed("MOVE 2 TO Y."));
  Read read;
  read_all(read, scratch / "P.cbl");
  EXPECT_EQ("MOVE 1 TO X . CALL 'ABC' MOVE 2 TO Y .", read.tokens);
  // An ASSERT, because the next line reads element 0 and must not run on an empty list.
  ASSERT_EQ(1u, read.warnings.size());
  EXPECT_EQ(scratch / "P.cbl" + ":2: unterminated literal", read.warnings[0]);

  write_file(scratch / "F.cbl", ">>SOURCE FREE\nCALL \"AB\nCALL Y.\n");
  Read free;
  read_all(free, scratch / "F.cbl");
  EXPECT_EQ("CALL 'AB' CALL Y .", free.tokens);
  ASSERT_EQ(1u, free.warnings.size());
  EXPECT_EQ(scratch / "F.cbl" + ":2: unterminated literal", free.warnings[0]);
}

// The paragraph name and its period stay as tokens, and the text behind them is dropped until the
// entry ends. Entries here hold lone apostrophes, as in O'Grady; read as code, these would open
// literals and show up among the tokens.
TEST(CommentEntries, AreSkipped) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  // Puts a case inside the IDENTIFICATION DIVISION, where names such as AUTHOR and REMARKS open a
  // comment entry. The case that starts with PROCEDURE DIVISION goes without it.
  const std::string head =
      fixed("IDENTIFICATION DIVISION.") + fixed("PROGRAM-ID. P.");
  // The SECURITY case shows both sides of the fixed-format rule: COPY on column 12 is in area B
  // and is dropped with the entry, while PROGRAM-ID on column 8 is in area A and ends it.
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
  // The two lines that the literal spans, then the blank line and the MOVE line.
  EXPECT_EQ(2u + 2u, read.reader.line_count);
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

using namespace testing;

// The three bytes of the mark take up no columns, so CALL after seven blanks is on column 8, not
// 11. If they were counted, the line that starts with 00010' would have its 1 on column 7 and the
// apostrophe on column 9, in the text.
TEST(Positions, ByteOrderMarkIsNotText) {
  struct Case {
    std::string text;
    std::string tokens;
    std::string positions;
  };
  // Kept as a string of its own, since a hex escape takes in all hex digits that follow it:
  // written in one literal with 00010, the last escape would run on into the digits.
  const std::string mark = "\xEF\xBB\xBF";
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
    // An apostrophe read from one of the comment lines would leave an unterminated literal, and so
    // a warning.
    EXPECT_EQ(std::vector<std::string>{}, read.warnings);
  }
}

// The literal 'A' ends on column 15, so 57 of the X's lie on columns 16 to 72 and make one word.
// The apostrophe at the far end would open a literal if it were read.
TEST(FixedFormat, LineLongerThanTheBufferKeepsOnlyItsText) {
  // The rest of a fixed-format line is never read, however long it is.
  const std::string line =
      fixed("CALL 'A'" + std::string(200 * 1024, 'X') + "'", ' ');
  // The "X ." after the long word shows that the next line is still found at its true start once
  // the rest is dropped. The CR LF line and the CR before the last LF add no token.
  EXPECT_EQ("CALL 'A' " + std::string(57, 'X') + " X . CALL 'B' .",
            tokens_of(line + fixed("X.") + "\r\n" + fixed("CALL 'B'.\r"),
                      with_format(SourceFormat::fixed)));
}

// In the continued literal, B is on column 14, so 58 blanks follow up to column 72 and the CR is
// not among them. Two CRs before an LF are dropped, and so is a CR that ends the source without an
// LF.
TEST(LineEnds, CrLfAndNoLineEndAtTheEnd) {
  struct Case {
    std::string text;
    SourceFormat format;
    std::string tokens;
  };
  const Case cases[] = {
      {"       CALL A.\r\n       CALL 'B\r\n      -    'C'.\r\n",
       SourceFormat::fixed, "CALL A . CALL 'B" + std::string(58, ' ') + "C' ."},
      {"CALL A.\r\nCALL B", SourceFormat::free, "CALL A . CALL B"},
      {"CALL A.\r\r\nCALL B\r", SourceFormat::free, "CALL A . CALL B"},
      {"", SourceFormat::free, ""},
      {"\n\n\r\n", SourceFormat::fixed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.tokens, tokens_of(c.text, with_format(c.format)));
  }
}

// COPY C brings in the three lines of C.cpy before X is read, but the count stays at the three
// lines of P.cbl: the COPY, the blank line and the X. Both sources together would give 6.
TEST(LineEnds, LineCountIsTheSourcesOwn) {
  ScratchDirectory scratch;
  write_file(scratch / "C.cpy", fixed("A.") + fixed("B.") + fixed("C."));
  write_file(scratch / "P.cbl", fixed("COPY C.") + "\n" + fixed("X."));
  Read read;
  read_all(read, scratch / "P.cbl");
  EXPECT_EQ("A . B . C . X .", read.tokens);
  EXPECT_EQ(3u, read.reader.line_count);
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// The line-end search 16 bytes at a time against the byte-at-a-time
// reference: LFs and tabs on either side of each block edge, in lines of
// every length up to a few blocks, from every alignment.
TEST(FindLineEnd, AgreesWithTheReference) {
  // A fixed seed gives the same bytes on each run, so the round number in a failure message is
  // enough to reproduce it.
  std::mt19937 random(12);
  // The bytes from 0x80 up and the NUL must pass as plain text, though they are negative as signed
  // chars or end a C string. The array has no terminator of its own, so sizeof is exactly the 8
  // choices.
  const char alphabet[] = {'A', ' ', '\n', '\t', '\r', '\x80', '\xff', '\0'};
  // Four blocks and 8 bytes more, so that a search can also end in a piece shorter than a block.
  std::string text(4 * 16 + 8, 'A');
  for (int round = 0; round < 20000; ++round) {
    // One byte in eight is drawn from the alphabet and one in eight of those is an LF, so an LF
    // comes about once in 64 bytes.
    for (char& c : text) {
      // Mostly text, so that lines run across several blocks.
      c = random() % 8 == 0 ? alphabet[random() % sizeof alphabet] : 'A';
    }
    // Starts 0 to 15 cover each offset within a block. The + 1 below lets the size be zero or
    // reach exactly to the end of the text: from start 15, at most 57 bytes.
    const std::size_t from = random() % 16;
    const std::size_t size = random() % (text.size() - from + 1);
    const LineEnd fast = find_line_end(text.data() + from, size);
    const LineEnd reference = find_line_end_portable(text.data() + from, size);
    ASSERT_EQ(reference.end, fast.end) << round;
    ASSERT_EQ(reference.tab, fast.tab) << round;
  }
  struct Case {
    std::string text;
    std::size_t end;
    bool tab;
  };
  // LFs on offsets 15 and 16 are the last byte of one block and the first of the next. After 31
  // A's the tab is on offset 31 and the LF on 32, so the tab must be carried over from the block
  // before. A tab behind the LF does not count, even in the same block. Without an LF, the end is
  // the size, 41 in the last case.
  const Case cases[] = {
      {"", 0, false},
      {std::string(15, 'A') + "\n", 15, false},
      {std::string(16, 'A') + "\n", 16, false},
      {std::string(31, 'A') + "\t\n", 32, true},
      {std::string(16, 'A') + "\n\t", 16, false},
      {"\t" + std::string(40, 'A'), 41, true},
  };
  for (const Case& c : cases) {
    const LineEnd found = find_line_end(c.text.data(), c.text.size());
    EXPECT_EQ(c.end, found.end) << c.text;
    EXPECT_EQ(c.tab, found.tab) << c.text;
  }
}

}  // namespace
}  // namespace tabulon
