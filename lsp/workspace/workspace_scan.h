// lsp/workspace/workspace_scan.h: the scan of whole workspace folders.
//
// Owns a workspace folder's description (its root, its settings from
// defaults, `.tabulon.json` and the client, the reader options that
// follow) and the first scan of all of them: each folder walked
// (lsp/workspace/source_walk.h), every source scanned from the disk on a
// batch (lsp/workspace/scan_batch.h), all of it put into a new
// WorkspaceIndex. Runs on any thread: it touches nothing but its own
// arguments, and says how far it got through `progress`.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lsp/protocol/json_rpc.h"
#include "settings/project_settings.h"
#include "model/system_names.h"
#include "lsp/workspace/workspace_index.h"

namespace tabulon {

struct WorkspaceFolder {
  std::string root;  // absolute, normal
  FolderSettings settings;
  // The built-in system names and the settings' patterns; shared by every
  // copy of the folder, so that `options` may point at it.
  std::shared_ptr<const SystemNames> system_names;
  ReadOptions options;  // read_options_of(settings, root), with the names
  // What the copybook search knows of the folder's tree (its directories
  // that hold copybooks are searched after the copy directories), as the
  // last walk found it.
  RunTree tree;
};

// Makes a folder at `root`: defaults, then `root`/.tabulon.json, then
// `client` (the client's settings object, may be null JSON).
WorkspaceFolder make_folder(const std::string& root, const Json& client,
                            std::vector<std::string>& messages);

// The index of the folder that holds `path` (the innermost when folders
// nest), or SIZE_MAX when none does.
[[nodiscard]] std::size_t folder_of(const std::vector<WorkspaceFolder>& folders,
                                    const std::string& path);

struct WorkspaceScanPlan {
  std::uint64_t generation = 0;
  std::vector<WorkspaceFolder> folders;
  PositionEncoding encoding = PositionEncoding::utf16;
  std::string current_directory;
  unsigned jobs = 0;  // 0: batch_jobs of the source count
};

struct WorkspaceScanOutcome {
  std::uint64_t generation = 0;
  WorkspaceIndex index;
  std::vector<std::string> messages;  // for window/logMessage
  std::vector<RunTree> trees;  // one per folder of the plan
  std::size_t source_count = 0;
  bool stopped = false;  // ended early by `stop`: the index is partial
};

WorkspaceScanOutcome run_workspace_scan(
    const WorkspaceScanPlan& plan,
    const std::function<void(std::size_t done, std::size_t count)>& progress,
    const std::atomic<bool>* stop);

}  // namespace tabulon
