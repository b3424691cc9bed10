// lsp/server/index_upkeep.h: keeping the workspace index current and the
// open documents' diagnostics published.
//
// Owns the first scan's start, the edits scanned again (with the sources
// that depend on what changed) and the diagnostics of open documents,
// sent only when they change. Internal to lsp/server/; deliver_scan and
// flush_edits are server.h's.
#pragma once

#include <set>
#include <string>

#include "lsp/server/server.h"

namespace tabulon {

// Starts a scan of every folder, a new generation: an older scan's
// outcome is then ignored.
void start_workspace_scan(Server& server);

// Publishes the diagnostics of every open document that the index holds.
void publish_open_documents(Server& server);

}  // namespace tabulon
