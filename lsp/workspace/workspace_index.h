// lsp/workspace/workspace_index.h: every scanned source of a workspace
// and the name tables that answer across files.
//
// Owns the FileIndex of each source (by absolute path) and three tables
// kept in step with them: program key -> where it is defined (units and
// ENTRY names), program key -> the sites that call it, and copybook
// path -> the sources that read it. Replacing one file's index updates
// the tables in time proportional to that file's records and the lists
// they touch, never to the workspace. Not safe for concurrent use: the
// server's one thread owns it. Reads no file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lsp/workspace/file_index.h"

namespace tabulon {

struct UnitRef {
  std::uint32_t file = 0;
  std::uint32_t unit = 0;
  std::uint32_t entry = UINT32_MAX;  // an ENTRY name of the unit, or none
  auto operator<=>(const UnitRef&) const = default;
};

struct SiteRef {
  std::uint32_t file = 0;
  std::uint32_t site = 0;
  auto operator<=>(const SiteRef&) const = default;
};

struct WorkspaceIndex {
  // Slot per file ever indexed; a removed file leaves nullptr, its slot
  // taken again by the next new file.
  std::vector<std::unique_ptr<FileIndex>> files;
  std::unordered_map<std::string, std::uint32_t> file_ids;
  std::vector<std::uint32_t> free_ids;
  std::unordered_map<std::string, std::vector<UnitRef>> definitions;
  std::unordered_map<std::string, std::vector<SiteRef>> callers;
  std::unordered_map<std::string, std::vector<std::uint32_t>> copy_users;
  // One string per copybook path, which every file that read it shares.
  std::unordered_map<std::string, std::shared_ptr<const std::string>> paths;
};

// Puts `index` in place of what the workspace held for its path (or adds
// it). Returns its file id.
std::uint32_t put_file(WorkspaceIndex& workspace, FileIndex index);

// Forgets the file at `path`; false when it was not indexed.
bool remove_file(WorkspaceIndex& workspace, const std::string& path);

// The file indexed at `path`, or nullptr.
[[nodiscard]] const FileIndex* find_file(const WorkspaceIndex& workspace,
                                         const std::string& path);
[[nodiscard]] std::uint32_t file_id(const WorkspaceIndex& workspace,
                                    const std::string& path);  // or UINT32_MAX

// Lists, sorted by path and position, empty when none.
[[nodiscard]] const std::vector<UnitRef>& definitions_of(
    const WorkspaceIndex& workspace, const std::string& key);
[[nodiscard]] const std::vector<SiteRef>& callers_of(
    const WorkspaceIndex& workspace, const std::string& key);
[[nodiscard]] const std::vector<std::uint32_t>& users_of_copybook(
    const WorkspaceIndex& workspace, const std::string& path);

}  // namespace tabulon
