// lsp/server/scan_progress.h: the work-done progress of the first scan.
//
// When the client supports it, the server asks for a progress token
// after `initialized`, begins the progress once the client has answered
// (and the scan is not done yet), reports each batch of sources read and
// ends it when the scan is delivered. A client that refuses the token
// sees no progress; nothing else depends on it. Internal to lsp/server/;
// deliver_progress is server.h's.
#pragma once

#include <string>

#include "lsp/server/server.h"

namespace tabulon {

// Asks for a token, unless progress is not supported, the scan is done
// or a token is already asked for.
void create_progress(Server& server);

// Sends the begin, once the token is ready and while the scan runs.
void begin_progress(Server& server);

// Sends the end with `message`, if the progress had begun, and forgets
// the token.
void end_progress(Server& server, const std::string& message);

// A response from the client: the answer to the token's creation, which
// begins the progress (or, an error, drops it). Others are ignored.
void handle_response(Server& server, const Json& message);

}  // namespace tabulon
