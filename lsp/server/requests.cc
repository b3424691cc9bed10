// lsp/server/requests.cc: answering from the index (see
// lsp/server/requests.h).
#include "lsp/server/requests.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lsp/features/call_hierarchy.h"
#include "lsp/features/document_links.h"
#include "lsp/features/hover.h"
#include "lsp/features/navigation.h"
#include "lsp/features/workspace_symbols.h"
#include "lsp/server/document_sync.h"
#include "lsp/server/outgoing.h"
#include "lsp/server/workspace_folders.h"

namespace tabulon {
namespace {

void answer_query_now(Server& server, const Json& id, std::string_view method,
                      const Json& params) {
  const SystemNames system_names = system_names_of(server);
  QueryContext context;
  context.workspace = &server.index;
  context.encoding = server.encoding;
  context.system_names = &system_names;
  if (method == "workspace/symbol") {
    const auto query = string_member(params, "query");
    reply(server, id, workspace_symbols(context, query ? *query : ""));
    return;
  }
  if (method == "callHierarchy/incomingCalls" || method == "callHierarchy/outgoingCalls") {
    const Json* item = object_member(params, "item");
    if (item == nullptr) {
      reply_error(server, id, INVALID_PARAMS, "params.item is missing");
      return;
    }
    reply(server, id, method == "callHierarchy/incomingCalls"
                          ? incoming_calls(context, *item)
                          : outgoing_calls(context, *item));
    return;
  }
  if (object_member(params, "textDocument") == nullptr ||
      !string_member(*object_member(params, "textDocument"), "uri")) {
    reply_error(server, id, INVALID_PARAMS, "params.textDocument.uri is missing");
    return;
  }
  const std::string path = document_path(params);
  const bool empty_list = method == "textDocument/references" ||
                          method == "textDocument/documentLink";
  if (method == "textDocument/documentLink") {
    reply(server, id, in_workspace(server, path) ? document_links(context, path)
                                                 : Json::array());
    return;
  }
  TextPosition position;
  if (!read_position(params, position)) {
    reply_error(server, id, INVALID_PARAMS, "params.position is missing or not valid");
    return;
  }
  if (!in_workspace(server, path)) {
    reply(server, id, empty_list ? Json::array() : Json(nullptr));
    return;
  }
  const auto document = server.documents.find(path);
  if (document != server.documents.end()) context.text = &document->second.text;
  if (method == "textDocument/definition") {
    reply(server, id, find_definition(context, path, position));
  } else if (method == "textDocument/references") {
    const Json* declaration = member_at(params, "context.includeDeclaration");
    reply(server, id,
          find_references(context, path, position,
                          declaration != nullptr && declaration->is_boolean() &&
                              declaration->get<bool>()));
  } else if (method == "textDocument/hover") {
    reply(server, id, hover_at(context, path, position));
  } else {
    reply(server, id, prepare_call_hierarchy(context, path, position));
  }
}

}  // namespace

// Requests answered from the index, which wait for the first scan.
bool needs_index(std::string_view method) {
  return method == "textDocument/definition" || method == "textDocument/references" ||
         method == "textDocument/hover" || method == "textDocument/documentLink" ||
         method == "textDocument/prepareCallHierarchy" ||
         method == "callHierarchy/incomingCalls" ||
         method == "callHierarchy/outgoingCalls" || method == "workspace/symbol";
}

// answer_query_now, with edits flushed first and the time it took traced.
void answer_query(Server& server, const Json& id, std::string_view method,
                  const Json& params) {
  const auto began = std::chrono::steady_clock::now();
  flush_edits(server);
  answer_query_now(server, id, method, params);
  if (!server.trace) return;
  const double taken =
      std::chrono::duration<double, std::milli>(server.encoded - began).count();
  char text[64];
  std::snprintf(text, sizeof text, " answered in %.3f ms", taken);
  notify(server, "$/logTrace", Json{{"message", std::string(method) + text}});
}

void answer_waiting(Server& server) {
  std::vector<Json> waiting;
  waiting.swap(server.waiting);
  for (const Json& message : waiting) {
    const Json& id = message["id"];
    if (server.hooks.cancelled && server.hooks.cancelled(id)) {
      reply_error(server, id, REQUEST_CANCELLED, "request cancelled");
      continue;
    }
    const Json* params = member(message, "params");
    answer_query(server, id, message["method"].get<std::string>(),
                 params != nullptr ? *params : Json::object());
  }
}

}  // namespace tabulon
