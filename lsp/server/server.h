// lsp/server/server.h: the language server's state and its dispatch.
//
// Owns the session: the lifecycle (initialize, initialized, shutdown,
// exit and their errors), the workspace folders and their settings, the
// documents the editor has open, the workspace index, which requests
// wait for the first scan, and the dispatch of every method to its
// feature (lsp/features/). It is fed parsed messages and events one at a
// time by one thread and answers through a `send` hook, so that a test or
// a fuzzer runs it in-process with no thread and no descriptor; the
// threads and the stdio streams are lsp/server/stdio_loop.h's.
//
// Rules of the session:
// - Before `initialize`, a request gets ServerNotInitialized and a
//   notification is dropped (`exit` excepted); a second `initialize` is
//   an InvalidRequest; after `shutdown`, every request is an
//   InvalidRequest. `exit` ends the session with status 0 after a
//   shutdown and 1 otherwise.
// - A request for the workspace's answers that comes before the first
//   scan is done waits for it, in order; a `$/cancelRequest` answers a
//   waiting request with RequestCancelled, and `shutdown` answers every
//   one still waiting with ServerCancelled.
// - Edits (didOpen, didChange, didSave, didClose, didChangeWatchedFiles)
//   only mark files; flush_edits scans them again, with what depends on
//   them, before the next request is answered and whenever the input is
//   idle, so a burst of edits costs one scan and every answer is of the
//   newest text. Diagnostics are published for open documents, only
//   when they change.
// - A request on a document outside every workspace folder is answered
//   as if nothing were there (null or []), never with an error.
// - With trace on ("messages" or "verbose"), each request answered is
//   followed by $/logTrace: "METHOD answered in N ms", the time from the
//   start of its handling (or of its answering, for one that waited) to
//   its answer encoded, edits flushed before it included.
// - Unknown requests get MethodNotFound; notifications are never
//   answered; a fault of the stream or of a message becomes an error
//   response (with id null when it has none) or a window/logMessage, and
//   the session goes on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lsp/protocol/json_rpc.h"
#include "lsp/protocol/text_position.h"
#include "lsp/workspace/workspace_index.h"
#include "lsp/workspace/workspace_scan.h"

namespace tabulon {

inline constexpr std::string_view SERVER_NAME{"tabulon-lsp"};

struct ServerHooks {
  // Sends one message body (the framing is the caller's).
  std::function<void(const std::string& body)> send;
  // Starts the scan of `plan`; its outcome must come back through
  // deliver_scan (and its progress through deliver_progress), on the
  // server's thread. When empty, the scan runs at once, inside the call
  // that needs it.
  std::function<void(WorkspaceScanPlan plan)> start_scan;
  // Whether the client cancelled request `id` (seen before the request
  // is answered); may be empty.
  std::function<bool(const Json& id)> cancelled;
};

enum class ServerPhase : std::uint8_t { uninitialized, running, shut_down };

struct OpenDocument {
  std::string uri;
  std::string text;
  std::int64_t version = 0;
};

struct Server {
  ServerHooks hooks;
  ServerPhase phase = ServerPhase::uninitialized;
  bool exit_requested = false;
  int exit_status = 1;
  PositionEncoding encoding = PositionEncoding::utf16;
  std::string current_directory;
  std::string version = "0";

  std::vector<std::string> roots;
  Json client_settings;  // from initializationOptions / didChangeConfiguration
  std::vector<WorkspaceFolder> folders;
  bool progress_supported = false;
  // The client's trace setting (initialize's `trace`, $/setTrace): when
  // not "off", each answered request is followed by a $/logTrace saying
  // how long the server took from reading it to answering it.
  bool trace = false;
  // When the last message was encoded, ready to be written: a trace
  // counts up to there, not the write, which waits for the client.
  std::chrono::steady_clock::time_point encoded;
  bool watch_registration_supported = false;

  std::map<std::string, OpenDocument> documents;  // by absolute path
  WorkspaceIndex index;
  bool scanned = false;
  std::uint64_t generation = 0;
  std::size_t source_count = 0;
  std::vector<Json> waiting;     // requests held until the scan is done
  std::set<std::string> dirty;   // paths to scan again
  std::map<std::string, std::string> published;  // path -> last diagnostics

  std::int64_t next_request_id = 1;
  std::string progress_token;     // "" when none was created
  bool progress_ready = false;    // the client answered its creation
  bool progress_begun = false;
  std::int64_t progress_request = 0;
};

// Takes one message as the client sent it (any JSON value).
void handle_message(Server& server, const Json& message);

// A body that is not JSON, or a fault of the stream: an error response
// with id null (for a body) or a log message (for the stream).
void handle_parse_error(Server& server);
void handle_stream_error(Server& server, const std::string& text);

// The first scan's outcome (ignored when a newer scan has started).
void deliver_scan(Server& server, WorkspaceScanOutcome outcome);
void deliver_progress(Server& server, std::uint64_t generation, std::size_t done,
                      std::size_t count);

// Scans the marked files again and publishes what changed; nothing while
// the first scan runs.
void flush_edits(Server& server);

// Sends window/logMessage (type 1 error .. 4 log).
void log_message(Server& server, int type, const std::string& text);

}  // namespace tabulon
