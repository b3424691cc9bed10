// fuzz/fuzz_lsp_session.cc: arbitrary bytes as the stream a client sends
// tabulon-lsp.
//
// The bytes go through the framer in two pieces (split where the first
// byte says), each body through the JSON parser and the server's
// dispatch, as the stdio loop does, on a server whose workspace is a
// small fixed tree of sources and a copybook made once. The server runs
// its scans at once, on this thread. Every message it sends must be a
// JSON object of JSON-RPC 2.0 that encodes again to the same text, every
// response must carry an id, and a request is answered at most once. An
// `initialize` is pointed at the fixed tree, and workspace folder
// changes are dropped, so that no input makes the server read the rest
// of the machine; `file:///W/` in a body stands for the tree's URI.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/protocol/file_uri.h"
#include "lsp/protocol/framing.h"
#include "lsp/protocol/json_rpc.h"
#include "lsp/server/server.h"

namespace {

std::string tree_root;

void write_file(const std::string& path, const char* text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fputs(text, file);
  std::fclose(file);
}

bool accept_body(std::string_view body) { return tabulon::is_json(body); }

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %.400s\n", what, text.c_str());
  std::abort();
}

void remove_tree() {
  for (const char* name : {"/MAIN.cbl", "/SUB.cbl", "/BOOK.cpy"}) {
    ::unlink((tree_root + name).c_str());
  }
  ::rmdir(tree_root.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/tabulon-fuzz-lsp.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  tree_root = pattern;
  write_file(tree_root + "/MAIN.cbl",
             "       IDENTIFICATION DIVISION.\n"
             "       PROGRAM-ID. MAIN.\n"
             "       DATA DIVISION.\n"
             "       WORKING-STORAGE SECTION.\n"
             "       01 WS-PGM PIC X(8) VALUE 'SUB'.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL 'SUB'.\n"
             "           CALL WS-PGM.\n"
             "           COPY BOOK.\n"
             "           EXEC CICS LINK PROGRAM('NONE') END-EXEC.\n");
  write_file(tree_root + "/SUB.cbl",
             "       PROGRAM-ID. SUB.\n"
             "       PROCEDURE DIVISION.\n"
             "           ENTRY 'SUBENT'.\n"
             "           GOBACK.\n");
  write_file(tree_root + "/BOOK.cpy", "           CALL 'SUB'.\n");
  std::atexit(remove_tree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tabulon::Json;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
  if (!input.empty()) input.remove_prefix(1);
  split = std::min(split * 7, input.size());

  const std::string uri_prefix = tabulon::file_uri_of_path(tree_root) + "/";
  tabulon::Server server;
  std::set<std::string> answered;
  bool check_answers = true;
  server.current_directory = tree_root;
  server.hooks.send = [&](const std::string& body) {
    const Json message = tabulon::parse_json(body);
    if (message.is_discarded() || !message.is_object()) fail("not a JSON object", body);
    if (tabulon::encode_json(message) != body) fail("does not encode again", body);
    if (message.value("jsonrpc", "") != "2.0") fail("not JSON-RPC 2.0", body);
    const Json* id = tabulon::member(message, "id");
    const bool response = tabulon::member(message, "method") == nullptr;
    if (response) {
      if (id == nullptr) fail("a response without an id", body);
      if (check_answers && !id->is_null() &&
          !answered.insert(tabulon::encode_json(*id)).second) {
        fail("a request answered twice", body);
      }
    }
  };

  tabulon::Framer framer;
  framer.accept = accept_body;
  std::vector<tabulon::FrameEvent> events;
  tabulon::feed_frames(framer, input.substr(0, split), events);
  tabulon::feed_frames(framer, input.substr(split), events);
  for (tabulon::FrameEvent& event : events) {
    if (event.error) {
      tabulon::handle_stream_error(server, event.text);
      continue;
    }
    // Documents of the tree are named file:///W/NAME in the seeds.
    std::string body = std::move(event.text);
    for (std::size_t at = body.find("file:///W/"); at != std::string::npos;
         at = body.find("file:///W/", at + uri_prefix.size())) {
      body.replace(at, 10, uri_prefix);
    }
    Json message = tabulon::parse_json(body);
    if (message.is_discarded()) {
      tabulon::handle_parse_error(server);
      continue;
    }
    if (message.is_object()) {
      const auto method = tabulon::string_member(message, "method");
      if (method && *method == "workspace/didChangeWorkspaceFolders") continue;
      if (method && *method == "initialize") {
        Json params = Json::object();
        if (const Json* given = tabulon::object_member(message, "params")) params = *given;
        params.erase("workspaceFolders");
        params.erase("rootPath");
        params["rootUri"] = tabulon::file_uri_of_path(tree_root);
        message["params"] = std::move(params);
      }
    }
    // Each message is answered at most once (a batch may hold one id
    // twice, and is answered per element).
    answered.clear();
    check_answers = !message.is_array();
    tabulon::handle_message(server, message);
    tabulon::flush_edits(server);
    if (server.exit_requested) break;
  }
  return 0;
}
