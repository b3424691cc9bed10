// lsp/server/outgoing.cc: encoding and sending each message (see
// lsp/server/outgoing.h).
#include "lsp/server/outgoing.h"

#include <chrono>
#include <string>
#include <utility>

namespace tabulon {

void send(Server& server, const Json& message) {
  const std::string body = encode_json(message);
  server.encoded = std::chrono::steady_clock::now();
  if (server.hooks.send) server.hooks.send(body);
}

void reply(Server& server, const Json& id, Json result) {
  send(server, make_response(id, std::move(result)));
}

void reply_error(Server& server, const Json& id, int code, std::string_view text) {
  send(server, make_error(id, code, text));
}

void notify(Server& server, std::string_view method, Json params) {
  send(server, make_notification(method, std::move(params)));
}

std::int64_t send_request(Server& server, std::string_view method, Json params) {
  const std::int64_t id = server.next_request_id++;
  send(server, make_request(Json("tabulon-" + std::to_string(id)), method, std::move(params)));
  return id;
}

void log_message(Server& server, int type, const std::string& text) {
  notify(server, "window/logMessage", Json{{"type", type}, {"message", text}});
}

}  // namespace tabulon
