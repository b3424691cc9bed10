// End-to-end runs of the built tabulon binary on the scenarios under
// tests/testdata: one directory per run, holding `args`, the source files,
// `expected.XRF` and `expected.console` (the console after the banner).
// Both expected files use the token YYMMDD for the run's date.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

struct Scenario {
  std::string_view directory;
  std::string_view xrf_name;  // YYMMDD stands for the date; "": none written
  int exit_status;
  // The XRF file's directory is made read-only, and the tool is run as an
  // unprivileged user when the test runs as root.
  bool read_only = false;
  long file_size_limit = 0;  // RLIMIT_FSIZE for the tool; 0: none
  std::string_view fault;    // what goes wrong when the scenario fails
  // When the group holds more files than a run reads, which of them are
  // read depends on directory order: the file names of the progress lines
  // are then compared as this text (expected.console spells it so).
  std::string_view progress_name_mask = {};
};

// Names the scenario in a failure message instead of dumping its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.directory;
}

const Scenario SCENARIOS[] = {
    {"worked_example", "AA.XRF", 0, false, 0,
     "a cell, label width or trailing blank of the five lines is wrong, or "
     "the console has more than banner, progress and final line"},
    {"worked_example_tag_jump", "AA.XRF", 0, false, 0,
     "/T does not add the TAG Jump lines with the first call's line"},
    {"no_calls", "NC.XRF", 0, false, 0,
     "with no column the heading is not empty or a row keeps its blank fill"},
    {"nine_and_ten_calls", "COUNTER.XRF", 0, false, 0,
     "nine calls do not show 9 or ten do not show *"},
    {"existing_xrf_rewritten", "AA.XRF", 0, false, 0,
     "an existing, longer XRF file keeps its old tail"},
    {"date_name", "YYMMDD.XRF", 0, false, 0,
     "a group starting with * does not give the date as the file name"},
    {"output_is_directory", "AA.XRF", 1, false, 0,
     "a directory of the XRF file's name is reported as a written file"},
    {"output_read_only", "AA.XRF", 1, true, 0,
     "a directory that refuses the XRF file is reported as success"},
    {"output_too_large", "AA.XRF", 1, false, 50,
     "a refused write is reported as success or leaves a cut XRF file"},
    {"own_output_not_read", "AA.XRF", 0, false, 0,
     "an XRF file that the group matches is read as a source"},
    {"quoted_names", "Q.XRF", 0, false, 0,
     "a name or label with a comma or a double quote is written bare and "
     "shifts the columns after it"},
    {"drive_style_directory", "x:/AA.XRF", 0, false, 0,
     "the XRF file of a group in the directory x: goes into the current "
     "directory as x:AA.XRF instead of into x:"},
    {"help_option", "", 0, false, 0,
     "--help is searched for as a file instead of showing the usage text"},
    {"short_help_option", "", 0, false, 0,
     "-h is searched for as a file instead of showing the usage text"},
    {"version_option", "", 0, false, 0,
     "--version is searched for as a file instead of showing the banner"},
    {"files_over_the_limit", "SAME.XRF", 0, false, 0,
     "the files past the tenth are not counted, or counted somewhere else "
     "than right after the last progress line",
     "SAME.C??"},
};

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Copies the scenario's tree without its args and expected files, readable
// by anyone so that an unprivileged run sees it.
void copy_tree(const std::string& from, const std::string& to) {
  for (const std::string& name : testing::directory_entries(from)) {
    if (name == "args" || name.rfind("expected.", 0) == 0) continue;
    if (is_directory(from + "/" + name)) {
      ASSERT_EQ(0, ::mkdir((to + "/" + name).c_str(), 0755));
      copy_tree(from + "/" + name, to + "/" + name);
    } else {
      write_file(to + "/" + name, read_file(from + "/" + name));
      ::chmod((to + "/" + name).c_str(), 0644);
    }
  }
}

std::vector<std::string> split_words(const std::string& text) {
  std::istringstream words(text);
  std::vector<std::string> result;
  for (std::string word; words >> word;) result.push_back(word);
  return result;
}

// The search yields files in directory order, which a test cannot choose,
// while the XRF file does not depend on it (rows and columns are sorted).
// So the progress lines are compared as a set: each run of consecutive
// lines that begin with ">> " is sorted before the consoles are compared.
// Every byte of every line, their number and their place between the
// banner and the last line are still checked.
std::string with_progress_sorted(const std::string& console,
                                 std::string_view name_mask = {}) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < console.size();) {
    std::size_t end = console.find('\n', start);
    end = end == std::string::npos ? console.size() : end + 1;
    lines.push_back(console.substr(start, end - start));
    start = end;
  }
  const auto is_progress = [](const std::string& line) {
    return line.rfind(">> ", 0) == 0;
  };
  if (!name_mask.empty()) {
    for (std::string& line : lines) {
      if (is_progress(line) && line.size() > 3 + SOURCE_NAME_LENGTH) {
        line.replace(3, SOURCE_NAME_LENGTH,
                     padded(name_mask, SOURCE_NAME_LENGTH));
      }
    }
  }
  for (auto run = lines.begin(); run != lines.end();) {
    run = std::find_if(run, lines.end(), is_progress);
    const auto after = std::find_if_not(run, lines.end(), is_progress);
    std::sort(run, after);
    run = after;
  }
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

