// lsp/server/requests.h: the requests answered from the workspace index.
//
// Each one is answered by its feature (lsp/features/), with the edits
// flushed first so that the answer is of the newest text; those that
// come before the first scan is done wait in Server::waiting and are
// answered in order once it is. Internal to lsp/server/.
#pragma once

#include <string_view>

#include "lsp/server/server.h"

namespace tabulon {

// Whether `method` is answered from the index (and so waits for the
// first scan).
bool needs_index(std::string_view method);

// Answers request `id` of `method` now, traced when trace is on.
void answer_query(Server& server, const Json& id, std::string_view method,
                  const Json& params);

// Answers every waiting request in order, or RequestCancelled for one
// the client cancelled meanwhile.
void answer_waiting(Server& server);

}  // namespace tabulon
