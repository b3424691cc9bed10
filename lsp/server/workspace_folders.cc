// lsp/server/workspace_folders.cc: the roots, folders and settings of a
// session (see lsp/server/workspace_folders.h).
#include "lsp/server/workspace_folders.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "lsp/protocol/file_uri.h"
#include "lsp/server/index_upkeep.h"
#include "lsp/workspace/source_walk.h"

namespace tabulon {

bool in_workspace(const Server& server, const std::string& path) {
  // folder_of answers SIZE_MAX for a path outside the folders; an empty path is turned away before
  // it is asked.
  return !path.empty() && folder_of(server.folders, path) != SIZE_MAX;
}

bool is_source(const Server& server, const std::string& path) {
  const std::size_t folder = folder_of(server.folders, path);
  return folder != SIZE_MAX &&
         is_folder_source(server.folders[folder].root, server.folders[folder].settings,
                          path);
}

// The system names of every folder, for answers that span folders.
SystemNames system_names_of(const Server& server) {
  // Starts from the built-in names and adds the patterns of each folder, so a name set in one
  // folder counts for all of them here. The results are ignored: a pattern that fails does not
  // stop the rest.
  SystemNames names = builtin_system_names();
  std::string error;
  for (const WorkspaceFolder& folder : server.folders) {
    for (const std::string& pattern : folder.settings.system_names) {
      (void)add_system_pattern(names, pattern, error);
    }
  }
  return names;
}

void make_folders(Server& server) {
  std::vector<std::string> messages;
  server.folders.clear();
  for (const std::string& root : server.roots) {
    server.folders.push_back(make_folder(root, server.client_settings, messages));
  }
  // Logged only when the list of folders is complete, in the order the roots were read.
  for (const std::string& message : messages) log_message(server, 2, message);
}

void add_root(Server& server, std::string_view uri) {
  std::optional<std::string> path = path_of_file_uri(uri);
  if (!path) {
    log_message(server, 2, "workspace folder " + std::string(uri) +
                               " is not a file: URI; not read");
    return;
  }
  // Compares the decoded paths, not the URIs, so two spellings of a URI that give one path add one
  // root.
  if (std::find(server.roots.begin(), server.roots.end(), *path) == server.roots.end()) {
    server.roots.push_back(std::move(*path));
  }
}

void restart_for_settings(Server& server) {
  // The folders come first, so that the scan started below finds the new ones in the server.
  make_folders(server);
  server.dirty.clear();
  start_workspace_scan(server);
}

void handle_configuration_change(Server& server, const Json& params) {
  const Json* settings = member(params, "settings");
  if (settings != nullptr && settings->is_object()) {
    // Replaces the old settings whole: a key absent from the new object is gone, not kept from
    // before.
    server.client_settings = *settings;
    restart_for_settings(server);
  }
}

void handle_folders_change(Server& server, const Json& params) {
  const Json* event = object_member(params, "event");
  if (event == nullptr) return;
  // Removals go before additions: roots /a and /b with /a removed and /c added become /b, /c, and
  // a folder in both lists ends up present, at the end. A removed URI that gives no path is passed
  // over without a log line.
  if (const Json* removed = array_member(*event, "removed")) {
    for (const Json& folder : *removed) {
      const auto uri = string_member(folder, "uri");
      std::optional<std::string> path = uri ? path_of_file_uri(*uri) : std::nullopt;
      if (path) server.roots.erase(std::remove(server.roots.begin(), server.roots.end(), *path),
                                   server.roots.end());
    }
  }
  if (const Json* added = array_member(*event, "added")) {
    for (const Json& folder : *added) {
      if (const auto uri = string_member(folder, "uri")) add_root(server, *uri);
    }
  }
  // Runs even when both lists are absent or change nothing.
  restart_for_settings(server);
}

}  // namespace tabulon
