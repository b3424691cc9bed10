/*
 * Checks how settings objects are laid over FolderSettings, how a settings file is read, and how
 * copy directories become absolute. The apply_settings test reuses one settings object and one
 * message list, so each step builds on the one before. The file tests go once through the real
 * file system in a temporary directory and otherwise through MemoryFileSystem, which can also
 * stage a directory of that name or a file that grew after it was opened.
 */
#include "settings/project_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "filesystem/memory_file_system.h"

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
  // The array replaces the default list instead of adding to it, and each entry loses its leading
  // dot and is lower-cased: ".CBL" becomes "cbl".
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
  // One message each for copyDirectories (a string), exclude (a number inside), sourceFormat (an
  // unknown word) and debugLines (a string). The empty systemNames is valid and clears the earlier
  // MYRT*.
  EXPECT_EQ(4u, messages.size());
  EXPECT_EQ((std::vector<std::string>{"copy", "/abs/books"}), settings.copy_directories);
  EXPECT_TRUE(settings.system_names.empty());
  apply_settings(settings, "[1, 2", messages);
  // The list is not cleared between calls: the four messages from before plus one for the broken
  // text.
  EXPECT_EQ(5u, messages.size());
}

TEST(ReadSettingsFile, MissingIsNoFaultBadIsSaid) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "settings-test.XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string that ends in
  // them.
  const std::filesystem::path directory = ::mkdtemp(pattern.data());
  FolderSettings settings;
  std::vector<std::string> messages;
  read_settings_file(real_file_system(), settings, (directory / "none.json").string(), messages);
  EXPECT_TRUE(messages.empty());
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(directory / "bad.json") << "{\"copyDirectories\": [";
  read_settings_file(real_file_system(), settings, (directory / "bad.json").string(), messages);
  ASSERT_EQ(1u, messages.size());
  EXPECT_NE(std::string::npos, messages[0].find("bad.json: not a JSON object"));
  std::filesystem::remove_all(directory);
}

TEST(ReadSettingsFile, ReadsThroughTheFileSystemLayer) {
  const std::string object = R"({"extensions": ["cob"]})";
  struct Case {
    const char* what;
    std::string text;  // "" with `directory`: a directory of that name
    bool directory;
    // A size smaller than the text stages a file that grew. In that case the object is 23 bytes
    // long and the tail after it would spoil the JSON, so getting "cob" shows that reading stopped
    // at byte 23.
    std::uint64_t size_when_opened;
    std::vector<std::string> extensions;
    std::vector<std::string> messages;
  };
  const std::vector<std::string> defaults = FolderSettings{}.extensions;
  // With the limit itself the spaces are read and fail as JSON; one byte more gives the size
  // message instead. The two cases together pin the limit as inclusive.
  const std::string too_large(SETTINGS_FILE_LIMIT + 1, ' ');
  const Case cases[] = {
      {"read", object, false, UINT64_MAX, {"cob"}, {}},
      {"a directory", "", true, UINT64_MAX, defaults, {}},
      {"no JSON object", "[1]", false, UINT64_MAX, defaults,
       {"/w/.tabulon.json: not a JSON object, not read"}},
      {"a field of the wrong type", R"({"debugLines": 1})", false, UINT64_MAX,
       defaults,
       {"/w/.tabulon.json: setting debugLines is not a boolean; ignored"}},
      {"as large as may be", std::string(SETTINGS_FILE_LIMIT, ' '), false,
       UINT64_MAX, defaults, {"/w/.tabulon.json: not a JSON object, not read"}},
      {"one byte too large", too_large, false, UINT64_MAX, defaults,
       {"/w/.tabulon.json: larger than 1 MiB, not read"}},
      // What came after the open is not read, and the message says so.
      {"grew", object + "  , more", false, object.size(), {"cob"},
       {"/w/.tabulon.json: grew while it was read; only its first 23 bytes "
        "read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    if (c.directory) {
      files.add_directory("/w/.tabulon.json");
    } else {
      files.add_file("/w/.tabulon.json", c.text, c.size_when_opened);
    }
    FolderSettings settings;
    std::vector<std::string> messages;
    read_settings_file(files, settings, "/w/.tabulon.json", messages);
    EXPECT_EQ(c.extensions, settings.extensions);
    EXPECT_EQ(c.messages, messages);
  }
  // A missing file says nothing: most folders have none.
  MemoryFileSystem empty;
  FolderSettings settings;
  std::vector<std::string> messages;
  read_settings_file(empty, settings, "/w/.tabulon.json", messages);
  EXPECT_TRUE(messages.empty());
}

TEST(ReadOptionsOf, MakesCopyDirectoriesAbsoluteFromTheRoot) {
  FolderSettings settings;
  // From /work/app, "../shared/./books" climbs to /work and drops the dot, giving
  // /work/shared/books; "/abs" is already absolute and stays.
  settings.copy_directories = {"copy", "../shared/./books", "/abs"};
  const ReadOptions options = read_options_of(settings, "/work/app");
  EXPECT_EQ((std::vector<std::string>{"/work/app/copy", "/work/shared/books", "/abs"}),
            options.copy_directories);
}

}  // namespace
}  // namespace tabulon
