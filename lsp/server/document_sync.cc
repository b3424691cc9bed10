// lsp/server/document_sync.cc: open documents and marked files (see
// lsp/server/document_sync.h).
#include "lsp/server/document_sync.h"

#include <optional>
#include <utility>

#include "lsp/features/query.h"
#include "lsp/protocol/file_uri.h"
#include "lsp/server/outgoing.h"

namespace tabulon {

// The absolute path a TextDocumentIdentifier names, or "".
std::string document_path(const Json& params) {
  const Json* document = object_member(params, "textDocument");
  if (document == nullptr) return "";
  const auto uri = string_member(*document, "uri");
  if (!uri) return "";
  std::optional<std::string> path = path_of_file_uri(*uri);
  return path ? *path : "";
}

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
      return at != nullptr && read_position_object(*at, position);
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

}  // namespace tabulon
