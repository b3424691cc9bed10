#include "source/source_format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "copy/reader_test_support.h"
#include "copy/token_reader.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using namespace testing;

TEST(FixedFormat, AreasAndIndicators) {
  struct Case {
    std::string text;
    std::string tokens;
  };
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
    ScratchDirectory scratch;
    write_file(scratch / "P.cbl", c.text);
    Read read;
    read_all(read, scratch / "P.cbl");
    EXPECT_EQ(c.tokens, read.tokens);
    EXPECT_EQ(c.positions, read.positions);
  }
}

TEST(FixedFormat, DebuggingLinesAreCodeWhenAsked) {
  ReadOptions options = with_format(SourceFormat::fixed);
  options.debug_lines = true;
  EXPECT_EQ("CALL 'X' .", tokens_of(fixed("CALL 'X'.", 'D'), options));
  EXPECT_EQ("CALL 'X' .", tokens_of(fixed(">>D CALL 'X'."), options));
  EXPECT_EQ(
      "", tokens_of(fixed(">>D CALL 'X'."), with_format(SourceFormat::fixed)));
}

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
  ReadOptions debug = with_format(SourceFormat::free);
  debug.debug_lines = true;
  EXPECT_EQ("CALL 'X' .", tokens_of(">>D CALL 'X'.\n", debug));
}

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

TEST(FixedFormat, LineLongerThanTheBufferKeepsOnlyItsText) {
  // The rest of a fixed-format line is never read, however long it is.
  const std::string line =
      fixed("CALL 'A'" + std::string(200 * 1024, 'X') + "'", ' ');
  EXPECT_EQ("CALL 'A' " + std::string(57, 'X') + " X . CALL 'B' .",
            tokens_of(line + fixed("X.") + "\r\n" + fixed("CALL 'B'.\r"),
                      with_format(SourceFormat::fixed)));
}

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
      // A CR alone ends its line too, in either format, and so in a
      // fixed-format file the areas of the next line count after it.
      {"       CALL A.\r      *CALL B.\r       CALL 'C\r      -    'D'.\r",
       SourceFormat::fixed, "CALL A . CALL 'C" + std::string(58, ' ') + "D' ."},
      {"CALL A.\rCALL B\r\rCALL C", SourceFormat::free,
       "CALL A . CALL B CALL C"},
      {"       CALL A.\r\n\r       CALL B.\n", SourceFormat::automatic,
       "CALL A . CALL B ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.tokens, tokens_of(c.text, with_format(c.format)));
  }
}

// The same lines with every kind of line end give the same tokens at the
// same lines and columns, also where a CR LF or a CR stands at the edge of
// the read buffer (each line end at every offset around it).
TEST(LineEnds, EveryLineEndAcrossTheBufferEdge) {
  const std::string line = "       CALL 'PGM' USING X.";
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    for (std::size_t shift = 0; shift < 5; ++shift) {
      SCOPED_TRACE("line end " + std::to_string(end.size()) + ", shift " +
                   std::to_string(shift));
      // Lines up to just before the buffer's edge, then one whose line
      // end starts from three bytes before the edge to one after it.
      std::string text;
      std::size_t lines = 0;
      while (text.size() + line.size() + end.size() < SOURCE_BUFFER_SIZE - 40) {
        text += line + end;
        ++lines;
      }
      const std::size_t end_at = SOURCE_BUFFER_SIZE - 3 + shift;
      text +=
          "       CALL " + std::string(end_at - text.size() - 12, 'Q') + end;
      text += line + end;
      lines += 2;
      ScratchDirectory scratch;
      write_file(scratch / "P.cbl", text);
      Read read;
      read_all(read, scratch / "P.cbl", with_format(SourceFormat::fixed));
      EXPECT_EQ(lines, read.reader.line_count);
      std::string last;
      for (const char* column : {":8", ":13", ":19", ":25", ":26"}) {
        last += " 0:" + std::to_string(lines) + column;
      }
      EXPECT_TRUE(read.positions.ends_with(last))
          << read.positions.substr(read.positions.size() - 80);
      EXPECT_TRUE(read.warnings.empty());
    }
  }
}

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

using namespace testing;

