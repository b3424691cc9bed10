/*
 * Checks how a command line is cut into words and turned into a file group, an output file name
 * and the TAG Jump option, or else into the usage text, the version flag or a refusal. split runs
 * the word splitter alone. CommandRead runs the whole read_command_line on a console of its own
 * and keeps the fields and the shown text for comparison. The fields have a fixed length and are
 * filled with blanks, so expected values go through padded and actual ones through text_of, and
 * wrong padding counts as a difference.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::padded;

// Fixed, so that a group whose name part begins with "*" gives the same output name on each run.
constexpr const char* DATE = "260314";

// Takes all N characters, trailing blanks included. The fields have no terminator, so the length
// must be given.
template <std::size_t N>
std::string text_of(const std::array<char, N>& field) {
  return std::string(field.data(), N);
}

// Needs no console: the text is moved straight into the field that split_command_words reads.
CommandLine split(std::string_view text) {
  CommandLine command;
  move_text(command.text, std::span<const char>(text.data(), text.size()));
  split_command_words(command);
  return command;
}

// One read_command_line on a console with the given arguments and the date
// fixed, its output collected.
struct CommandRead {
  CommandLine command;
  RunState run;
  Console console;
  std::string shown;

  // Holds operands only, without a program name in front: the first string becomes the first word,
  // which is the group.
  explicit CommandRead(const std::vector<std::string>& arguments) {
    // Borrows the characters of the arguments, so it is of use only while they live.
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
      pointers.push_back(argument.c_str());
    }
    // Set up before the read, because usage and refusal lines are shown during that call.
    testing::show_into(console, shown);
    console.arguments = pointers.data();
    console.argument_count = static_cast<int>(pointers.size());
    console.fixed_date = DATE;
    read_command_line(console, command, run);
    // The pointers vector ends with this constructor while the console lives on as a member, so
    // the console must not keep its address.
    console.arguments = nullptr;
  }
};

// Used for trace messages only, so the blank after the last argument does no harm.
std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += argument + " ";
  return text;
}

TEST(SplitCommandWords, TakesThreeWordsEachCutOrPadded) {
  // 3 + 47 + 7 = 57 characters. The cut at 50 falls right behind the A's, so BCDEFGH is lost from
  // the word, but 57 is still reported as its length.
  const std::string long_word = "C:\\" + std::string(47, 'A') + "BCDEFGH";
  struct Case {
    std::string text;
    std::string word1;
    std::string word2;
    std::string word3;
    std::size_t first_word_length;
  };
  const Case cases[] = {
      {"PROG1.CBL", "PROG1.CBL", "", "", 9},
      {"AA*.CBL /T", "AA*.CBL", "/T", "", 7},
      {"A B C", "A", "B", "C", 1},
      {"A B C D E", "A", "B", "C", 1},  // the rest of the line is ignored
      {"A    B  C", "A", "B", "C", 1},  // a run of spaces is one separator
      {"AB CD  ", "AB", "CD", "", 2},
      {"", "", "", "", 0},             // an empty line: one blank word
      {"A\tB C", "A\tB", "C", "", 3},  // a tab is no separator
      {"\t", "\t", "", "", 1},
      // Words longer than 50 are cut; the first word's length is kept.
      {long_word, long_word.substr(0, 50), "", "", 57},
      {long_word + " /T", long_word.substr(0, 50), "/T", "", 57},
      {"A " + long_word, "A", long_word.substr(0, 50), "", 1},
      {std::string(50, 'X') + " /t", std::string(50, 'X'), "/t", "", 50},
      {std::string(128, 'Y'), std::string(50, 'Y'), "", "", 128},
      {std::string(127, 'Y') + "Z", std::string(50, 'Y'), "", "", 128},
      {std::string(126, 'Y') + " Z", std::string(50, 'Y'), "Z", "", 126},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const CommandLine command = split(c.text);
    EXPECT_EQ(padded(c.word1, 50), text_of(command.command_words[0]));
    EXPECT_EQ(padded(c.word2, 50), text_of(command.command_words[1]));
    EXPECT_EQ(padded(c.word3, 50), text_of(command.command_words[2]));
    // The length before the cut is what lets read_command_line refuse a long group; the word
    // itself cannot show that it was cut.
    EXPECT_EQ(c.first_word_length, command.first_word_length);
  }
}

// The shown name and the path of the file can differ. For "C:AA*.*" the directory is "C:" and the
// base name AA, which gives C:AA.XRF; the path gets a "/" between them, C:/AA.XRF, because the
// directory ends in neither "/" nor "\". The base name stops at the first ".", "*" or space, so
// ".CBL" has an empty one and gives just .XRF.
TEST(ReadCommandLine, FormsTheOutputNameFromTheGroup) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output_file_name;
    std::string group_directory;
    std::string group_name_part;
    std::string xrf_path;  // where the file goes: the searched directory
  };
  const Case cases[] = {
      {{"C:\\SRC\\AA*.*"},
       "C:\\SRC\\AA.XRF",
       "C:\\SRC\\",
       "AA*.*",
       "C:\\SRC\\AA.XRF"},
      {{"C:\\SRC\\*.*"},
       "C:\\SRC\\260314.XRF",
       "C:\\SRC\\",
       "*.*",
       "C:\\SRC\\260314.XRF"},
      {{"PROG1.CBL"}, "PROG1.XRF", "", "PROG1.CBL", "PROG1.XRF"},
      {{"prog1.cbl"}, "prog1.XRF", "", "prog1.cbl", "prog1.XRF"},
      {{"C:AA*.*"}, "C:AA.XRF", "C:", "AA*.*", "C:/AA.XRF"},
      {{"C:*.*"}, "C:260314.XRF", "C:", "*.*", "C:/260314.XRF"},
      {{"*AB.CBL"}, "260314.XRF", "", "*AB.CBL", "260314.XRF"},
      {{"*"}, "260314.XRF", "", "*", "260314.XRF"},
      {{".CBL"}, ".XRF", "", ".CBL", ".XRF"},
      {{"C:\\SRC\\"}, "C:\\SRC\\.XRF", "C:\\SRC\\", "", "C:\\SRC\\.XRF"},
      {{"AA?.CBL"},
       "AA?.XRF",
       "",
       "AA?.CBL",
       "AA?.XRF"},  // "?" stays in the name
      {{"A*B.CBL"}, "A.XRF", "", "A*B.CBL", "A.XRF"},
      {{"AB.C*"}, "AB.XRF", "", "AB.C*", "AB.XRF"},
      {{"/T"},
       "/T.XRF",
       "/",
       "T",
       "/T.XRF"},  // the first word is always the group
      {{"/?X"}, "/?X.XRF", "/", "?X", "/?X.XRF"},
      {{"/"}, "/.XRF", "/", "", "/.XRF"},
      {{"A*.CBL", "B*.CBL"}, "A.XRF", "", "A*.CBL", "A.XRF"},
      {{"AA*.CBL", "/?"}, "AA.XRF", "", "AA*.CBL", "AA.XRF"},
      // "/" separates like "\" and ":"; the last separator of any kind
      // ends the directory.
      {{"src/AA*.CBL"}, "src/AA.XRF", "src/", "AA*.CBL", "src/AA.XRF"},
      {{"/home/u/cob/*.cbl"},
       "/home/u/cob/260314.XRF",
       "/home/u/cob/",
       "*.cbl",
       "/home/u/cob/260314.XRF"},
      {{"a\\b/c:AB.CBL"},
       "a\\b/c:AB.XRF",
       "a\\b/c:",
       "AB.CBL",
       "a\\b/c:/AB.XRF"},
      {{"a:b/c\\AB.CBL"},
       "a:b/c\\AB.XRF",
       "a:b/c\\",
       "AB.CBL",
       "a:b/c\\AB.XRF"},
      // The name part keeps 32 characters; the base name stops earlier.
      {{"X/A." + std::string(45, '*')},
       "X/A.XRF",
       "X/",
       "A." + std::string(30, '*'),
       "X/A.XRF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const CommandRead read(c.arguments);
    EXPECT_FALSE(read.run.usage_shown);
    EXPECT_FALSE(read.console.stopped);
    EXPECT_EQ("", read.shown);
    // Compared with the first argument alone: a second group such as B*.CBL is not taken up.
    EXPECT_EQ(padded(c.arguments[0], 50), text_of(read.command.target_group));
    EXPECT_EQ(padded(c.output_file_name, 32),
              text_of(read.run.output_file_name));
    EXPECT_EQ(padded(c.group_directory, 50),
              text_of(read.command.group_directory));
    EXPECT_EQ(padded(c.group_name_part, 32),
              text_of(read.command.group_name_part));
    EXPECT_EQ(padded(c.xrf_path, FOUND_PATH_LENGTH),
              text_of(read.run.xrf_path));
  }
}

// The second word must be /T or /t with nothing but blanks behind it, so /TX fails. So does /T
// with a tab, since a tab does not separate words. An argument that holds spaces is split like the
// rest of the line, so "A.CBL   /T" counts as two words.
TEST(ReadCommandLine, TagJumpOnlyForSlashTAsTheSecondWord) {
  struct Case {
    std::vector<std::string> arguments;
    bool tag_jump_requested;
  };
  const Case cases[] = {
      {{"A.CBL", "/T"}, true},
      {{"A.CBL", "/t"}, true},
      {{"A.CBL", "/T", "X"}, true},
      {{"A.CBL   /T"}, true},  // one argument holding the spaces
      {{"A.CBL"}, false},
      {{"A.CBL", "X", "/T"}, false},  // the third word has no effect
      {{"A.CBL", "/TX"}, false},
      {{"A.CBL", "/T/T"}, false},
      {{"A.CBL", "T"}, false},
      {{"A.CBL", "//T"}, false},
      {{"A.CBL", "-T"}, false},
      {{"A.CBL", "/T\t"}, false},
      {{"/T"}, false},
      {{"/T", "X"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const CommandRead read(c.arguments);
    EXPECT_FALSE(read.console.stopped);
    EXPECT_EQ(c.tag_jump_requested, read.run.tag_jump_requested);
  }
}

// Usage is a normal outcome: the console is not stopped and the status stays 0. The read returns
// before the group is set, so the group and the output name keep their blanks and a /T as second
// word has no effect. A blank first word counts as no operand.
TEST(ReadCommandLine, ShowsUsageForSlashQuestionMarkOrNoOperand) {
  const std::vector<std::string> cases[] = {
      {},           {""},           {"   "},    {"/?"}, {"/?", "X"},
      {"/?", "/T"}, {"   /?  "},    {"--help"}, {"-h"}, {"--help", "X"},
      {"-h", "/T"}, {"  --help  "},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const CommandRead read(arguments);
    EXPECT_TRUE(read.run.usage_shown);
    EXPECT_FALSE(read.console.stopped);
    EXPECT_EQ(0, read.console.exit_status);
    EXPECT_FALSE(read.run.tag_jump_requested);
    EXPECT_EQ(std::string(50, ' '), text_of(read.command.target_group));
    EXPECT_EQ(std::string(32, ' '), text_of(read.run.output_file_name));
    // The lines themselves are checked byte for byte with the banner in
    // run_sequence_test.cc.
    EXPECT_EQ(7, std::count(read.shown.begin(), read.shown.end(), '\n'));
  }
}

// "--version" asks for the banner alone; near misses of an option are
// groups like any other word.
TEST(ReadCommandLine, VersionShowsNothingMoreAndOtherWordsAreGroups) {
  // The /T behind it is not looked at, since the read returns as soon as the flag is set.
  const CommandRead version({"--version", "/T"});
  EXPECT_TRUE(version.run.version_shown);
  EXPECT_FALSE(version.run.usage_shown);
  EXPECT_EQ("", version.shown);
  EXPECT_EQ(std::string(32, ' '), text_of(version.run.output_file_name));
  // An option must match in full and in lower case: --helpx goes on behind the option's text, and
  // -H differs in case, so both are taken as groups.
  for (const char* group : {"--helpx", "-hx", "--versions", "-H", "--HELP"}) {
    SCOPED_TRACE(group);
    const CommandRead read({group});
    EXPECT_FALSE(read.run.usage_shown);
    EXPECT_FALSE(read.run.version_shown);
    EXPECT_EQ(padded(group, 50), text_of(read.command.target_group));
  }
}

// Two limits apply in turn: 50 characters for the group, then 32 for directory, base name and
// ".XRF" together. With no directory, 28 + 4 = 32 fits and 29 does not. A base name cut to 32 by
// its field cannot slip through, as 32 + 4 = 36 is refused.
TEST(ReadCommandLine, RefusesANameThatItsFieldCannotHoldWhole) {
  // The messages are spelled out here instead of taken from the constants, so a changed wording
  // makes the test fail. Each shown line ends in CR LF.
  const std::string group_message =
      std::string(">>>>> Target-file-name-group too long") + "\r\n";
  const std::string output_message =
      std::string(">>>>> Output File Name too long") + "\r\n";
  // A directory part of n characters.
  const auto dir = [](std::size_t n) {
    // 3 + (n - 4) + 1 = n characters. n must be at least 4, because the unsigned subtraction would
    // wrap below that.
    return "C:\\" + std::string(n - 4, 'D') + "\\";
  };
  struct Case {
    std::string group;
    std::string shown;             // "" when accepted
    std::string output_file_name;  // when accepted
  };
  // With a wildcard name the date adds 6 characters: dir(22) gives 22 + 6 + 4 = 32 and fits,
  // dir(23) gives 33 and does not. dir(50) passes the group limit but fails the second one with
  // 54. The "?" stays in the base name, so "src/A" and 45 of them is refused at 4 + 32 + 4 = 40.
  const Case cases[] = {
      {"A" + std::string(49, '*'), "", "A.XRF"},
      {"A" + std::string(50, '*'), group_message, ""},
      {"A" + std::string(77, '*'), group_message, ""},
      {"src/A" + std::string(45, '?'), output_message, ""},
      // 51 characters whose output name would fit is still refused.
      {"C:\\SRC\\AB.CBL" + std::string(38, '*'), group_message, ""},
      {"C:\\SRC\\AB.CBL" + std::string(37, '*'), "", "C:\\SRC\\AB.XRF"},
      // Directory + base name + ".XRF": 32 fits, 33 does not.
      {"C:\\SRC\\" + std::string(21, 'B') + ".CBL", "",
       "C:\\SRC\\" + std::string(21, 'B') + ".XRF"},
      {"C:\\SRC\\" + std::string(22, 'B') + ".CBL", output_message, ""},
      {std::string(28, 'B'), "", std::string(28, 'B') + ".XRF"},
      {std::string(29, 'B'), output_message, ""},
      {std::string(28, 'B') + "*.CBL", "", std::string(28, 'B') + ".XRF"},
      {std::string(40, 'B') + ".CBL", output_message, ""},
      {"src/" + std::string(24, 'B') + ".CBL", "",
       "src/" + std::string(24, 'B') + ".XRF"},
      {"src/" + std::string(25, 'B') + ".CBL", output_message, ""},
      {dir(22) + "*.*", "", dir(22) + "260314.XRF"},
      {dir(23) + "*.*", output_message, ""},
      {dir(28), "", dir(28) + ".XRF"},
      {dir(29), output_message, ""},
      {dir(50), output_message, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group + " (" + std::to_string(c.group.size()) + ")");
    const CommandRead read({c.group, "/T"});
    EXPECT_EQ(c.shown, read.shown);
    EXPECT_FALSE(read.run.usage_shown);
    // An empty shown text stands for acceptance, since an accepted group shows no line.
    if (c.shown.empty()) {
      EXPECT_FALSE(read.console.stopped);
      EXPECT_EQ(padded(c.output_file_name, 32),
                text_of(read.run.output_file_name));
      EXPECT_EQ(padded(c.group, 50), text_of(read.command.target_group));
      EXPECT_TRUE(read.run.tag_jump_requested);
    } else {
      EXPECT_TRUE(read.console.stopped);
      EXPECT_EQ(1, read.console.exit_status);
      // Nothing is left for a later step to search for or write to.
      EXPECT_EQ(std::string(32, ' '), text_of(read.run.output_file_name));
      // The group is blank only after the first refusal. When the output name is too long,
      // target_group has already been set, so its content is not checked.
      if (c.shown == group_message) {
        EXPECT_EQ(std::string(50, ' '), text_of(read.command.target_group));
      }
    }
  }
}

}  // namespace
}  // namespace tabulon
