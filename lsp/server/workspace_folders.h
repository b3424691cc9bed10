// lsp/server/workspace_folders.h: the session's workspace folders and
// their settings.
//
// Owns the roots the client names (initialize, didChangeWorkspaceFolders),
// the folders made of them with the client's settings and each
// .tabulon.json (lsp/workspace/workspace_index.h's make_folder), which
// folder a path belongs to, and the new scan that any change of these
// starts. Internal to lsp/server/.
#pragma once

#include <string>
#include <string_view>

#include "lsp/server/server.h"
#include "model/system_names.h"

namespace tabulon {

// Whether `path` lies in a workspace folder.
bool in_workspace(const Server& server, const std::string& path);

// Whether `path` is a source of its folder (by its settings' extensions
// and excludes); false outside every folder.
bool is_source(const Server& server, const std::string& path);

// The system names of every folder, for answers that span folders.
SystemNames system_names_of(const Server& server);

// Makes server.folders anew from server.roots and the client's settings,
// logging what the settings files say is wrong.
void make_folders(Server& server);

// Adds the folder of file: URI `uri` to server.roots, once; logs and
// leaves out a URI that is not file:.
void add_root(Server& server, std::string_view uri);

// Remakes the folders and scans the whole workspace again; edits marked
// before are covered by the new scan.
void restart_for_settings(Server& server);

// workspace/didChangeConfiguration: the client's new settings, then a
// restart; nothing for params without a settings object.
void handle_configuration_change(Server& server, const Json& params);

// workspace/didChangeWorkspaceFolders: the roots removed and added, then
// a restart; nothing for params without an event.
void handle_folders_change(Server& server, const Json& params);

}  // namespace tabulon
