#include "driver/run_sequence.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "enumerate/target_files.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::banner_text;
using testing::crlf_lines;
using testing::file_exists;
using testing::final_line;
using testing::fixed_format_line;
using testing::InDirectory;
using testing::progress_line;
using testing::run_in_process;
using testing::ScratchDirectory;
using testing::ToolResult;
using testing::write_file;

constexpr const char* DATE = "260314";

std::set<std::string> entries(const ScratchDirectory& directory) {
  std::set<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(directory.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A source file with one CALL after the PROCEDURE DIVISION header.
std::string small_source() {
  return crlf_lines({fixed_format_line("IDENTIFICATION DIVISION."),
                     fixed_format_line("PROCEDURE DIVISION."),
                     fixed_format_line("    CALL 'SUB1'.")});
}

// The seven usage lines as the console shows them.
std::string usage_text() {
  const std::string indent(10, ' ');
  return crlf_lines({
      "Command format : TABULON Target-file-name-group [/T]",
      std::string(78, '-'),
      indent + "Target-file-name-group : COBOL Program Source File(s)",
      indent + "/T" + std::string(21, ' ') + ": add TAG Jump information",
      indent + "Output file name is  Target-file-name-group + '.XRF'",
      indent + "  Example.1  C:\\SRC\\AA*.*   ==>   C:\\SRC\\AA.XRF",
      indent + std::string(9, ' ') +
          ".2  C:\\SRC\\*.*     ==>   C:\\SRC\\yymmdd.XRF",
  });
}

// The directory part of the groups that the runs below are given: the
// scratch directory's path, or "./" where a long TMPDIR would leave no
// room within the 32 characters of an output name. Each run takes place
// in the scratch directory, so that a file written under any name shows.
std::string group_directory(const ScratchDirectory& scratch) {
  const std::string path = scratch.path() + "/";
  return path.size() + 5 <= OUTPUT_NAME_LENGTH ? path : "./";
}

TEST(ShowBanner, ThreeLinesTitleFirst) {
  std::string banner;
  Console console;
  testing::show_into(console, banner);
  show_banner(console);
  EXPECT_EQ(banner_text(), banner);
  const std::string title = std::string("TABULON (Verdigrid) version 1.04  ");
  ASSERT_EQ(title, banner.substr(0, title.size()));
  EXPECT_NE(' ', banner[title.size()]);  // exactly two spaces

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = banner.find("\r\n"); end != std::string::npos;
       end = banner.find("\r\n", start)) {
    lines.push_back(banner.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(banner.size(), start) << "text after the last CR LF";
  ASSERT_EQ(3u, lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(std::string::npos, lines[i].find_first_of("\r\n"));
    ASSERT_FALSE(lines[i].empty());
    EXPECT_NE(' ', lines[i].back());
    if (i > 0) {
      EXPECT_EQ(std::string(30, ' '), lines[i].substr(0, 30));
      EXPECT_NE(' ', lines[i][30]);
      EXPECT_LE(lines[i].size(), 79u);
    }
  }
}

TEST(MainSequence, UsageTextAfterTheBannerAndNoFile) {
  const std::vector<std::string> cases[] = {
      {},
      {"/?"},
      {"/?", "X"},
      {"/?", "/T"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    ScratchDirectory scratch;
    ToolResult result;
    {
      InDirectory here(scratch.path());
      result = run_in_process(arguments, DATE);
    }
    EXPECT_EQ(banner_text() + usage_text(), result.console);
    EXPECT_EQ(0, result.exit_status);
    EXPECT_TRUE(entries(scratch).empty());
  }
}

TEST(MainSequence, FullRunEndsWithTheOutputFileName) {
  // "/?" after the group is no request for the usage text.
  const std::vector<std::string> extra_words[] = {{}, {"/?"}, {"X", "/?"}};
  for (const std::vector<std::string>& extra : extra_words) {
    SCOPED_TRACE(::testing::PrintToString(extra));
    ScratchDirectory scratch;
    InDirectory here(scratch.path());
    const std::string directory = group_directory(scratch);
    write_file(scratch / "A.CBL", small_source());
    std::vector<std::string> arguments{directory + "A.CBL"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ToolResult result = run_in_process(arguments, DATE);
    EXPECT_EQ(banner_text() + crlf_lines({progress_line("A.CBL"),
                                          final_line(directory + "A.XRF")}),
              result.console);
    EXPECT_EQ(0, result.exit_status);
    EXPECT_EQ((std::set<std::string>{"A.CBL", "A.XRF"}), entries(scratch));
  }
}

TEST(MainSequence, GroupThatMatchesNothingStopsWithoutXrfFile) {
  ScratchDirectory scratch;
  InDirectory here(scratch.path());
  write_file(scratch / "B.CBL", small_source());
  const ToolResult result =
      run_in_process({group_directory(scratch) + "A*.CBL", "/T"}, DATE);
  EXPECT_EQ(banner_text() + std::string(">>>>> Tirget File not Found") + "\r\n",
            result.console);
  EXPECT_EQ(1, result.exit_status);
  EXPECT_EQ(std::set<std::string>{"B.CBL"}, entries(scratch));
}

// The files past the tenth are counted, never opened, up to what three
// digits show; with exactly ten there is no such line.
TEST(MainSequence, FilesOverTheLimitAreCountedAfterTheProgressLines) {
  struct Case {
    int files;
    std::string line;  // "" when there is none
  };
  const Case cases[] = {
      {10, ""},
      {11, ">>>>> Files over the limit of 10, not read :001\r\n"},
      {1009, ">>>>> Files over the limit of 10, not read :999\r\n"},
      {1012, ">>>>> Files over the limit of 10, not read :999\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    ScratchDirectory scratch;
    InDirectory here(scratch.path());
    for (int i = 0; i < c.files; ++i) {
      write_file(scratch / ("P" + std::to_string(i) + ".CBL"), small_source());
    }
    const ToolResult result = run_in_process({"P*.CBL"}, DATE);
    EXPECT_EQ(0, result.exit_status);
    const std::string tail = c.line + crlf_lines({final_line("P.XRF")});
    ASSERT_GE(result.console.size(), tail.size());
    EXPECT_EQ(tail, result.console.substr(result.console.size() - tail.size()));
    const std::size_t progress_end = result.console.rfind("complete.\r\n");
    ASSERT_NE(std::string::npos, progress_end);
    EXPECT_EQ(result.console.size() - tail.size(),
              progress_end + std::string("complete.\r\n").size());
  }
}

// The group and the output name at their limits, on a directory that
// holds the file that a cut name would find: a refused run reads and
// writes nothing, an accepted one runs to its final line.
TEST(MainSequence, RefusesLongNamesBeforeTouchingAnyFile) {
  ScratchDirectory scratch;
  InDirectory here(scratch.path());
  const std::string directory = group_directory(scratch);

  // A base name that makes the output name exactly 32 characters long.
  const std::string base(OUTPUT_NAME_LENGTH - directory.size() - 4, 'B');
  write_file(scratch / "A.CBL", small_source());
  write_file(scratch / (base + ".CBL"), small_source());
  write_file(scratch / (base + "B.CBL"), small_source());

  const std::string stars_to_50(TARGET_GROUP_LENGTH - directory.size() - 5,
                                '*');
  const std::string group_50 = directory + "A.CBL" + stars_to_50;
  const std::string group_51 = group_50 + "*";
  ASSERT_EQ(TARGET_GROUP_LENGTH, group_50.size());
  // A run that cut the group to 50 would find A.CBL and write A.XRF.
  ASSERT_TRUE(matches_wildcard("A.CBL" + stars_to_50, "A.CBL"));

  struct Case {
    std::string group;
    std::string refusal;  // "" when accepted
    std::string source_name;
    std::string output_name;
  };
  const Case cases[] = {
      {group_51, std::string(">>>>> Target-file-name-group too long"), "", ""},
      {directory + base + "B.CBL",
       std::string(">>>>> Output File Name too long"), "", ""},
      {group_50, "", "A.CBL", "A.XRF"},
      {directory + base + ".CBL", "", base + ".CBL", base + ".XRF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const std::set<std::string> before = entries(scratch);
    const ToolResult result = run_in_process({c.group}, DATE);
    if (!c.refusal.empty()) {
      EXPECT_EQ(banner_text() + c.refusal + "\r\n", result.console);
      EXPECT_EQ(1, result.exit_status);
      EXPECT_EQ(before, entries(scratch));
    } else {
      EXPECT_EQ(
          banner_text() + crlf_lines({progress_line(c.source_name),
                                      final_line(directory + c.output_name)}),
          result.console);
      EXPECT_EQ(0, result.exit_status);
      EXPECT_TRUE(file_exists(scratch / c.output_name));
    }
  }
}

}  // namespace
}  // namespace tabulon
