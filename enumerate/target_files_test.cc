#include "enumerate/target_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::InDirectory;
using testing::padded;
using testing::ScratchDirectory;
using testing::write_file;

class SearchTest : public ::testing::Test {
 protected:
  void make_file(const std::string& name) {
    write_file(scratch / name, "000100 IDENTIFICATION DIVISION.\r\n");
  }
  void make_directory(const std::string& name) {
    ASSERT_EQ(0, ::mkdir((scratch / name).c_str(), 0755)) << name;
  }

  ScratchDirectory scratch;
  InDirectory in_scratch{scratch.path()};
};

// One request through the fixed interface. The name field starts out
// filled with 'X' so that a missing NUL or an unwanted write shows.
struct Answer {
  char status = '?';
  std::string name;  // up to the NUL, or the 'X' fill when none was written
  bool terminated = false;
};

Answer ask(const std::string& pattern, char mode) {
  std::vector<char> pattern_field(pattern.begin(), pattern.end());
  pattern_field.push_back('\0');
  char mode_field[2] = {mode, '\0'};
  char name[FOUND_NAME_LENGTH];
  std::memset(name, 'X', sizeof name);
  Answer answer;
  c_GETFNAME(pattern_field.data(), mode_field, name, &answer.status);
  const std::size_t length = ::strnlen(name, sizeof name);
  answer.terminated = length < sizeof name;
  answer.name.assign(name, length);
  return answer;
}

// Every name of a whole search, in the order delivered; the statuses of
// the requests are checked on the way.
std::vector<std::string> all_names(const std::string& pattern) {
  std::vector<std::string> names;
  Answer answer = ask(pattern, SEARCH_FIRST);
  if (answer.status == SEARCH_NONE_AT_ALL) return names;
  EXPECT_EQ(SEARCH_FOUND, answer.status) << pattern;
  while (answer.status == SEARCH_FOUND && names.size() < 100) {
    EXPECT_TRUE(answer.terminated) << answer.name;
    names.push_back(answer.name);
    answer = ask(pattern, SEARCH_NEXT);
  }
  EXPECT_EQ(SEARCH_NO_MORE, answer.status) << pattern;
  return names;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MatchesWildcard, FollowsDosRulesPerField) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool matches;
  };
  const Case cases[] = {
      // "*" alone is a base field with an empty extension.
      {"*", "PROG", true},
      {"*", "PROG.CBL", false},
      {"*.*", "PROG", true},
      {"*.*", "PROG.CBL", true},
      {"*.", "PROG", true},
      {"*.", "PROG.CBL", false},
      // "?" takes one character or the end of the field.
      {"A?.CBL", "A.CBL", true},
      {"A?.CBL", "AB.CBL", true},
      {"A?.CBL", "ABC.CBL", false},
      {"AB??.CBL", "AB.CBL", true},
      {"AB??.CBL", "ABC.CBL", true},
      {"?", "A", true},
      {"*.???", "PROG", true},
      {"*.??", "PROG.CBL", false},
      {"A?B.CBL", "A.CBL", false},  // the "B" still needs a character
      // "*" ends the field: what follows it in the same field is ignored.
      {"*AB.CBL", "XYZ.CBL", true},
      {"*AB.CBL", "AB.TXT", false},
      {"A*Z.CBL", "ABC.CBL", true},
      {"*.C*Z", "PROG.CBL", true},
      {"B*.CBL", "AB.CBL", false},
      // A field without "*" needs the name's field to end with it.
      {"PROG.CBL", "PROG.CBL", true},
      {"PROG.CB", "PROG.CBL", false},
      {"PROG.CBL", "PROG.CB", false},
      {"PRO.CBL", "PROG.CBL", false},
      {"PROG", "PROG.CBL", false},
      {"PROG.", "PROG", true},
      {"PROG.", "PROG.CBL", false},
      // ASCII letters only are folded, both ways.
      {"*.CBL", "prog.cbl", true},
      {"*.cbl", "PROG.CBL", true},
      {"aB?.cBl", "AbX.CbL", true},
      {"@.CBL", "`.CBL", false},
      {"[A].CBL", "{a}.CBL", false},
      {"\xC9.CBL", "\xE9.CBL", false},
      // Long names keep every character: no 8.3 cut.
      {"PROGRAM1?.CBL", "PROGRAM12.CBL", true},
      {"PROGRAM1.CBL", "PROGRAM12.CBL", false},
      {"ACCOUNTS-RECEIVABLE*.CBL", "accounts-receivable-main.cbl", true},
      {"ACCOUNTS-RECEIVABLE.CBL", "ACCOUNTS-RECEIVABLES.CBL", false},
      {"*.COBOL", "longname.cobol", true},
      {"*.C?", "LONGNAME.COBOL", false},
      // Several dots: both texts split at their last dot.
      {"*.CBL", "a.b.cbl", true},
      {"A*.B", "a.x.b", true},
      {"A.*", "a.x.b", false},
      {"*.X", "a.x.b", false},
      {"A.X.*", "a.x.b", true},
      {"A?X.B", "a.x.b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.name));
    EXPECT_EQ(c.matches, matches_wildcard(c.pattern, c.name));
  }
}

