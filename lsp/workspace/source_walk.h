// lsp/workspace/source_walk.h: the sources of one workspace folder.
//
// Lists the sources under a folder's root as tabulon-graph's walk finds
// them (filesystem/tree_walk.h: the extensions of its settings, hidden
// entries skipped, links to directories never followed), less those that
// an `exclude` pattern of its settings matches: a pattern (fnmatch, with
// `*` not crossing '/') matched against the path relative to the root, or
// against any directory above the file. Also says whether one path is a
// source of a folder, for files the client names.
#pragma once

#include <string>
#include <vector>

#include "copy/token_reader.h"
#include "settings/project_settings.h"

namespace tabulon {

// Absolute paths of the sources under `root` (absolute), sorted. Problems
// of the walk go to `messages`; when `tree` is given, the directories the
// walk listed and those that hold a copybook go there (absolute), for the
// copybook search (copy/token_reader.h, RunTree).
std::vector<std::string> walk_folder_sources(const std::string& root,
                                             const FolderSettings& settings,
                                             std::vector<std::string>& messages,
                                             RunTree* tree = nullptr);

// Whether `path` (absolute, normal) lies under `root` and would be one of
// its sources by name: its extension, no hidden component, no exclude.
[[nodiscard]] bool is_folder_source(const std::string& root,
                                    const FolderSettings& settings,
                                    const std::string& path);

// Whether `path` lies under `root` (or is it).
[[nodiscard]] bool is_under(const std::string& root, const std::string& path);

}  // namespace tabulon
