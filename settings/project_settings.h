// settings/project_settings.h: how a folder of sources is read, from a
// file in it.
//
// Owns the settings of a folder and where they come from: the defaults,
// then a `.tabulon.json` file at the folder's root, then (for
// tabulon-lsp) what the client sends, each overriding the fields it
// names; tabulon-graph reads the same file at each PATH that is a
// directory (command/project_settings.h). The JSON object, also under a key
// "tabulon" (as an editor's settings nest it), has these fields:
//   copyDirectories  array of directories searched for copybooks, after
//                    the including file's own; relative ones are taken
//                    from the folder's root
//   extensions       array of source extensions, without the dot
//   exclude          array of shell patterns (fnmatch) matched against
//                    paths relative to the folder's root; a match leaves
//                    the file or directory out
//   systemNames      array of names, or name prefixes ending in `*`, of
//                    programs the runtime supplies
//   sourceFormat     "auto" (default), "fixed" or "free"
//   debugLines       boolean: D lines are code
// A field of the wrong type is ignored with a message; an unknown field
// is ignored. Reads no file itself except through read_settings_file, and
// that one through the file-system layer (filesystem/file_system.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "copy/token_reader.h"
#include "filesystem/file_system.h"

namespace tabulon {

inline constexpr std::string_view SETTINGS_FILE_NAME{".tabulon.json"};
// A settings file larger than this is not read.
inline constexpr std::size_t SETTINGS_FILE_LIMIT = 1024 * 1024;

struct FolderSettings {
  std::vector<std::string> copy_directories;  // as written
  std::vector<std::string> extensions{"cbl", "cob", "cobol", "pco", "cbx"};
  std::vector<std::string> exclude;
  std::vector<std::string> system_names;
  SourceFormat format = SourceFormat::automatic;
  bool debug_lines = false;
};

// Applies the fields that the JSON object `text` (or its "tabulon"
// member) names onto `settings`. Problems go to `messages`, one line
// each; text that is no JSON object is one of them. The JSON library
// stays inside this component, so that no caller depends on it.
void apply_settings(FolderSettings& settings, std::string_view text,
                    std::vector<std::string>& messages);

// Reads `path` (a .tabulon.json) from `files` and applies it. A missing
// file, or a directory or FIFO of that name, is no fault; one that cannot
// be read, is too large or is no JSON object adds a message naming it.
// Reads at most the size the file had when it was opened: one that grew
// meanwhile adds a message and is read that far.
void read_settings_file(FileSystem& files, FolderSettings& settings,
                        const std::string& path,
                        std::vector<std::string>& messages);

// The reader's options for a folder rooted at `root` (absolute): the copy
// directories made absolute.
ReadOptions read_options_of(const FolderSettings& settings,
                            const std::string& root);

}  // namespace tabulon