TEST_F(SearchTest, FirstThenNextDeliversEveryMatchOnce) {
  for (const char* name : {"AA1.CBL", "AA2.CBL", "AA3.CBL", "AB1.CBL"}) {
    make_file(name);
  }
  EXPECT_EQ((std::vector<std::string>{"AA1.CBL", "AA2.CBL", "AA3.CBL"}),
            sorted(all_names("AA*.CBL")));

  // After the last name every further request answers "1" again, and a
  // mode other than "0" counts as a request for the next name.
  EXPECT_EQ(SEARCH_NO_MORE, ask("AA*.CBL", SEARCH_NEXT).status);
  EXPECT_EQ(SEARCH_NO_MORE, ask("AA*.CBL", 'X').status);
}

TEST_F(SearchTest, NewFirstRequestRestartsTheSearch) {
  for (const char* name : {"AA1.CBL", "AA2.CBL", "BB1.CBL", "BB2.CBL"}) {
    make_file(name);
  }
  const Answer first = ask("AA*.CBL", SEARCH_FIRST);
  ASSERT_EQ(SEARCH_FOUND, first.status);
  EXPECT_EQ(first.name, ask("AA*.CBL", SEARCH_FIRST).name);
  EXPECT_EQ((std::vector<std::string>{"AA1.CBL", "AA2.CBL"}),
            sorted(all_names("AA*.CBL")));

  // A first request for another pattern abandons the search under way.
  ASSERT_EQ(SEARCH_FOUND, ask("AA*.CBL", SEARCH_FIRST).status);
  EXPECT_EQ((std::vector<std::string>{"BB1.CBL", "BB2.CBL"}),
            sorted(all_names("BB*.CBL")));
}

TEST_F(SearchTest, FirstRequestThatFindsNothingAnswersNine) {
  make_file("AA1.CBL");
  make_directory("sub");
  make_file("sub/AA1.CBL");
  // Directories whose names hold the wildcards literally: the directory
  // part is never matched, not even as plain text.
  make_directory("s*");
  make_file("s*/AA1.CBL");
  make_directory("su?");
  make_file("su?/AA1.CBL");
  const std::string patterns[] = {
      "ZZ*.CBL",        // nothing matches
      "AA1",            // no extension wanted
      "nodir/AA*.CBL",  // no such directory
      "AA1.CBL/A*",     // a file where a directory should be
      "s*/AA1.CBL",     // a wildcard in the directory part
      "su?/AA1.CBL",
      "sub/",  // no name part
      // Longer than a group: cut to 50 it would be "./.../AA1.CBL*",
      // which matches; whole, its name part is empty.
      [] {
        std::string dots;
        for (int i = 0; i < 21; ++i) dots += "./";
        return dots + "AA1.CBL*/";
      }(),
  };
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    const Answer answer = ask(pattern, SEARCH_FIRST);
    EXPECT_EQ(SEARCH_NONE_AT_ALL, answer.status);
    EXPECT_EQ(std::string(FOUND_NAME_LENGTH, 'X'), answer.name)
        << "the name field is written only when a name is found";
    // The failed search leaves nothing to continue.
    EXPECT_EQ(SEARCH_NO_MORE, ask(pattern, SEARCH_NEXT).status);
  }
}

