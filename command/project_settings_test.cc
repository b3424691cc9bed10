/*
 * Runs apply_path_settings on real settings files in temporary folders, checking how they join
 * options already set and what is reported for a file that cannot be parsed.
 */
#include "command/project_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tabulon {
namespace {

struct Folder {
  explicit Folder(const std::string& settings) {
    // A directory of its own: ctest runs the cases as processes at once.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "project-settings-test.XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs the string's own writable buffer.
    root = ::mkdtemp(pattern.data());
    // The unnamed stream is closed at the end of this statement, so the file is complete before a
    // test reads it.
    std::ofstream(root / ".tabulon.json") << settings;
  }
  ~Folder() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

TEST(ApplyPathSettings, JoinsTheListsAndLeavesTheCommandLineFirst) {
  // "RT*" is an accepted pattern and "*bad" a refused one, which accounts for the single message
  // expected below.
  Folder folder(R"({"copyDirectories": ["books"], "exclude": ["old"],
                    "systemNames": ["RT*", "*bad"], "extensions": ["cbl"],
                    "sourceFormat": "free"})");
  GraphOptions options;
  // The second path is no directory and is passed over without a message.
  options.paths = {folder.root.string(), "no/such/dir"};
  options.read.copy_directories = {"given"};
  options.read.format = SourceFormat::fixed;  // given on the command line
  std::vector<std::string> messages;
  apply_path_settings(options, messages);
  // "books" comes out below the folder, not the working directory, and after the entry already
  // given.
  EXPECT_EQ((std::vector<std::string>{"given", (folder.root / "books").string()}),
            options.read.copy_directories);
  EXPECT_EQ((std::vector<std::string>{"old"}), options.excludes);
  EXPECT_EQ((std::vector<std::string>{"RT*"}), options.system_patterns);
  EXPECT_EQ((std::vector<std::string>{"cbl"}), options.extensions);
  EXPECT_EQ(SourceFormat::fixed, options.read.format);
  ASSERT_EQ(1u, messages.size());
  EXPECT_NE(std::string::npos, messages[0].find("systemNames"));
}

TEST(ApplyPathSettings, SaysWhatItCannotRead) {
  Folder folder("{ not json");
  GraphOptions options;
  options.paths = {folder.root.string()};
  std::vector<std::string> messages;
  apply_path_settings(options, messages);
  // One message for the whole file, and no setting taken from it.
  ASSERT_EQ(1u, messages.size());
  EXPECT_NE(std::string::npos, messages[0].find(".tabulon.json: not a JSON object"));
  EXPECT_TRUE(options.read.copy_directories.empty());
}

}  // namespace
}  // namespace tabulon
