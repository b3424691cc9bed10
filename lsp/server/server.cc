#include "lsp/server/server.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "lsp/features/call_hierarchy.h"
#include "lsp/features/diagnostics.h"
#include "lsp/features/document_links.h"
#include "lsp/features/hover.h"
#include "lsp/features/navigation.h"
#include "lsp/features/workspace_symbols.h"
#include "lsp/protocol/file_uri.h"
#include "lsp/workspace/job_scan.h"
#include "lsp/workspace/name_key.h"
#include "lsp/workspace/overlay_file_system.h"
#include "lsp/workspace/scan_batch.h"
#include "lsp/workspace/source_walk.h"

namespace tabulon {
namespace {

// File extensions that name copybooks, for the watcher: a change of one
// can change what the sources that copy it read.
constexpr std::string_view COPYBOOK_GLOB{"cpy,CPY,copy,COPY,cbl,CBL,cob,COB"};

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

// The absolute path a TextDocumentIdentifier names, or "".
std::string document_path(const Json& params) {
  const Json* document = object_member(params, "textDocument");
  if (document == nullptr) return "";
  const auto uri = string_member(*document, "uri");
  if (!uri) return "";
  std::optional<std::string> path = path_of_file_uri(*uri);
  return path ? *path : "";
}

bool in_workspace(const Server& server, const std::string& path) {
  return !path.empty() && folder_of(server.folders, path) != SIZE_MAX;
}

bool is_source(const Server& server, const std::string& path) {
  const std::size_t folder = folder_of(server.folders, path);
  return folder != SIZE_MAX &&
         is_folder_source(server.folders[folder].root, server.folders[folder].settings,
                          path);
}

bool exists_on_disk(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The system names of every folder, for answers that span folders.
SystemNames system_names_of(const Server& server) {
  SystemNames names = builtin_system_names();
  std::string error;
  for (const WorkspaceFolder& folder : server.folders) {
    for (const std::string& pattern : folder.settings.system_names) {
      (void)add_system_pattern(names, pattern, error);
    }
  }
  return names;
}

// --- scanning ---------------------------------------------------------------

void make_folders(Server& server) {
  std::vector<std::string> messages;
  server.folders.clear();
  for (const std::string& root : server.roots) {
    server.folders.push_back(make_folder(root, server.client_settings, messages));
  }
  for (const std::string& message : messages) log_message(server, 2, message);
}

void start_workspace_scan(Server& server) {
  ++server.generation;
  server.scanned = false;
  WorkspaceScanPlan plan;
  plan.generation = server.generation;
  plan.folders = server.folders;
  plan.encoding = server.encoding;
  plan.current_directory = server.current_directory;
  if (server.hooks.start_scan) {
    server.hooks.start_scan(std::move(plan));
    return;
  }
  deliver_scan(server, run_workspace_scan(plan, {}, nullptr));
}

void begin_progress(Server& server) {
  if (!server.progress_ready || server.progress_begun || server.scanned) return;
  server.progress_begun = true;
  notify(server, "$/progress",
         Json{{"token", server.progress_token},
              {"value", {{"kind", "begin"},
                         {"title", "tabulon: reading the COBOL sources"},
                         {"cancellable", false},
                         {"percentage", 0}}}});
}

void end_progress(Server& server, const std::string& message) {
  if (!server.progress_begun) return;
  server.progress_begun = false;
  notify(server, "$/progress",
         Json{{"token", server.progress_token},
              {"value", {{"kind", "end"}, {"message", message}}}});
  server.progress_token.clear();
  server.progress_ready = false;
}

void create_progress(Server& server) {
  if (!server.progress_supported || server.scanned || !server.progress_token.empty()) {
    return;
  }
  server.progress_token = "tabulon-scan-" + std::to_string(server.generation);
  server.progress_request = send_request(
      server, "window/workDoneProgress/create", Json{{"token", server.progress_token}});
}

void publish(Server& server, const std::string& path, Json diagnostics) {
  const auto document = server.documents.find(path);
  const std::string uri =
      document != server.documents.end() ? document->second.uri : file_uri_of_path(path);
  std::string text = encode_json(diagnostics);
  auto& last = server.published[path];
  if (last == text) return;
  last = std::move(text);
  Json params{{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
  if (document != server.documents.end()) params["version"] = document->second.version;
  notify(server, "textDocument/publishDiagnostics", std::move(params));
}

void publish_open_documents(Server& server) {
  const SystemNames system_names = system_names_of(server);
  QueryContext context;
  context.workspace = &server.index;
  context.encoding = server.encoding;
  context.system_names = &system_names;
  for (const auto& [path, document] : server.documents) {
    if (find_file(server.index, path) == nullptr) continue;
    publish(server, path, file_diagnostics(context, path));
  }
}

// The sources that read copybook `path`, or that copy a name it could
// satisfy and found none.
void add_dependents(const Server& server, const std::string& path,
                    std::set<std::string>& scan) {
  for (const std::uint32_t user : users_of_copybook(server.index, path)) {
    scan.insert(server.index.files[user]->path);
  }
  // A source that was indexed before existed before: no COPY that found
  // nothing can find it now, and the look at every COPY is saved.
  if (find_file(server.index, path) != nullptr) return;
  const std::string name = name_key(file_base_name_of(path));
  for (const auto& file : server.index.files) {
    if (!file) continue;
    for (const IndexedCopy& copy : file->copies) {
      if (copy.copybook == NO_COPYBOOK_READ && name_key(copy.name) == name) {
        scan.insert(file->path);
        break;
      }
    }
  }
}

// --- requests ---------------------------------------------------------------

Json server_capabilities(const Server& server) {
  return Json{
      {"positionEncoding", server.encoding == PositionEncoding::utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"hoverProvider", true},
      {"documentLinkProvider", {{"resolveProvider", false}}},
      {"workspaceSymbolProvider", true},
      {"callHierarchyProvider", true},
      {"workspace",
       {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}}};
}

void add_root(Server& server, std::string_view uri) {
  std::optional<std::string> path = path_of_file_uri(uri);
  if (!path) {
    log_message(server, 2, "workspace folder " + std::string(uri) +
                               " is not a file: URI; not read");
    return;
  }
  if (std::find(server.roots.begin(), server.roots.end(), *path) == server.roots.end()) {
    server.roots.push_back(std::move(*path));
  }
}

void handle_initialize(Server& server, const Json& id, const Json& params) {
  if (server.phase != ServerPhase::uninitialized) {
    reply_error(server, id, INVALID_REQUEST, "initialize was already received");
    return;
  }
  if (const Json* folders = array_member(params, "workspaceFolders")) {
    for (const Json& folder : *folders) {
      if (const auto uri = string_member(folder, "uri")) add_root(server, *uri);
    }
  }
  if (server.roots.empty()) {
    if (const auto uri = string_member(params, "rootUri")) {
      add_root(server, *uri);
    } else if (const auto path = string_member(params, "rootPath")) {
      if (!path->empty() && (*path)[0] == '/') server.roots.push_back(normal_path(*path));
    }
  }
  if (const Json* encodings = member_at(params, "capabilities.general.positionEncodings")) {
    if (encodings->is_array()) {
      for (const Json& encoding : *encodings) {
        if (encoding.is_string() && encoding.get_ref<const std::string&>() == "utf-8") {
          server.encoding = PositionEncoding::utf8;
        }
      }
    }
  }
  if (const Json* progress = member_at(params, "capabilities.window.workDoneProgress")) {
    server.progress_supported = progress->is_boolean() && progress->get<bool>();
  }
  if (const Json* dynamic = member_at(
          params, "capabilities.workspace.didChangeWatchedFiles.dynamicRegistration")) {
    server.watch_registration_supported = dynamic->is_boolean() && dynamic->get<bool>();
  }
  if (const auto trace = string_member(params, "trace")) server.trace = *trace != "off";
  if (const Json* options = member(params, "initializationOptions")) {
    if (options->is_object()) server.client_settings = *options;
  }
  server.phase = ServerPhase::running;
  reply(server, id,
        Json{{"capabilities", server_capabilities(server)},
             {"serverInfo", {{"name", SERVER_NAME}, {"version", server.version}}}});
  make_folders(server);
  start_workspace_scan(server);
}

void handle_initialized(Server& server) {
  create_progress(server);
  if (!server.watch_registration_supported) return;
  Json watchers = Json::array();
  std::string extensions;
  std::set<std::string> seen;
  for (const WorkspaceFolder& folder : server.folders) {
    for (const std::string& extension : folder.settings.extensions) {
      for (const std::string& spelling : {extension, name_key(extension)}) {
        if (seen.insert(spelling).second) extensions += spelling + ",";
      }
    }
  }
  extensions += COPYBOOK_GLOB;
  watchers.push_back(Json{{"globPattern", "**/*.{" + extensions + "}"}});
  send_request(server, "client/registerCapability",
               Json{{"registrations",
                     Json::array({Json{{"id", "tabulon-watched-files"},
                                       {"method", "workspace/didChangeWatchedFiles"},
                                       {"registerOptions", {{"watchers", watchers}}}}})}});
}

void answer_waiting(Server& server);

// Requests answered from the index, which wait for the first scan.
bool needs_index(std::string_view method) {
  return method == "textDocument/definition" || method == "textDocument/references" ||
         method == "textDocument/hover" || method == "textDocument/documentLink" ||
         method == "textDocument/prepareCallHierarchy" ||
         method == "callHierarchy/incomingCalls" ||
         method == "callHierarchy/outgoingCalls" || method == "workspace/symbol";
}

void answer_query_now(Server& server, const Json& id, std::string_view method,
                      const Json& params);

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

void handle_request(Server& server, const Json& message) {
  const Json& id = *member(message, "id");
  const std::string method = message["method"].get<std::string>();
  const Json* params_member = member(message, "params");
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
  if (server.hooks.cancelled && server.hooks.cancelled(id)) {
    reply_error(server, id, REQUEST_CANCELLED, "request cancelled");
    return;
  }
  if (method == "shutdown") {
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
      server.waiting.push_back(message);
      return;
    }
    answer_query(server, id, method, params);
    return;
  }
  reply_error(server, id, METHOD_NOT_FOUND, "method not found: " + method);
}

// --- notifications ----------------------------------------------------------

void mark(Server& server, const std::string& path) {
  if (!path.empty()) server.dirty.insert(path);
}

void handle_did_open(Server& server, const Json& params) {
  const Json* document = object_member(params, "textDocument");
  const auto uri = document ? string_member(*document, "uri") : std::nullopt;
  const auto text = document ? string_member(*document, "text") : std::nullopt;
  const std::string path = document_path(params);
  if (!uri || !text || path.empty()) {
    log_message(server, 2, "didOpen without a file: URI and text; ignored");
    return;
  }
  OpenDocument& open = server.documents[path];
  open.uri = std::string(*uri);
  open.text = std::string(*text);
  open.version = document ? integer_member(*document, "version").value_or(0) : 0;
  mark(server, path);
}

void handle_did_change(Server& server, const Json& params) {
  const std::string path = document_path(params);
  const auto document = server.documents.find(path);
  if (document == server.documents.end()) {
    log_message(server, 2, "didChange for a document that is not open: " +
                               (path.empty() ? std::string("(no file: URI)") : path) +
                               "; ignored");
    return;
  }
  const Json* changes = array_member(params, "contentChanges");
  if (changes == nullptr) {
    log_message(server, 2, "didChange without contentChanges; ignored");
    return;
  }
  for (const Json& change : *changes) {
    const auto text = string_member(change, "text");
    if (!text) continue;
    const Json* range = object_member(change, "range");
    if (range == nullptr) {
      document->second.text = std::string(*text);
      continue;
    }
    TextRange edit;
    const Json* start = object_member(*range, "start");
    const Json* end = object_member(*range, "end");
    auto read = [](const Json* at, TextPosition& position) {
      if (at == nullptr) return false;
      const auto line = integer_member(*at, "line");
      const auto character = integer_member(*at, "character");
      if (!line || !character || *line < 0 || *character < 0) return false;
      position.line = static_cast<std::uint32_t>(std::min<std::int64_t>(*line, UINT32_MAX));
      position.character =
          static_cast<std::uint32_t>(std::min<std::int64_t>(*character, UINT32_MAX));
      return true;
    };
    if (!read(start, edit.start) || !read(end, edit.end)) {
      log_message(server, 2, "didChange with a range that is not valid; change ignored");
      continue;
    }
    apply_change(document->second.text, edit, *text, server.encoding);
  }
  if (const Json* identifier = object_member(params, "textDocument")) {
    document->second.version =
        integer_member(*identifier, "version").value_or(document->second.version);
  }
  mark(server, path);
}

void handle_did_close(Server& server, const Json& params) {
  const std::string path = document_path(params);
  const auto document = server.documents.find(path);
  if (document == server.documents.end()) return;
  const std::string uri = document->second.uri;
  server.documents.erase(document);
  // The file on disk is what counts from now on; the editor clears what
  // it showed.
  server.published.erase(path);
  notify(server, "textDocument/publishDiagnostics",
         Json{{"uri", uri}, {"diagnostics", Json::array()}});
  mark(server, path);
}

void handle_did_save(Server& server, const Json& params) {
  const std::string path = document_path(params);
  const auto document = server.documents.find(path);
  if (document != server.documents.end()) {
    if (const auto text = string_member(params, "text")) document->second.text = std::string(*text);
  }
  mark(server, path);
}

void handle_watched_files(Server& server, const Json& params) {
  const Json* changes = array_member(params, "changes");
  if (changes == nullptr) return;
  for (const Json& change : *changes) {
    const auto uri = string_member(change, "uri");
    if (!uri) continue;
    std::optional<std::string> path = path_of_file_uri(*uri);
    // An open document's text is the editor's, whatever the disk holds.
    if (path && server.documents.count(*path) == 0) mark(server, *path);
  }
}

void restart_for_settings(Server& server) {
  make_folders(server);
  server.dirty.clear();
  start_workspace_scan(server);
}

void handle_notification(Server& server, const Json& message) {
  const std::string method = message["method"].get<std::string>();
  const Json* params_member = member(message, "params");
  const Json params = params_member != nullptr ? *params_member : Json::object();
  if (method == "exit") {
    server.exit_requested = true;
    server.exit_status = server.phase == ServerPhase::shut_down ? 0 : 1;
    return;
  }
  if (server.phase != ServerPhase::running) return;
  if (method == "$/cancelRequest") {
    const Json* id = member(params, "id");
    if (id == nullptr) return;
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
    const Json* settings = member(params, "settings");
    if (settings != nullptr && settings->is_object()) {
      server.client_settings = *settings;
      restart_for_settings(server);
    }
  } else if (method == "workspace/didChangeWorkspaceFolders") {
    const Json* event = object_member(params, "event");
    if (event == nullptr) return;
    if (const Json* removed = array_member(*event, "removed")) {
      for (const Json& folder : *removed) {
        const auto uri = string_member(folder, "uri");
        std::optional<std::string> path = uri ? path_of_file_uri(*uri) : std::nullopt;
        if (path) server.roots.erase(std::remove(server.roots.begin(), server.roots.end(), *path),
                                     server.roots.end());
      }
    }
    if (const Json* added = array_member(*event, "added")) {
      for (const Json& folder : *added) {
        if (const auto uri = string_member(folder, "uri")) add_root(server, *uri);
      }
    }
    restart_for_settings(server);
  }
}

void handle_response(Server& server, const Json& message) {
  const Json* id = member(message, "id");
  if (id == nullptr || !id->is_string()) return;
  if (id->get_ref<const std::string&>() ==
      "tabulon-" + std::to_string(server.progress_request)) {
    if (member(message, "error") != nullptr) {
      server.progress_token.clear();
      return;
    }
    server.progress_ready = true;
    begin_progress(server);
  }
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

}  // namespace

void log_message(Server& server, int type, const std::string& text) {
  notify(server, "window/logMessage", Json{{"type", type}, {"message", text}});
}

void handle_message(Server& server, const Json& message) {
  if (message.is_array()) {
    // A JSON-RPC batch: each message on its own.
    if (message.empty()) {
      reply_error(server, nullptr, INVALID_REQUEST, "empty batch");
      return;
    }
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

void deliver_progress(Server& server, std::uint64_t generation, std::size_t done,
                      std::size_t count) {
  if (generation != server.generation || !server.progress_begun || count == 0) return;
  notify(server, "$/progress",
         Json{{"token", server.progress_token},
              {"value", {{"kind", "report"},
                         {"message", std::to_string(done) + "/" + std::to_string(count) +
                                         " sources"},
                         {"percentage", static_cast<int>(done * 100 / count)}}}});
}

void deliver_scan(Server& server, WorkspaceScanOutcome outcome) {
  if (outcome.generation != server.generation) return;
  server.index = std::move(outcome.index);
  for (std::size_t i = 0; i < outcome.trees.size() && i < server.folders.size(); ++i) {
    server.folders[i].tree = std::move(outcome.trees[i]);
  }
  server.source_count = outcome.source_count;
  server.scanned = true;
  for (const std::string& message : outcome.messages) log_message(server, 2, message);
  end_progress(server, std::to_string(outcome.source_count) + " sources read");
  // The editor's texts win over what the scan read from the disk.
  for (const auto& [path, document] : server.documents) server.dirty.insert(path);
  server.published.clear();
  flush_edits(server);
  publish_open_documents(server);
  // The scan's threads freed their readers' buffers and the copybook
  // caches into arenas of their own, which the C library keeps; what the
  // session keeps from here on is the index alone.
  ::malloc_trim(0);
  answer_waiting(server);
}

void flush_edits(Server& server) {
  if (!server.scanned || server.dirty.empty()) return;
  std::set<std::string> scan;
  std::vector<std::string> gone;
  std::set<std::size_t> job_folders;
  for (const std::string& path : server.dirty) {
    if (is_job_file(path)) {
      const std::size_t folder = folder_of(server.folders, path);
      if (folder != SIZE_MAX) job_folders.insert(folder);
      continue;
    }
    const bool open = server.documents.count(path) != 0;
    if (is_source(server, path)) {
      if (open || exists_on_disk(path)) {
        scan.insert(path);
      } else {
        gone.push_back(path);
      }
    }
    add_dependents(server, path, scan);
  }
  server.dirty.clear();
  for (const std::string& path : gone) {
    remove_file(server.index, path);
    scan.erase(path);
  }
  ScanBatch batch;
  for (const WorkspaceFolder& folder : server.folders) {
    batch.folder_options.push_back(folder.options);
    batch.folder_trees.push_back(folder.tree);
  }
  for (const std::string& path : scan) {
    const std::size_t folder = folder_of(server.folders, path);
    if (folder == SIZE_MAX) continue;
    batch.sources.push_back(BatchSource{path, folder});
  }
  for (const auto& [path, document] : server.documents) {
    batch.overlays.emplace(path, &document.text);
  }
  batch.encoding = server.encoding;
  batch.current_directory = server.current_directory;
  batch.jobs = batch_jobs(batch.sources.size());
  if (!batch.sources.empty()) {
    for (FileIndex& result : run_scan_batch(batch)) put_file(server.index, std::move(result));
  }
  // A changed JCL file can change every job that calls it: the folder's
  // jobs are read again, and those no longer there forgotten.
  for (const std::size_t folder : job_folders) {
    OverlayFileSystem files(real_file_system(), batch.overlays);
    std::vector<std::string> messages;
    std::vector<FileIndex> jobs =
        scan_folder_jobs(files, server.folders[folder].root, server.folders[folder].settings,
                         server.encoding, messages);
    std::set<std::string> present;
    for (const FileIndex& job : jobs) present.insert(job.path);
    std::vector<std::string> stale;
    for (const auto& [path, id] : server.index.file_ids) {
      if (is_job_file(path) && folder_of(server.folders, path) == folder &&
          present.count(path) == 0) {
        stale.push_back(path);
      }
    }
    for (const std::string& path : stale) remove_file(server.index, path);
    for (FileIndex& job : jobs) put_file(server.index, std::move(job));
  }
  // A batch on many threads leaves their arenas full of freed readers
  // (see deliver_scan); a small one is not worth the walk of the heap.
  if (batch.jobs > 1) ::malloc_trim(0);
  publish_open_documents(server);
}

}  // namespace tabulon
