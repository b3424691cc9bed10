// lsp/server/index_upkeep.cc: scans, rescans and published diagnostics
// (see lsp/server/index_upkeep.h).
#include "lsp/server/index_upkeep.h"

#include <malloc.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "lsp/features/diagnostics.h"
#include "lsp/protocol/file_uri.h"
#include "lsp/server/outgoing.h"
#include "lsp/server/requests.h"
#include "lsp/server/scan_progress.h"
#include "lsp/server/workspace_folders.h"
#include "lsp/workspace/job_scan.h"
#include "lsp/workspace/name_key.h"
#include "lsp/workspace/overlay_file_system.h"
#include "lsp/workspace/scan_batch.h"

namespace tabulon {
namespace {

bool exists_on_disk(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void publish(Server& server, const std::string& path, Json diagnostics) {
  const auto document = server.documents.find(path);
  const std::string uri =
      document != server.documents.end() ? document->second.uri : file_uri_of_path(path);
  std::string text = encode_json(diagnostics);
  auto& last = server.published[path];
  if (last == text) return;
  last = std::move(text);
  Json params{{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
  if (document != server.documents.end()) params["version"] = document->second.version;
  notify(server, "textDocument/publishDiagnostics", std::move(params));
}

// The sources that read copybook `path`, or that copy a name it could
// satisfy and found none.
void add_dependents(const Server& server, const std::string& path,
                    std::set<std::string>& scan) {
  for (const std::uint32_t user : users_of_copybook(server.index, path)) {
    scan.insert(server.index.files[user]->path);
  }
  // A source that was indexed before existed before: no COPY that found
  // nothing can find it now, and the look at every COPY is saved.
  if (find_file(server.index, path) != nullptr) return;
  const std::string name = name_key(file_base_name_of(path));
  for (const auto& file : server.index.files) {
    if (!file) continue;
    for (const IndexedCopy& copy : file->copies) {
      if (copy.copybook == NO_COPYBOOK_READ && name_key(copy.name) == name) {
        scan.insert(file->path);
        break;
      }
    }
  }
}

}  // namespace

void start_workspace_scan(Server& server) {
  ++server.generation;
  server.scanned = false;
  WorkspaceScanPlan plan;
  plan.generation = server.generation;
  plan.folders = server.folders;
  plan.encoding = server.encoding;
  plan.current_directory = server.current_directory;
  if (server.hooks.start_scan) {
    server.hooks.start_scan(std::move(plan));
    return;
  }
  deliver_scan(server, run_workspace_scan(plan, {}, nullptr));
}

void publish_open_documents(Server& server) {
  const SystemNames system_names = system_names_of(server);
  QueryContext context;
  context.workspace = &server.index;
  context.encoding = server.encoding;
  context.system_names = &system_names;
  for (const auto& [path, document] : server.documents) {
    if (find_file(server.index, path) == nullptr) continue;
    publish(server, path, file_diagnostics(context, path));
  }
}

void deliver_scan(Server& server, WorkspaceScanOutcome outcome) {
  if (outcome.generation != server.generation) return;
  server.index = std::move(outcome.index);
  for (std::size_t i = 0; i < outcome.trees.size() && i < server.folders.size(); ++i) {
    server.folders[i].tree = std::move(outcome.trees[i]);
  }
  server.source_count = outcome.source_count;
  server.scanned = true;
  for (const std::string& message : outcome.messages) log_message(server, 2, message);
  end_progress(server, std::to_string(outcome.source_count) + " sources read");
  // The editor's texts win over what the scan read from the disk.
  for (const auto& [path, document] : server.documents) server.dirty.insert(path);
  server.published.clear();
  flush_edits(server);
  publish_open_documents(server);
  // The scan's threads freed their readers' buffers and the copybook
  // caches into arenas of their own, which the C library keeps; what the
  // session keeps from here on is the index alone.
  ::malloc_trim(0);
  answer_waiting(server);
}

void flush_edits(Server& server) {
  if (!server.scanned || server.dirty.empty()) return;
  std::set<std::string> scan;
  std::vector<std::string> gone;
  std::set<std::size_t> job_folders;
  for (const std::string& path : server.dirty) {
    if (is_job_file(path)) {
      const std::size_t folder = folder_of(server.folders, path);
      if (folder != SIZE_MAX) job_folders.insert(folder);
      continue;
    }
    const bool open = server.documents.count(path) != 0;
    if (is_source(server, path)) {
      if (open || exists_on_disk(path)) {
        scan.insert(path);
      } else {
        gone.push_back(path);
      }
    }
    add_dependents(server, path, scan);
  }
  server.dirty.clear();
  for (const std::string& path : gone) {
    remove_file(server.index, path);
    scan.erase(path);
  }
  ScanBatch batch;
  for (const WorkspaceFolder& folder : server.folders) {
    batch.folder_options.push_back(folder.options);
    batch.folder_trees.push_back(folder.tree);
  }
  for (const std::string& path : scan) {
    const std::size_t folder = folder_of(server.folders, path);
    if (folder == SIZE_MAX) continue;
    batch.sources.push_back(BatchSource{path, folder});
  }
  for (const auto& [path, document] : server.documents) {
    batch.overlays.emplace(path, &document.text);
  }
  batch.encoding = server.encoding;
  batch.current_directory = server.current_directory;
  batch.jobs = batch_jobs(batch.sources.size());
  if (!batch.sources.empty()) {
    for (FileIndex& result : run_scan_batch(batch)) put_file(server.index, std::move(result));
  }
  // A changed JCL file can change every job that calls it: the folder's
  // jobs are read again, and those no longer there forgotten.
  for (const std::size_t folder : job_folders) {
    OverlayFileSystem files(real_file_system(), batch.overlays);
    std::vector<std::string> messages;
    std::vector<FileIndex> jobs =
        scan_folder_jobs(files, server.folders[folder].root, server.folders[folder].settings,
                         server.encoding, messages);
    std::set<std::string> present;
    for (const FileIndex& job : jobs) present.insert(job.path);
    std::vector<std::string> stale;
    for (const auto& [path, id] : server.index.file_ids) {
      if (is_job_file(path) && folder_of(server.folders, path) == folder &&
          present.count(path) == 0) {
        stale.push_back(path);
      }
    }
    for (const std::string& path : stale) remove_file(server.index, path);
    for (FileIndex& job : jobs) put_file(server.index, std::move(job));
  }
  // A batch on many threads leaves their arenas full of freed readers
  // (see deliver_scan); a small one is not worth the walk of the heap.
  if (batch.jobs > 1) ::malloc_trim(0);
  publish_open_documents(server);
}

}  // namespace tabulon
