// lsp/server/lifecycle.h: the start of a session.
//
// `initialize` takes the client's folders, position encodings,
// capabilities, trace and settings, answers with the server's
// capabilities and starts the first scan; `initialized` asks for the
// scan's progress token and registers the file watchers. Shutdown and
// exit are the dispatch's (lsp/server/server.cc). Internal to
// lsp/server/.
#pragma once

#include "lsp/server/server.h"

namespace tabulon {

// A second initialize is an InvalidRequest; the session is otherwise
// running from here.
void handle_initialize(Server& server, const Json& id, const Json& params);

void handle_initialized(Server& server);

}  // namespace tabulon