class EndToEnd : public ::testing::TestWithParam<Scenario> {};

TEST_P(EndToEnd, ConsoleExitStatusAndXrfFile) {
  const Scenario& scenario = GetParam();
  SCOPED_TRACE(std::string(scenario.fault));
  const std::string source =
      std::string(TABULON_TESTDATA) + "/" + std::string(scenario.directory);
  ScratchDirectory scratch;
  copy_tree(source, scratch.path());
  std::vector<std::string> before = directory_entries(scratch.path());
  std::sort(before.begin(), before.end());

  ProcessOptions options;
  options.file_size_limit = scenario.file_size_limit;
  if (scenario.read_only) {
    if (::geteuid() == 0 && !unprivileged_user(options.user, options.group)) {
      GTEST_SKIP() << "root without an unprivileged user to run as";
    }
    ASSERT_EQ(0, ::chmod(scratch.path().c_str(), 0555));
  }
  const ToolResult result = run_tool(
      scratch.path(), split_words(read_file(source + "/args")), options);
  if (scenario.read_only) ::chmod(scratch.path().c_str(), 0777);

  const std::string date = today_yymmdd();
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(scenario.exit_status, result.exit_status);
  EXPECT_EQ(with_progress_sorted(
                banner_text() +
                with_date(read_file(source + "/expected.console"), date)),
            with_progress_sorted(result.console, scenario.progress_name_mask));
  const std::string xrf =
      scratch / with_date(std::string(scenario.xrf_name), date);
  if (scenario.xrf_name.empty()) {
    // Checked below with the directory: nothing is written at all.
  } else if (scenario.exit_status == 0) {
    EXPECT_EQ(with_date(read_file(source + "/expected.XRF"), date),
              read_file(xrf));
  } else if (is_directory(source + "/" + std::string(scenario.xrf_name))) {
    EXPECT_TRUE(is_directory(xrf)) << "the directory was replaced";
  } else {
    EXPECT_FALSE(file_exists(xrf)) << "an XRF file was left behind";
  }
  if (scenario.exit_status != 0 || scenario.xrf_name.empty()) {
    std::vector<std::string> after = directory_entries(scratch.path());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after) << "a run without an XRF file left a file";
  }
}

// worked_example_tag_jump becomes WorkedExampleTagJump.
std::string scenario_name(const ::testing::TestParamInfo<Scenario>& param) {
  std::string name;
  bool upper = true;
  for (const char c : param.param.directory) {
    if (c == '_') {
      upper = true;
    } else {
      name += upper ? static_cast<char>(std::toupper(c)) : c;
      upper = false;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EndToEnd, ::testing::ValuesIn(SCENARIOS),
                         scenario_name);

// 400 distinct names, one CALL each: the heading (9 characters a column)
// and the TAG Jump line (6 a column after a 15-wide label) pass 2300
// characters and are cut there, while the matrix row (8 + 800) is whole.
// The source is made here: a fixture of 400 lines would show nothing more.
TEST(EndToEndWide, FourHundredColumnsCutAt2300) {
  ScratchDirectory scratch;
  std::vector<std::string> lines{"       IDENTIFICATION DIVISION.",
                                 "       PROGRAM-ID. WIDE.",
                                 "       PROCEDURE DIVISION."};
  std::string heading;
  std::string matrix = "WIDE    ";
  std::string tag_jump = "WIDE.CBL       ";
  for (int c = 1; c <= 400; ++c) {
    char text[64];
    std::snprintf(text, sizeof text, "           CALL 'WIDE%04d'.", c);
    lines.push_back(text);
    std::snprintf(text, sizeof text, ",WIDE%04d", c);
    heading += text;
    matrix += ",1";
    std::snprintf(text, sizeof text, ",%05d", c + 3);
    tag_jump += text;
  }
  write_file(scratch / "WIDE.CBL", crlf_lines(lines));

  const ToolResult result = run_tool(scratch.path(), {"WIDE.CBL", "/T"});
  EXPECT_EQ(0, result.exit_status);
  EXPECT_EQ(
      banner_text() + crlf_lines({">> WIDE.CBL                          is "
                                  "processing. << complete.",
                                  ">>>>> Output File Name :WIDE.XRF"}),
      result.console);
  const std::string date = today_yymmdd();
  EXPECT_EQ(crlf_lines({"WIDE.XRF,20" + date + ",001,400",
                        heading.substr(0, XRF_RECORD_LENGTH), matrix,
                        tag_jump.substr(0, XRF_RECORD_LENGTH)}),
            read_file(scratch / "WIDE.XRF"));
}

}  // namespace
}  // namespace tabulon::testing
