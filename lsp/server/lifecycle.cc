// lsp/server/lifecycle.cc: initialize and initialized (see
// lsp/server/lifecycle.h).
#include "lsp/server/lifecycle.h"

#include <set>
#include <string>
#include <string_view>

#include "lsp/protocol/file_uri.h"
#include "lsp/server/index_upkeep.h"
#include "lsp/server/outgoing.h"
#include "lsp/server/scan_progress.h"
#include "lsp/server/workspace_folders.h"
#include "lsp/workspace/name_key.h"

namespace tabulon {
namespace {

// File extensions that name copybooks, for the watcher: a change of one
// can change what the sources that copy it read.
constexpr std::string_view COPYBOOK_GLOB{"cpy,CPY,copy,COPY,cbl,CBL,cob,COB"};

Json server_capabilities(const Server& server) {
  return Json{
      {"positionEncoding", server.encoding == PositionEncoding::utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"hoverProvider", true},
      {"documentLinkProvider", {{"resolveProvider", false}}},
      {"workspaceSymbolProvider", true},
      {"callHierarchyProvider", true},
      {"workspace",
       {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}}};
}

}  // namespace

void handle_initialize(Server& server, const Json& id, const Json& params) {
  if (server.phase != ServerPhase::uninitialized) {
    reply_error(server, id, INVALID_REQUEST, "initialize was already received");
    return;
  }
  if (const Json* folders = array_member(params, "workspaceFolders")) {
    for (const Json& folder : *folders) {
      if (const auto uri = string_member(folder, "uri")) add_root(server, *uri);
    }
  }
  if (server.roots.empty()) {
    if (const auto uri = string_member(params, "rootUri")) {
      add_root(server, *uri);
    } else if (const auto path = string_member(params, "rootPath")) {
      if (!path->empty() && (*path)[0] == '/') server.roots.push_back(normal_path(*path));
    }
  }
  if (const Json* encodings = member_at(params, "capabilities.general.positionEncodings")) {
    if (encodings->is_array()) {
      for (const Json& encoding : *encodings) {
        if (encoding.is_string() && encoding.get_ref<const std::string&>() == "utf-8") {
          server.encoding = PositionEncoding::utf8;
        }
      }
    }
  }
  if (const Json* progress = member_at(params, "capabilities.window.workDoneProgress")) {
    server.progress_supported = progress->is_boolean() && progress->get<bool>();
  }
  if (const Json* dynamic = member_at(
          params, "capabilities.workspace.didChangeWatchedFiles.dynamicRegistration")) {
    server.watch_registration_supported = dynamic->is_boolean() && dynamic->get<bool>();
  }
  if (const auto trace = string_member(params, "trace")) server.trace = *trace != "off";
  if (const Json* options = member(params, "initializationOptions")) {
    if (options->is_object()) server.client_settings = *options;
  }
  server.phase = ServerPhase::running;
  reply(server, id,
        Json{{"capabilities", server_capabilities(server)},
             {"serverInfo", {{"name", SERVER_NAME}, {"version", server.version}}}});
  make_folders(server);
  start_workspace_scan(server);
}

void handle_initialized(Server& server) {
  create_progress(server);
  if (!server.watch_registration_supported) return;
  Json watchers = Json::array();
  std::string extensions;
  std::set<std::string> seen;
  for (const WorkspaceFolder& folder : server.folders) {
    for (const std::string& extension : folder.settings.extensions) {
      for (const std::string& spelling : {extension, name_key(extension)}) {
        if (seen.insert(spelling).second) extensions += spelling + ",";
      }
    }
  }
  extensions += COPYBOOK_GLOB;
  watchers.push_back(Json{{"globPattern", "**/*.{" + extensions + "}"}});
  send_request(server, "client/registerCapability",
               Json{{"registrations",
                     Json::array({Json{{"id", "tabulon-watched-files"},
                                       {"method", "workspace/didChangeWatchedFiles"},
                                       {"registerOptions", {{"watchers", watchers}}}}})}});
}

}  // namespace tabulon
