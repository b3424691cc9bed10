// lsp/server/scan_progress.cc: the first scan's progress (see
// lsp/server/scan_progress.h).
#include "lsp/server/scan_progress.h"

#include "lsp/server/outgoing.h"

namespace tabulon {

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

}  // namespace tabulon
