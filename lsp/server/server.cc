// lsp/server/server.cc: the dispatch of every message (see
// lsp/server/server.h).
//
// What each message does lives in a file of its own: lifecycle.h
// (initialize, initialized), requests.h (the answers from the index),
// document_sync.h (open documents and changed files),
// workspace_folders.h (folders and settings), index_upkeep.h (scans and
// diagnostics), scan_progress.h (the first scan's progress) and
// outgoing.h (what goes to the client).
#include "lsp/server/server.h"

#include <string>

#include "lsp/server/document_sync.h"
#include "lsp/server/lifecycle.h"
#include "lsp/server/outgoing.h"
#include "lsp/server/requests.h"
#include "lsp/server/scan_progress.h"
#include "lsp/server/workspace_folders.h"

namespace tabulon {
namespace {

// Makes its checks in a fixed order: `initialize` first, as it must pass in the uninitialized
// phase and a second one must still reach handle_initialize, then the phase, then cancellation,
// then the method. A new branch must reply or park the message in `waiting`, and return, or the
// METHOD_NOT_FOUND reply at the end would follow as well.
void handle_request(Server& server, const Json& message) {
  const Json& id = *member(message, "id");
  const std::string method = message["method"].get<std::string>();
  const Json* params_member = member(message, "params");
  // Absent params become an empty object, so the handlers get a JSON value to look members up in.
  const Json params = params_member != nullptr ? *params_member : Json::object();
  if (method == "initialize") {
    handle_initialize(server, id, params);
    return;
  }
  if (server.phase == ServerPhase::uninitialized) {
    reply_error(server, id, SERVER_NOT_INITIALIZED, "the server is not initialized yet");
    return;
  }
  if (server.phase == ServerPhase::shut_down) {
    reply_error(server, id, INVALID_REQUEST, "the server is shut down");
    return;
  }
  // The hook may be empty, so it is tested before it is called. It is asked after the phase
  // checks: a cancelled request that comes before `initialize` still gets SERVER_NOT_INITIALIZED.
  if (server.hooks.cancelled && server.hooks.cancelled(id)) {
    reply_error(server, id, REQUEST_CANCELLED, "request cancelled");
    return;
  }
  if (method == "shutdown") {
    // These responses go out before the reply to `shutdown`. The list is cleared after them, so
    // that a request already answered cannot be answered again.
    for (const Json& waiting : server.waiting) {
      reply_error(server, waiting["id"], SERVER_CANCELLED, "the server is shutting down");
    }
    server.waiting.clear();
    server.phase = ServerPhase::shut_down;
    reply(server, id, nullptr);
    return;
  }
  if (needs_index(method)) {
    if (!server.scanned) {
      // The whole message is kept, not just its id: `$/cancelRequest` and `shutdown` find the id
      // in it, and its method and params are still needed to answer it after the scan.
      server.waiting.push_back(message);
      return;
    }
    answer_query(server, id, method, params);
    return;
  }
  reply_error(server, id, METHOD_NOT_FOUND, "method not found: " + method);
}

void handle_notification(Server& server, const Json& message) {
  const std::string method = message["method"].get<std::string>();
  const Json* params_member = member(message, "params");
  const Json params = params_member != nullptr ? *params_member : Json::object();
  // Tested before the phase, as `exit` must work where other notifications are dropped. The
  // session is not ended here: the flag and the status are left for the caller to read.
  if (method == "exit") {
    server.exit_requested = true;
    server.exit_status = server.phase == ServerPhase::shut_down ? 0 : 1;
    return;
  }
  if (server.phase != ServerPhase::running) return;
  if (method == "$/cancelRequest") {
    const Json* id = member(params, "id");
    if (id == nullptr) return;
    // Ids are compared as JSON values, so 40 does not match "40". A cancel for an id that is not
    // waiting gets no answer. The loop returns right after the erase, which makes `it` invalid.
    for (auto it = server.waiting.begin(); it != server.waiting.end(); ++it) {
      if ((*it)["id"] == *id) {
        reply_error(server, *id, REQUEST_CANCELLED, "request cancelled");
        server.waiting.erase(it);
        return;
      }
    }
    return;
  }
  if (method == "$/setTrace") {
    // When string_member yields no value the trace stays as it was; a string other than "off"
    // turns it on.
    if (const auto value = string_member(params, "value")) server.trace = *value != "off";
  } else if (method == "initialized") {
    handle_initialized(server);
  } else if (method == "textDocument/didOpen") {
    handle_did_open(server, params);
  } else if (method == "textDocument/didChange") {
    handle_did_change(server, params);
  } else if (method == "textDocument/didClose") {
    handle_did_close(server, params);
  } else if (method == "textDocument/didSave") {
    handle_did_save(server, params);
  } else if (method == "workspace/didChangeWatchedFiles") {
    handle_watched_files(server, params);
  } else if (method == "workspace/didChangeConfiguration") {
    handle_configuration_change(server, params);
  } else if (method == "workspace/didChangeWorkspaceFolders") {
    handle_folders_change(server, params);
  }
}

}  // namespace

void handle_message(Server& server, const Json& message) {
  if (message.is_array()) {
    // A JSON-RPC batch: each message on its own.
    if (message.empty()) {
      reply_error(server, nullptr, INVALID_REQUEST, "empty batch");
      return;
    }
    // Answers go out one by one, not gathered into one array. An item that is itself an array
    // takes this path again.
    for (const Json& item : message) handle_message(server, item);
    return;
  }
  switch (classify_message(message)) {
    case MessageKind::request:
      handle_request(server, message);
      return;
    case MessageKind::notification:
      handle_notification(server, message);
      return;
    case MessageKind::response:
      handle_response(server, message);
      return;
    case MessageKind::invalid: {
      const Json* id = member(message, "id");
      // An id of another type, such as 1.5 or an object, is not echoed: the reply then carries a
      // null id.
      const bool usable = id != nullptr && (id->is_string() || id->is_number_integer());
      reply_error(server, usable ? *id : Json(nullptr), INVALID_REQUEST,
                  "not a JSON-RPC 2.0 request, notification or response");
      return;
    }
  }
}

void handle_parse_error(Server& server) {
  reply_error(server, nullptr, PARSE_ERROR, "the message body is not JSON");
}

void handle_stream_error(Server& server, const std::string& text) {
  log_message(server, 1, "tabulon-lsp: " + text);
}

}  // namespace tabulon