TEST_F(SearchTest, OnlyRegularFilesWithWholeNamesQualify) {
  make_file("REAL.CBL");
  make_directory("DIR.CBL");
  make_file(".HIDDEN.CBL");
  ASSERT_EQ(0, ::mkfifo((scratch / "PIPE.CBL").c_str(), 0644));
  ASSERT_EQ(0, ::symlink("MISSING.CBL", (scratch / "DANGLE.CBL").c_str()));
  ASSERT_EQ(0, ::symlink("LOOP.CBL", (scratch / "LOOP.CBL").c_str()));
  ASSERT_EQ(0, ::symlink("REAL.CBL", (scratch / "LINK.CBL").c_str()));
  ASSERT_EQ(0, ::symlink("DIR.CBL", (scratch / "DIRLINK.CBL").c_str()));
  const std::string longest(FOUND_NAME_LIMIT - 4, 'L');  // with ".CBL"
  make_file(longest + ".CBL");
  make_file(longest + "M.CBL");  // one too long for the name field
  make_file("TWO WORDS.CBL");
  make_file("TAB\tNAME.CBL");
  make_file("CR\rNAME.CBL");
  // Opened as a path, a "\" would lead into a directory named "SUB".
  make_directory("SUB");
  make_file("SUB/NAME.CBL");
  make_file("SUB\\NAME.CBL");

  EXPECT_EQ(
      (std::vector<std::string>{"LINK.CBL", longest + ".CBL", "REAL.CBL"}),
      sorted(all_names("*.CBL")));
  // Hidden files stay hidden even from a pattern that names their dot.
  EXPECT_TRUE(all_names(".*").empty());
  EXPECT_TRUE(all_names(".HIDDEN.CBL").empty());
}

// The tool's own output is never a source: a name whose extension is XRF,
// in any case, does not qualify, whatever the pattern.
TEST_F(SearchTest, XrfFilesNeverQualify) {
  for (const char* name : {"AA.CBL", "AA.XRF", "BB.xrf", "CC.XrF", "AA.XRF.CBL",
                           "AAXRF", "AA.XRFX"}) {
    make_file(name);
  }
  EXPECT_EQ(
      (std::vector<std::string>{"AA.CBL", "AA.XRF.CBL", "AA.XRFX", "AAXRF"}),
      sorted(all_names("*.*")));
  EXPECT_TRUE(all_names("*.XRF").empty());
  EXPECT_TRUE(all_names("AA.XRF").empty());
}

TEST_F(SearchTest, DirectoryPartIsSearchedAndNamesComeBare) {
  make_directory("src");
  make_file("src/AB.CBL");
  make_file("AC.CBL");  // in the current directory: not searched
  EXPECT_EQ((std::vector<std::string>{"AB.CBL"}), all_names("src/A*.CBL"));
  EXPECT_EQ((std::vector<std::string>{"AB.CBL"}), all_names("src\\A*.CBL"));
  EXPECT_EQ((std::vector<std::string>{"AB.CBL"}), all_names("./src/A*.CBL"));

  // A drive such as "C:" is a directory of that name here.
  make_directory("C:");
  make_file("C:/AD.CBL");
  EXPECT_EQ((std::vector<std::string>{"AD.CBL"}), all_names("C:A*.CBL"));
}

TEST_F(SearchTest, AbsoluteDirectoryPartIsSearched) {
  make_file("AB.CBL");
  const std::string pattern = scratch.path() + "/A?.CBL";
  if (pattern.size() > TARGET_GROUP_LENGTH) {
    GTEST_SKIP() << "scratch path too long for a group: " << pattern;
  }
  const InDirectory elsewhere("/");
  EXPECT_EQ((std::vector<std::string>{"AB.CBL"}), all_names(pattern));
}

// The group and a console that keeps what is shown.
struct NextFixture {
  explicit NextFixture(std::string_view group) {
    move_text(target_group, group);
    testing::show_into(console, shown);
  }
  void next() { next_target_file(search, target_group, more_files, console); }
  std::string found() const {
    return std::string(search.found_file_name.data(),
                       search.found_file_name.size());
  }

  std::array<char, TARGET_GROUP_LENGTH> target_group;
  TargetSearch search;
  bool more_files = true;
  std::string shown;
  Console console;
};

TEST_F(SearchTest, NextTargetFileDeliversPaddedNamesThenClearsMoreFiles) {
  // Names of different lengths: a shorter name after a longer one must
  // not keep the longer one's tail.
  make_file("AVERYLONGNAME.CBL");
  make_file("A.CBL");
  make_file("AMID.CBL");
  NextFixture run("A*.CBL --ignored");
  std::vector<std::string> found;
  for (int turn = 0; turn < 3; ++turn) {
    run.next();
    ASSERT_TRUE(run.more_files);
    found.push_back(run.found());
  }
  EXPECT_EQ((std::vector<std::string>{
                padded("A.CBL", FOUND_NAME_LENGTH),
                padded("AMID.CBL", FOUND_NAME_LENGTH),
                padded("AVERYLONGNAME.CBL", FOUND_NAME_LENGTH)}),
            sorted(found));
  run.next();
  EXPECT_FALSE(run.more_files);
  EXPECT_EQ("", run.shown);
  EXPECT_FALSE(run.console.stopped);
}

