// End-to-end runs of the built tabulon binary on groups laid out in
// scratch directories: which files the search delivers, in which order,
// where they are opened, and what the console shows for each.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "enumerate/target_files.h"
#include "tests/test_support.h"
#include "textio/text_file.h"

namespace tabulon::testing {
namespace {

// A source program that calls each of `called` once.
std::string source_calling(const std::vector<std::string>& called) {
  std::vector<std::string> lines{fixed_format_line("IDENTIFICATION DIVISION."),
                                 fixed_format_line("PROCEDURE DIVISION.")};
  for (const std::string& name : called) {
    lines.push_back(fixed_format_line("    CALL '" + name + "'."));
  }
  lines.push_back(fixed_format_line("    GOBACK."));
  return crlf_lines(lines);
}

// The entries of the directory in readdir order that `keep` accepts.
template <typename Keep>
std::vector<std::string> directory_order(const std::string& path, Keep keep) {
  std::vector<std::string> names = testing::directory_entries(path);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& n) { return !keep(n); }),
              names.end());
  return names;
}

std::vector<std::string> split_crlf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// What an XRF file written without /T says about the programs: its
// summary line and the sorted labels of its matrix rows (the 8-character
// base names, blanks removed).
struct XrfPrograms {
  std::string summary;
  std::string heading;
  std::vector<std::string> row_labels;
};

XrfPrograms read_xrf_programs(const std::string& path) {
  XrfPrograms result;
  const std::vector<std::string> lines = split_crlf(read_file(path));
  if (lines.size() < 2) {
    ADD_FAILURE() << path << " has fewer than two lines";
    return result;
  }
  result.summary = lines[0];
  result.heading = lines[1];
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::string label = lines[i].substr(0, 8);
    label.erase(label.find_last_not_of(' ') + 1);
    result.row_labels.push_back(label);
  }
  std::sort(result.row_labels.begin(), result.row_labels.end());
  return result;
}

std::vector<std::string> base_names(std::vector<std::string> file_names) {
  for (std::string& name : file_names) {
    name = name.substr(0, std::min(name.find('.'), std::size_t{8}));
  }
  std::sort(file_names.begin(), file_names.end());
  return file_names;
}

std::string progress_lines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += progress_line(name) + "\r\n";
  return text;
}

void make_directory(const std::string& path) {
  ASSERT_EQ(0, ::mkdir(path.c_str(), 0755)) << path;
}

TEST(SearchRun, GroupInCurrentDirectory) {
  ScratchDirectory scratch;
  write_file(scratch / "AAONE.CBL", source_calling({"SUBX"}));
  write_file(scratch / "AATWO.CBL", source_calling({"SUBY"}));
  write_file(scratch / "BB.CBL", source_calling({"SUBZ"}));
  write_file(scratch / "AATHREE.TXT", source_calling({"SUBZ"}));
  const std::vector<std::string> order =
      directory_order(scratch.path(), [](const std::string& name) {
        return name == "AAONE.CBL" || name == "AATWO.CBL";
      });

  const ToolResult result = run_tool(scratch.path(), {"AA*.CBL"});
  EXPECT_EQ(0, result.exit_status);
  EXPECT_EQ(
      banner_text() + progress_lines(order) + final_line("AA.XRF") + "\r\n",
      result.console);
  const XrfPrograms xrf = read_xrf_programs(scratch / "AA.XRF");
  EXPECT_EQ(summary_line("AA.XRF", 2, 2), xrf.summary);
  EXPECT_EQ((std::vector<std::string>{"AAONE", "AATWO"}), xrf.row_labels);
}

