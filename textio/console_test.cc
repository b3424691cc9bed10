/*
 * Checks the console's output, command line, date and stop, mostly through consoles that collect
 * their output or carry chosen arguments. CapturedConsole keeps one string per sink call, so a
 * test can compare the joined text or the way it was split. One test points descriptor 1 at a file
 * instead, to reach the buffering that a sink bypasses. The field helpers fill with '#'
 * beforehand, which makes unwritten or overrun positions visible. Each table case gets a new
 * Console, because collected output and the stop would otherwise carry over.
 */
#include "textio/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::CapturedConsole;

// The span only points at the characters, so the text must stay alive while the span is in use.
std::span<const char> text_of(std::string_view text) {
  return std::span<const char>(text.data(), text.size());
}

TEST(ShowLine, DropsTrailingSpacesAndEndsWithCrLf) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"XYZ                             ", "XYZ\r\n"},  // 32 wide
      {"XYZ", "XYZ\r\n"},
      {" A B  C   ", " A B  C\r\n"},  // leading and inner spaces stay
      {"          ", "\r\n"},         // spaces only: an empty line
      {" ", "\r\n"},
      {"A\tB\t ", "A\tB\t\r\n"},  // only spaces count as trailing
      {"", ""},                   // a width of 0 shows nothing at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    CapturedConsole captured;
    show_line(captured.console, text_of(c.text));
    EXPECT_EQ(c.shown, captured.shown());
  }
}