// >>IF reads the branch its condition picks when the names it needs are
// defined (by >>DEFINE in the file or by --define), both branches
// otherwise; each >>IF says which it did.
TEST(ConditionalDirectives, ReadTheBranchThatCanBeDecided) {
  struct Case {
    std::string lines;  // free format, one directive or text a line
    std::vector<std::pair<std::string, std::string>> defines;
    std::string tokens;
    std::string note;  // of the first >>IF
  };
  const std::string holds = ">>IF holds: its >>ELSE branch, if any, is skipped";
  const std::string fails = ">>IF does not hold: its branch is skipped";
  const Case cases[] = {
      {">>DEFINE X AS 1\n>>IF X = 1\nA\n>>ELSE\nB\n>>END-IF\nC",
       {},
       "A C",
       holds},
      {">>DEFINE X AS 2\n>>IF X = 1\nA\n>>ELSE\nB\n>>END-IF\nC",
       {},
       "B C",
       fails},
      {">>IF X = 1\nA\n>>ELSE\nB\n>>END-IF\nC", {{"x", "1"}}, "A C", holds},
      {">>IF X IS NOT EQUAL TO 'Q'\nA\n>>END-IF", {{"X", "'Q'"}}, "", fails},
      {">>IF X DEFINED\nA\n>>ELSE\nB\n>>END-IF", {{"X", ""}}, "A", holds},
      {">>DEFINE X AS 'A'\n>>DEFINE X AS OFF\n>>IF X NOT DEFINED\nA\n>>END-IF",
       {},
       "A",
       holds},
      {">>DEFINE X AS OFF\n>>IF X = 1\nA\n>>END-IF",
       {{"X", "1"}},
       "A",
       ">>IF cannot be decided here (X is not defined here: --define "
       "X=VALUE decides it): both branches read"},
      {">>IF X > 2\nA\n>>ELSE\nB\n>>END-IF", {{"X", "10"}}, "A", holds},
      {">>IF X >= 'B'\nA\n>>ELSE\nB\n>>END-IF", {{"X", "A"}}, "B", fails},
      // Not decidable: both branches read.
      {">>IF DEBUG DEFINED\nA\n>>ELSE\nB\n>>END-IF\nC",
       {},
       "A B C",
       ">>IF cannot be decided here (DEBUG is not defined here: --define "
       "DEBUG=VALUE decides it): both branches read"},
      {">>DEFINE Y AS PARAMETER\n>>IF Y = 1\nA\n>>END-IF",
       {},
       "A",
       ">>IF cannot be decided here (Y is not defined here: --define "
       "Y=VALUE decides it): both branches read"},
      {">>DEFINE Y AS PARAMETER\n>>IF Y = 1\nA\n>>END-IF",
       {{"Y", "2"}},
       "",
       fails},
      {">>IF X = 1 AND Z = 2\nA\n>>END-IF",
       {{"X", "1"}},
       "A",
       ">>IF cannot be decided here (its form): both branches read"},
      // Nested: a branch not read reads none of its own branches, and
      // switches nothing.
      {">>DEFINE X AS 1\n>>IF X = 2\n>>IF X = 1\nA\n>>ELSE\nB\n>>END-IF\n"
       ">>SOURCE FIXED\nC\n>>ELSE\nD\n>>END-IF\nE",
       {},
       "D E",
       fails},
      {">>IF X = 1\n>>IF Y = 1\nA\n>>ELSE\nB\n>>END-IF\n>>END-IF",
       {{"X", "1"}, {"Y", "3"}},
       "B",
       holds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ReadOptions options = with_format(SourceFormat::free);
    options.defines = c.defines;
    ScratchDirectory scratch;
    write_file(scratch / "P.cbl", c.lines + "\n");
    Read read;
    read_all(read, scratch / "P.cbl", options);
    EXPECT_EQ(c.tokens, read.tokens);
    ASSERT_FALSE(read.warnings.empty());
    const std::string& first = read.warnings[0];
    EXPECT_EQ(c.note, first.substr(first.find(": ") + 2));
  }
}

// In fixed format the directive stands in the text area or the sequence
// area; a copybook's >>IF sees --define, and its tokens replay the same.
TEST(ConditionalDirectives, FixedFormatAndCopybooks) {
  ScratchDirectory scratch;
  write_file(scratch / "C.cpy", fixed(">>IF MODE = 'TEST'") +
                                    fixed("CALL 'T'.") + fixed(">>ELSE") +
                                    fixed("CALL 'P'.") + fixed(">>END-IF"));
  write_file(scratch / "P.cbl", fixed("COPY C.") + fixed("COPY C."));
  ReadOptions options;
  options.defines = {{"MODE", "TEST"}};
  InDirectory here(scratch.path());
  Read read;
  read_all(read, "P.cbl", options);
  EXPECT_EQ("CALL 'T' . CALL 'T' .", read.tokens);
  const std::vector<std::string> notes = {
      "C.cpy:1: >>IF holds: its >>ELSE branch, if any, is skipped",
      "C.cpy:1: >>IF holds: its >>ELSE branch, if any, is skipped"};
  EXPECT_EQ(notes, read.warnings);
}

}  // namespace
}  // namespace tabulon