TEST(SearchRun, GroupInAnotherDirectoryOpensTheFilesThere) {
  struct Case {
    std::string group;
    std::string directory;    // where the group's files lie
    std::string output_name;  // as the final line shows it
    std::string xrf_path;     // where that name puts the file
  };
  const Case cases[] = {
      {"src/AA*.CBL", "src", "src/AA.XRF", "src/AA.XRF"},
      {"src\\AA*.CBL", "src", "src\\AA.XRF", "src/AA.XRF"},
      {"./src/AA*.CBL", "src", "./src/AA.XRF", "src/AA.XRF"},
      // A drive is a directory of that name on this system, and the XRF
      // file goes into it.
      {"C:AA*.CBL", "C:", "C:AA.XRF", "C:/AA.XRF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    ScratchDirectory scratch;
    make_directory(scratch / c.directory);
    write_file(scratch / (c.directory + "/AAONE.CBL"),
               source_calling({"RIGHT"}));
    // Decoys in the current directory: the same name with other calls,
    // and a name that the group's directory does not hold.
    write_file(scratch / "AAONE.CBL", source_calling({"WRONG"}));
    write_file(scratch / "AATWO.CBL", source_calling({"WRONG"}));

    const ToolResult result = run_tool(scratch.path(), {c.group});
    EXPECT_EQ(0, result.exit_status);
    EXPECT_EQ(banner_text() + progress_line("AAONE.CBL") + "\r\n" +
                  final_line(c.output_name) + "\r\n",
              result.console);
    const XrfPrograms xrf = read_xrf_programs(scratch / c.xrf_path);
    EXPECT_EQ(summary_line(c.output_name, 1, 1), xrf.summary);
    EXPECT_EQ(",RIGHT", xrf.heading);
    EXPECT_EQ((std::vector<std::string>{"AAONE"}), xrf.row_labels);
  }
}

// Twelve files P01.CBL to P12.CBL, each calling a program of its own.
std::vector<std::string> make_twelve_files(const ScratchDirectory& scratch) {
  std::vector<std::string> names;
  for (int i = 1; i <= 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%02d.CBL", i);
    char called[16];
    std::snprintf(called, sizeof called, "SUB%02d", i);
    write_file(scratch / name, source_calling({called}));
    names.push_back(name);
  }
  return directory_order(scratch.path(), [](const std::string& name) {
    return name.size() == 7 && name[0] == 'P';
  });
}

TEST(SearchRun, TwelveFilesGiveTheFirstTenInDirectoryOrder) {
  ScratchDirectory scratch;
  const std::vector<std::string> order = make_twelve_files(scratch);
  ASSERT_EQ(12u, order.size());
  const std::vector<std::string> first_ten(order.begin(), order.begin() + 10);

  const ToolResult result = run_tool(scratch.path(), {"P*.CBL"});
  EXPECT_EQ(0, result.exit_status);
  EXPECT_EQ(banner_text() + progress_lines(first_ten) +
                crlf_lines({">>>>> Files over the limit of 10, not read :002",
                            final_line("P.XRF")}),
            result.console);
  const XrfPrograms xrf = read_xrf_programs(scratch / "P.XRF");
  EXPECT_EQ(summary_line("P.XRF", 10, 10), xrf.summary);
  EXPECT_EQ(base_names(first_ten), xrf.row_labels);
}

// Runs as a user that a mode 000 file refuses, with a timeout short
// enough that a search restarted after each failure shows as a hang.
bool drop_privileges(ProcessOptions& options) {
  options.timeout_seconds = 20;
  return unprivileged_user(options.user, options.group);
}

TEST(SearchRun, UnopenableFileIsReportedAndTheLoopGoesOn) {
  ProcessOptions options;
  if (!drop_privileges(options)) {
    GTEST_SKIP() << "needs root and a user \"nobody\" to run the tool as a "
                    "user that a mode 000 file refuses";
  }
  // The first file of the search, or the second, cannot be opened; the
  // loop takes the next ones without counting it, so the 11th file fills
  // the tenth place and the 12th is not asked for.
  for (const std::size_t failing : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(failing);
    ScratchDirectory scratch;
    const std::vector<std::string> order = make_twelve_files(scratch);
    ASSERT_EQ(12u, order.size());
    ASSERT_EQ(0, ::chmod((scratch / order[failing]).c_str(), 0));

    std::string expected = banner_text();
    std::vector<std::string> processed;
    for (std::size_t i = 0; i < 11; ++i) {
      if (i == failing) {
        expected += crlf_lines({not_open_line(order[i], "9A")});
      } else {
        expected += crlf_lines({progress_line(order[i])});
        processed.push_back(order[i]);
      }
    }
    expected += crlf_lines({">>>>> Files over the limit of 10, not read :001",
                            final_line("P.XRF")});

    const ToolResult result = run_tool(scratch.path(), {"P*.CBL"}, options);
    ASSERT_FALSE(result.timed_out) << "the search restarts after a failure";
    EXPECT_EQ(0, result.exit_status);
    EXPECT_EQ(expected, result.console);
    const XrfPrograms xrf = read_xrf_programs(scratch / "P.XRF");
    EXPECT_EQ(summary_line("P.XRF", 10, 10), xrf.summary);
    EXPECT_EQ(base_names(processed), xrf.row_labels);
  }
}

TEST(SearchRun, EveryFileFailingStillWritesTheXrfFile) {
  ProcessOptions options;
  if (!drop_privileges(options)) {
    GTEST_SKIP() << "needs root and a user \"nobody\" to run the tool as a "
                    "user that a mode 000 file refuses";
  }
  ScratchDirectory scratch;
  for (const char* name : {"PA.CBL", "PB.CBL"}) {
    write_file(scratch / name, source_calling({"SUB1"}));
    ASSERT_EQ(0, ::chmod((scratch / name).c_str(), 0));
  }
  std::string expected = banner_text();
  for (const std::string& name : testing::directory_entries(scratch.path())) {
    expected += crlf_lines({not_open_line(name, "9A")});
  }
  expected += final_line("P.XRF") + "\r\n";

  const ToolResult result = run_tool(scratch.path(), {"P*.CBL"}, options);
  ASSERT_FALSE(result.timed_out) << "the search restarts after a failure";
  EXPECT_EQ(0, result.exit_status);
  EXPECT_EQ(expected, result.console);
  const XrfPrograms xrf = read_xrf_programs(scratch / "P.XRF");
  EXPECT_EQ(summary_line("P.XRF", 0, 0), xrf.summary);
  EXPECT_TRUE(xrf.row_labels.empty());
}

TEST(SearchRun, OnlyRegularFilesWithWholeNamesAreDelivered) {
  ScratchDirectory scratch;
  const std::string longest(FOUND_NAME_LIMIT - 4, 'L');  // with ".CBL"
  write_file(scratch / "REAL.CBL", source_calling({"SUB1"}));
  write_file(scratch / (longest + ".CBL"), source_calling({"SUB1"}));
  // Each of these matches *.CBL, and none may be opened: a FIFO would
  // wait for a writer, the others are not what their name would open.
  make_directory(scratch / "DIR.CBL");
  write_file(scratch / ".HIDDEN.CBL", source_calling({"WRONG"}));
  ASSERT_EQ(0, ::mkfifo((scratch / "PIPE.CBL").c_str(), 0644));
  ASSERT_EQ(0, ::symlink("MISSING.CBL", (scratch / "DANGLE.CBL").c_str()));
  write_file(scratch / "TWO WORDS.CBL", source_calling({"WRONG"}));
  write_file(scratch / "TWO", source_calling({"WRONG"}));
  write_file(scratch / (longest + "M.CBL"), source_calling({"WRONG"}));
  write_file(scratch / "SUB\\NAME.CBL", source_calling({"WRONG"}));
  const std::vector<std::string> order =
      directory_order(scratch.path(), [&](const std::string& name) {
        return name == "REAL.CBL" || name == longest + ".CBL";
      });

  ProcessOptions options;
  options.timeout_seconds = 20;
  const ToolResult result = run_tool(scratch.path(), {"*.CBL"}, options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(0, result.exit_status);
  const std::string output_name = today_yymmdd() + ".XRF";
  EXPECT_EQ(
      banner_text() + progress_lines(order) + final_line(output_name) + "\r\n",
      result.console);
  const XrfPrograms xrf = read_xrf_programs(scratch / output_name);
  EXPECT_EQ(summary_line(output_name, 2, 1), xrf.summary);
  EXPECT_EQ((std::vector<std::string>{"LLLLLLLL", "REAL"}), xrf.row_labels);
}

TEST(SearchRun, GroupWithoutFilesStopsWithTirgetMessage) {
  struct Case {
    std::string group;
    std::string why;
  };
  const Case cases[] = {
      {"ZZ*.CBL", "no name matches"},
      {"D*.CBL", "only a directory and a FIFO match"},
      {"nodir/AA*.CBL", "the directory does not exist"},
      {"s*/AA*.CBL", "a wildcard in the directory part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDirectory scratch;
    write_file(scratch / "AAONE.CBL", source_calling({"SUB1"}));
    make_directory(scratch / "DIR.CBL");
    ASSERT_EQ(0, ::mkfifo((scratch / "DPIPE.CBL").c_str(), 0644));
    make_directory(scratch / "src");
    write_file(scratch / "src/AAONE.CBL", source_calling({"SUB1"}));
    make_directory(scratch / "s*");
    write_file(scratch / "s*/AAONE.CBL", source_calling({"SUB1"}));
    const std::vector<std::string> before =
        testing::directory_entries(scratch.path());

    ProcessOptions options;
    options.timeout_seconds = 20;
    const ToolResult result = run_tool(scratch.path(), {c.group}, options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ(banner_text() + ">>>>> Tirget File not Found\r\n",
              result.console);
    const std::vector<std::string> after =
        testing::directory_entries(scratch.path());
    EXPECT_EQ(std::set<std::string>(before.begin(), before.end()),
              std::set<std::string>(after.begin(), after.end()))
        << "no XRF file is written";
    EXPECT_EQ(1u, testing::directory_entries(scratch / "src").size());
    EXPECT_EQ(1u, testing::directory_entries(scratch / "s*").size());
  }
}

}  // namespace
}  // namespace tabulon::testing
