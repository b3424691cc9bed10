// lsp/server/outgoing.h: what the server sends to the client.
//
// Every message goes out through ServerHooks::send, encoded here, and
// stamps Server::encoded, the end of the time a trace reports. The
// server's own requests are numbered "tabulon-N". Internal to
// lsp/server/; log_message is server.h's.
#pragma once

#include <cstdint>
#include <string_view>

#include "lsp/server/server.h"

namespace tabulon {

void send(Server& server, const Json& message);

// The response to request `id`: its result, or an error.
void reply(Server& server, const Json& id, Json result);
void reply_error(Server& server, const Json& id, int code,
                 std::string_view text);

void notify(Server& server, std::string_view method, Json params);

// Sends a request of the server's own and returns its number N (its id
// is "tabulon-N"); the answer comes back through handle_message.
std::int64_t send_request(Server& server, std::string_view method,
                          Json params);

}  // namespace tabulon