TEST(ShowText, ShowsFullWidthWithoutLineEnd) {
  struct Case {
    std::string_view text;
  };
  const Case cases[] = {
      {"XYZ                             "},
      {"   "},
      {">> "},
      {"A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    CapturedConsole captured;
    show_text(captured.console, text_of(c.text));
    EXPECT_EQ(c.text, captured.shown());
  }
}

TEST(ShowText, EmptyTextShowsNothing) {
  CapturedConsole captured;
  show_text(captured.console, {});
  EXPECT_EQ("", captured.shown());
}

// The two trailing spaces of the file name survive and meet the leading space of the next piece,
// giving three before "is". Only the text passed to show_line is trimmed.
TEST(ShowText, ThenShowLineGivesOneConsoleLine) {
  CapturedConsole captured;
  show_text(captured.console, text_of(">> "));
  show_text(captured.console, text_of("PROG1.CBL  "));
  show_text(captured.console, text_of(" is processing."));
  show_line(captured.console, text_of(" << complete.    "));
  show_line(captured.console, text_of("NEXT   "));
  EXPECT_EQ(">> PROG1.CBL   is processing. << complete.\r\nNEXT\r\n",
            captured.shown());
}

// Fields keep their full width inside the line; only the end of the whole
// line loses its trailing spaces, and the line is one piece.
TEST(ConsoleLine, JoinsPiecesAtFullWidthIntoOneLine) {
  CapturedConsole captured;
  const std::array<char, 8> field{'A', 'B', ' ', ' ', ' ', ' ', ' ', ' '};
  // The pieces fill the capacity exactly, 23 characters. The first field keeps its six spaces
  // because text follows it, while show_line drops the six of the last one, which leaves 17.
  ConsoleLine<3 + 8 + 4 + 8> line;
  line << text_of(">> ") << field << text_of("(ok)") << field;
  EXPECT_EQ(3u + 8 + 4 + 8, line.text().size());
  show_line(captured.console, line.text());
  ASSERT_EQ(2u, captured.pieces.size());  // the line, then its line end
  EXPECT_EQ(">> AB      (ok)AB", captured.pieces[0]);
  EXPECT_EQ("\r\n", captured.pieces[1]);
}

TEST(ShowText, ReachesTheSinkBeforeReturning) {
  CapturedConsole captured;
  show_text(captured.console, text_of("ABC  "));
  ASSERT_EQ(1u, captured.pieces.size());
  EXPECT_EQ("ABC  ", captured.pieces[0]);
}

TEST(ShowLine, WithoutSinkWritesToStandardOutput) {
  testing::ScratchDirectory scratch;
  const std::string path = scratch / "stdout";
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  // Output already buffered by stdio must leave before descriptor 1 moves, or it would land in the
  // file.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ::dup2(file, STDOUT_FILENO);
  // With no sink the console writes to descriptor 1, now the file. Until the descriptor is
  // restored only EXPECT checks are used: a failing ASSERT would return with standard output still
  // redirected.
  Console console;
  show_text(console, text_of(">> A  "));
  // A piece without a line end is on the terminal at once.
  EXPECT_EQ(">> A  ", testing::read_file(path));
  // These two lines wait in the buffer and the empty span adds nothing; showing C then writes them
  // together with it.
  show_line(console, text_of("B   "));
  show_line(console, text_of("    "));
  show_line(console, {});
  show_text(console, text_of("C"));
  // So are the lines before it.
  EXPECT_EQ(">> A  B\r\n\r\nC", testing::read_file(path));
  // D waits in the buffer with its line end, 3 bytes. The next line has 4106 characters and cannot
  // fit, so D must come out ahead of it, and E then waits until the stop.
  show_line(console, text_of("D"));
  const std::string long_line(CONSOLE_BUFFER_SIZE + 10, 'L');
  show_line(console, long_line);
  show_line(console, text_of("E"));
  // Nothing is held back across a stop.
  stop_run(console, 0);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(">> A  B\r\n\r\nCD\r\n" + long_line + "\r\nE\r\n",
            testing::read_file(path));
}

std::string command_line_of(const std::vector<const char*>& arguments,
                            std::size_t width = COMMAND_LINE_LENGTH) {
  Console console;
  console.arguments = arguments.data();
  console.argument_count = static_cast<int>(arguments.size());
  // A position that take_command_line leaves untouched keeps its '#' and fails the comparison with
  // the expected spaces.
  std::string field(width, '#');
  take_command_line(console, std::span<char>(field.data(), field.size()));
  return field;
}

TEST(TakeCommandLine, JoinsArgumentsAndPadsTo128) {
  const std::string long_word(140, 'W');
  const std::string word_126(126, 'V');
  struct Case {
    std::vector<const char*> arguments;
    std::string text;  // before the padding
  };
  // In the last case 126 letters and two separators fill the 128 characters, so Z is lost. With
  // XYZ as the second word, one separator leaves room for just the X.
  const Case cases[] = {
      {{}, ""},
      {{"   *.CBL", "/T"}, "*.CBL /T"},
      {{"*.CBL", "/T"}, "*.CBL /T"},
      {{"C:\\SRC\\AA*.*"}, "C:\\SRC\\AA*.*"},
      {{"a b", "c"}, "a b c"},   // inner spaces and case are kept
      {{"X  ", "Y"}, "X   Y"},   // trailing spaces of an argument stay
      {{"", "X"}, "X"},          // leading empty arguments add no space
      {{"   ", "  X"}, "X"},     // all of the leading spaces go
      {{"A", "", "B"}, "A  B"},  // an empty argument inside keeps its gap
      {{long_word.c_str()}, std::string(128, 'W')},  // cut, never overrun
      {{word_126.c_str(), "XYZ"}, word_126 + " X"},  // the cut hits word 2
      {{word_126.c_str(), "", "Z"}, word_126 + "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string expected = c.text;
    expected.resize(COMMAND_LINE_LENGTH, ' ');
    EXPECT_EQ(expected, command_line_of(c.arguments));
  }
}

TEST(TakeCommandLine, NoArgumentsGive128Spaces) {
  EXPECT_EQ(std::string(128, ' '), command_line_of({}));
}

TEST(TakeCommandLine, StarCblTDeliversEightCharactersAnd120Spaces) {
  EXPECT_EQ("*.CBL /T" + std::string(120, ' '),
            command_line_of({"   *.CBL", "/T"}));
}

TEST(TakeCommandLine, NarrowFieldIsCutWithoutOverrun) {
  // The field sits inside a wider string so that a write past it shows.
  Console console;
  const char* arguments[] = {"ABCDEF", "GH"};
  console.arguments = arguments;
  console.argument_count = 2;
  // The field is positions 2 to 6 of 12, so a write on either side would replace a '#'. ABCDEF
  // alone overfills it, so neither the separator nor GH is reached.
  std::string buffer(12, '#');
  take_command_line(console, std::span<char>(buffer.data() + 2, 5));
  EXPECT_EQ("##ABCDE#####", buffer);
}

// The field is two characters wider than a date, so the '#' left at its end show that only six
// were written.
std::string date_of(const Console& console) {
  std::array<char, 8> field;
  field.fill('#');
  take_current_date(console, field);
  return std::string(field.data(), field.size());
}

TEST(TakeCurrentDate, FixedDateIsWrittenIntoTheFirstSixCharacters) {
  for (const char* date : {"010305", "991231", "000101"}) {
    SCOPED_TRACE(date);
    Console console;
    console.fixed_date = date;
    EXPECT_EQ(std::string(date) + "##", date_of(console));
  }
}

TEST(TakeCurrentDate, SystemDateIsSixDigitsOfYyMmDd) {
  const Console console;
  const std::string field = date_of(console);
  EXPECT_EQ("##", field.substr(6));
  const std::string date = field.substr(0, 6);
  // This is an ASSERT because std::stoi below throws when it finds no digits to convert.
  for (const char c : date) {
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << date;
  }
  const int month = std::stoi(date.substr(2, 2));
  const int day = std::stoi(date.substr(4, 2));
  EXPECT_GE(month, 1) << date;
  EXPECT_LE(month, 12) << date;
  EXPECT_GE(day, 1) << date;
  EXPECT_LE(day, 31) << date;
}

TEST(TakeCurrentDate, SystemDateIsTodaysLocalDate) {
  const auto local_date = [] {
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    char digits[16];
    ::strftime(digits, sizeof digits, "%y%m%d", &local);
    return std::string(digits);
  };
  // The date is read on both sides of the call, so a run that crosses midnight still passes: the
  // result must match one of the two.
  const std::string before = local_date();
  const std::string taken = date_of(Console{}).substr(0, 6);
  const std::string after = local_date();
  EXPECT_TRUE(taken == before || taken == after)
      << taken << " is neither " << before << " nor " << after;
}

TEST(StopRun, ExitStatusIsTheReturnCodeOr255) {
  struct Case {
    int return_code;
    int exit_status;
  };
  const Case cases[] = {
      {0, 0}, {1, 1}, {255, 255}, {256, 255}, {1000, 255}, {-1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.return_code);
    Console console;
    stop_run(console, c.return_code);
    EXPECT_TRUE(console.stopped);
    EXPECT_EQ(c.exit_status, console.exit_status);
  }
}

TEST(StopRun, LaterStopsKeepTheFirstStatus) {
  Console console;
  stop_run(console, 0);
  stop_run(console, 1);
  stop_run(console, 256);
  EXPECT_TRUE(console.stopped);
  EXPECT_EQ(0, console.exit_status);

  // The reverse order: a success after a failure must not hide the failure.
  Console failed;
  stop_run(failed, 1);
  stop_run(failed, 0);
  EXPECT_EQ(1, failed.exit_status);
}

TEST(StopRun, ShowsNothing) {
  CapturedConsole captured;
  show_text(captured.console, text_of("AB"));
  // A console with a sink holds nothing back, so the stop has nothing to write and adds no line
  // end.
  stop_run(captured.console, 1);
  EXPECT_EQ("AB", captured.shown());
}

}  // namespace
}  // namespace tabulon
