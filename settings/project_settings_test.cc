#include "settings/project_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tabulon {
namespace {

TEST(ApplySettings, TakesTheFieldsItNamesAndReportsTheWrongOnes) {
  FolderSettings settings;
  std::vector<std::string> messages;
  apply_settings(settings,
                 R"({"copyDirectories": ["copy", "/abs/books"], "extensions": [".CBL", "cob"],
                     "exclude": ["old/*"], "systemNames": ["MYRT*"],
                     "sourceFormat": "free", "debugLines": true, "unknown": 1})",
                 messages);
  EXPECT_EQ((std::vector<std::string>{"copy", "/abs/books"}), settings.copy_directories);
  EXPECT_EQ((std::vector<std::string>{"cbl", "cob"}), settings.extensions);
  EXPECT_EQ((std::vector<std::string>{"old/*"}), settings.exclude);
  EXPECT_EQ((std::vector<std::string>{"MYRT*"}), settings.system_names);
  EXPECT_EQ(SourceFormat::free, settings.format);
  EXPECT_TRUE(settings.debug_lines);
  EXPECT_TRUE(messages.empty());
  // Nested under "tabulon", as an editor's settings are; wrong types kept
  // out, each with a message, the rest taken.
  apply_settings(settings,
                 R"({"tabulon": {"copyDirectories": "copy", "exclude": [1],
                                 "sourceFormat": "tabs", "debugLines": "yes",
                                 "systemNames": []}})",
                 messages);
  EXPECT_EQ(4u, messages.size());
  EXPECT_EQ((std::vector<std::string>{"copy", "/abs/books"}), settings.copy_directories);
  EXPECT_TRUE(settings.system_names.empty());
  apply_settings(settings, "[1, 2", messages);
  EXPECT_EQ(5u, messages.size());
}

TEST(ReadSettingsFile, MissingIsNoFaultBadIsSaid) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "settings-test.XXXXXX").string();
  const std::filesystem::path directory = ::mkdtemp(pattern.data());
  FolderSettings settings;
  std::vector<std::string> messages;
  read_settings_file(settings, (directory / "none.json").string(), messages);
  EXPECT_TRUE(messages.empty());
  std::ofstream(directory / "bad.json") << "{\"copyDirectories\": [";
  read_settings_file(settings, (directory / "bad.json").string(), messages);
  ASSERT_EQ(1u, messages.size());
  EXPECT_NE(std::string::npos, messages[0].find("bad.json: not a JSON object"));
  std::filesystem::remove_all(directory);
}

TEST(ReadOptionsOf, MakesCopyDirectoriesAbsoluteFromTheRoot) {
  FolderSettings settings;
  settings.copy_directories = {"copy", "../shared/./books", "/abs"};
  const ReadOptions options = read_options_of(settings, "/work/app");
  EXPECT_EQ((std::vector<std::string>{"/work/app/copy", "/work/shared/books", "/abs"}),
            options.copy_directories);
}

}  // namespace
}  // namespace tabulon
