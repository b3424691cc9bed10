/*
 * Builds folder descriptions from layered settings and runs the first full scan over them. Each
 * folder is walked for its sources, the combined list goes through one batch, job files are
 * scanned after it on the calling thread, and the results end in a fresh index. Folder positions
 * tie the plan, the reader options and the trees together, so those lists must keep the same order
 * and length.
 */
#include "lsp/workspace/workspace_scan.h"

#include "lsp/workspace/job_scan.h"
#include "lsp/workspace/scan_batch.h"
#include "lsp/workspace/source_walk.h"

namespace tabulon {

WorkspaceFolder make_folder(const std::string& root, const Json& client,
                            std::vector<std::string>& messages) {
  WorkspaceFolder folder;
  folder.root = root;
  read_settings_file(real_file_system(), folder.settings,
                     root + (root == "/" ? "" : "/") + std::string(SETTINGS_FILE_NAME),
                     messages);
  if (client.is_object()) apply_settings(folder.settings, encode_json(client), messages);
  auto names = std::make_shared<SystemNames>(builtin_system_names());
  for (const std::string& pattern : folder.settings.system_names) {
    std::string error;
    // A pattern that is refused costs only itself: the message is recorded and the remaining
    // patterns still apply.
    if (!add_system_pattern(*names, pattern, error)) {
      messages.push_back("setting systemNames: " + error + "; ignored");
    }
  }
  folder.system_names = std::move(names);
  folder.options = read_options_of(folder.settings, root);
  // A raw pointer, kept alive by the shared_ptr beside it. It is set after `options` is assigned,
  // since that assignment replaces the whole structure.
  folder.options.system_names = folder.system_names.get();
  return folder;
}

std::size_t folder_of(const std::vector<WorkspaceFolder>& folders,
                      const std::string& path) {
  std::size_t best = SIZE_MAX;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!is_under(folders[i].root, path)) continue;
    // Roots that hold the same path are prefixes of one another, so the longest is the innermost:
    // for "/w/sub/a.cbl", "/w/sub" wins over "/w".
    if (best == SIZE_MAX || folders[i].root.size() > folders[best].root.size()) best = i;
  }
  return best;
}

WorkspaceScanOutcome run_workspace_scan(
    const WorkspaceScanPlan& plan,
    const std::function<void(std::size_t done, std::size_t count)>& progress,
    const std::atomic<bool>* stop) {
  WorkspaceScanOutcome outcome;
  outcome.generation = plan.generation;
  ScanBatch batch;
  std::vector<std::string> seen;
  // Sized before the loop because each walk writes into its own element by address.
  outcome.trees.resize(plan.folders.size());
  for (std::size_t f = 0; f < plan.folders.size(); ++f) {
    // Added even for a folder without sources, so that `f` stays a valid index into the options.
    batch.folder_options.push_back(plan.folders[f].options);
    for (std::string& path :
         walk_folder_sources(plan.folders[f].root, plan.folders[f].settings,
                             outcome.messages, &outcome.trees[f])) {
      // A source under nested folders belongs to the innermost.
      if (folder_of(plan.folders, path) != f) continue;
      batch.sources.push_back(BatchSource{std::move(path), f});
    }
  }
  // Counts what was queued, including sources a stop may leave unscanned; job files are not part
  // of it.
  outcome.source_count = batch.sources.size();
  batch.folder_trees = outcome.trees;
  batch.encoding = plan.encoding;
  batch.current_directory = plan.current_directory;
  batch.jobs = plan.jobs != 0 ? plan.jobs : batch_jobs(batch.sources.size());
  batch.progress = progress;
  batch.stop = stop;
  std::vector<FileIndex> results = run_scan_batch(batch);
  for (const WorkspaceFolder& folder : plan.folders) {
    if (stop != nullptr && stop->load()) break;
    for (FileIndex& jobs : scan_folder_jobs(real_file_system(), folder.root,
                                            folder.settings, plan.encoding,
                                            outcome.messages)) {
      results.push_back(std::move(jobs));
    }
  }
  for (FileIndex& result : results) {
    // A failed read that still brought units, sites or warnings is kept; only an empty one is
    // dropped.
    if (result.read_failed && result.units.empty() && result.sites.empty() &&
        result.warnings.empty()) {
      continue;  // stopped before it, or gone since the walk
    }
    put_file(outcome.index, std::move(result));
  }
  outcome.stopped = stop != nullptr && stop->load();
  return outcome;
}

}  // namespace tabulon
