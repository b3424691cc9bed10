// lsp/server/document_sync.h: the documents the editor has open, and the
// files it says changed.
//
// didOpen, didChange (whole or by ranges, in the session's position
// encoding), didSave and didClose keep Server::documents; they and
// didChangeWatchedFiles only mark paths in Server::dirty, which
// flush_edits scans again. A closed document's diagnostics are cleared.
// Internal to lsp/server/.
#pragma once

#include <string>

#include "lsp/server/server.h"

namespace tabulon {

// The absolute path a TextDocumentIdentifier names, or "".
std::string document_path(const Json& params);

// Marks `path` for flush_edits; nothing for "".
void mark(Server& server, const std::string& path);

void handle_did_open(Server& server, const Json& params);
void handle_did_change(Server& server, const Json& params);
void handle_did_close(Server& server, const Json& params);
void handle_did_save(Server& server, const Json& params);
void handle_watched_files(Server& server, const Json& params);

}  // namespace tabulon