TEST_F(SearchTest, NextTargetFileSearchesTheWholeGroup) {
  // 43 + "/" + 6 = 50 characters: a group cut to 32 would search for a
  // directory that does not exist.
  const std::string directory(43, 'd');
  make_directory(directory);
  make_file(directory + "/AB.CBL");
  const std::string group = directory + "/A?.CBL";
  ASSERT_EQ(TARGET_GROUP_LENGTH, group.size());
  NextFixture run(group);
  run.next();
  EXPECT_EQ("", run.shown);
  EXPECT_EQ(padded("AB.CBL", FOUND_NAME_LENGTH), run.found());
}

TEST_F(SearchTest, NextTargetFileStopsWhenTheGroupMatchesNothing) {
  make_file("AA1.CBL");
  for (const char* group : {"ZZ*.CBL", "nodir/AA*.CBL"}) {
    SCOPED_TRACE(group);
    NextFixture run(group);
    run.next();
    EXPECT_EQ(">>>>> Tirget File not Found\r\n", run.shown);
    EXPECT_TRUE(run.console.stopped);
    EXPECT_EQ(1, run.console.exit_status);
    EXPECT_TRUE(run.more_files);
  }
}

TEST(GroupDirectoryLength, EndsAtTheLastSeparatorOfAnyKind) {
  struct Case {
    std::string_view group;
    std::size_t length;
  };
  const Case cases[] = {
      {"A*.CBL", 0},        {"dir/A*.CBL", 4},    {"/A*.CBL", 1},
      {"a/b/A*.CBL", 4},    {"C:AA*", 2},         {"C:\\SRC\\AA*", 7},
      {"a\\b/c:AB.CBL", 6}, {"a:b/c\\AB.CBL", 6}, {"dir/", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    std::array<char, TARGET_GROUP_LENGTH> group;
    move_text(group, c.group);
    EXPECT_EQ(c.length, group_directory_length(group));
  }
}

TEST(FormFoundFilePath, JoinsDirectoryPartAndBareName) {
  struct Case {
    std::string_view directory;
    std::string_view found;
    std::string_view path;
  };
  const Case cases[] = {
      {"", "AB.CBL", "AB.CBL"},
      {"dir/", "AB.CBL", "dir/AB.CBL"},
      {"/", "AB.CBL", "/AB.CBL"},
      {"a/b/", "AB.CBL", "a/b/AB.CBL"},
      {"C:", "AAMAIN", "C:/AAMAIN"},
      // The text layer reads each "\" as "/".
      {"C:\\SRC\\", "AB.CBL", "C:\\SRC\\AB.CBL"},
      {"SRC\\", "AB.CBL", "SRC\\AB.CBL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    std::array<char, TARGET_GROUP_LENGTH> directory;
    move_text(directory, c.directory);
    std::array<char, FOUND_NAME_LENGTH> found;
    move_text(found, c.found);
    std::array<char, FOUND_PATH_LENGTH> path;
    path.fill('X');
    EXPECT_TRUE(form_found_file_path(directory, found, path));
    EXPECT_EQ(padded(std::string(c.path), FOUND_PATH_LENGTH),
              std::string(path.data(), path.size()));
  }
}

TEST(FormFoundFilePath, LongestDirectoryAndNameFitThePathField) {
  std::array<char, TARGET_GROUP_LENGTH> group_directory;
  const std::string directory(TARGET_GROUP_LENGTH - 1, 'd');
  move_text(group_directory, directory + "/");
  std::array<char, FOUND_NAME_LENGTH> found;
  const std::string name(FOUND_NAME_LIMIT, 'n');
  move_text(found, name);
  std::array<char, FOUND_PATH_LENGTH> path;
  ASSERT_TRUE(form_found_file_path(group_directory, found, path));
  EXPECT_EQ(padded(directory + "/" + name, FOUND_PATH_LENGTH),
            std::string(path.data(), path.size()));

  // A field too small is left blank rather than holding a cut path.
  std::array<char, 10> small;
  small.fill('X');
  EXPECT_FALSE(form_found_file_path(group_directory, found, small));
  EXPECT_EQ(std::string(small.size(), ' '),
            std::string(small.data(), small.size()));
}

}  // namespace
}  // namespace tabulon
