/*
 * Runs one session through a single queue: a detached reader turns input bytes into events, a
 * scanner thread adds progress and its outcome, and the calling thread takes them off one by one
 * and drives the server. The queue and the set of cancelled ids share one mutex; the server itself
 * is touched by the calling thread alone. Cancelled ids also go round the queue, so that a request
 * still waiting can be seen as cancelled when its turn comes. At the end the scanner is joined,
 * while the reader is left to finish by itself.
 */
#include "lsp/server/stdio_loop.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "lsp/protocol/framing.h"
#include "lsp/protocol/json_rpc.h"
#include "lsp/server/server.h"

namespace tabulon {
namespace {

constexpr std::size_t READ_SIZE = 64 * 1024;

enum class EventType : unsigned char {
  message, parse_error, stream_error, input_ended, progress, scanned,
};

// Which fields count depends on `type`: `text` for stream_error and input_ended, `generation`,
// `done` and `count` for progress, `outcome` for scanned.
struct Event {
  EventType type = EventType::message;
  Json message;
  std::string text;
  std::uint64_t generation = 0;
  std::size_t done = 0;
  std::size_t count = 0;
  std::unique_ptr<WorkspaceScanOutcome> outcome;
};

// What the threads share. The reader thread may still be blocked in a
// read when the session ends, so it holds the state too and the last one
// to let go frees it.
struct Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Event> events;
  std::set<std::string> cancelled;  // ids as JSON text
  std::atomic<bool> stopping{false};
};

// Notifies after the lock is released, so the woken loop does not run straight into a held mutex.
// Only the loop waits, so notify_one is enough.
void post(Shared& shared, Event event) {
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.events.push_back(std::move(event));
  }
  shared.ready.notify_one();
}

bool accept_body(std::string_view body) { return is_json(body); }

void read_input(std::shared_ptr<Shared> shared, int input) {
  Framer framer;
  framer.accept = accept_body;
  std::vector<FrameEvent> found;
  std::string buffer(READ_SIZE, '\0');
  for (;;) {
    const ssize_t got = ::read(input, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    // End of file and a read error other than EINTR end the session alike; `text` is set only for
    // a message cut short.
    if (got <= 0) {
      Event ended;
      ended.type = EventType::input_ended;
      if (frame_in_progress(framer)) ended.text = "the input ended in the middle of a message";
      post(*shared, std::move(ended));
      return;
    }
    found.clear();
    feed_frames(framer, std::string_view(buffer.data(), static_cast<std::size_t>(got)), found);
    std::vector<Event> events;
    events.reserve(found.size());
    for (FrameEvent& frame : found) {
      Event event;
      if (frame.error) {
        event.type = EventType::stream_error;
        event.text = std::move(frame.text);
        events.push_back(std::move(event));
        continue;
      }
      event.message = parse_json(frame.text);
      frame.text.clear();
      frame.text.shrink_to_fit();
      event.type = event.message.is_discarded() ? EventType::parse_error : EventType::message;
      events.push_back(std::move(event));
    }
    // Cancellations count from the moment they are read: those of this
    // piece are noted before any of its requests reaches the server.
    for (const Event& event : events) {
      if (event.type != EventType::message || !event.message.is_object()) continue;
      const auto method = string_member(event.message, "method");
      if (!method || *method != "$/cancelRequest") continue;
      if (const Json* id = member_at(event.message, "params.id")) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        // With request 7 and its cancellation in one read, 7 is in the set before the request is
        // queued. The JSON text keeps the number 7 and the string "7" apart.
        shared->cancelled.insert(encode_json(*id));
      }
    }
    for (Event& event : events) post(*shared, std::move(event));
    // Tested only after a read has returned, so a reader blocked in read stays there until input
    // arrives or ends.
    if (shared->stopping.load()) return;
  }
}

// Writes all of `bytes`; false when the output is gone.
bool write_all(int output, std::string_view bytes) {
  // write may take part of the bytes: of 10 with 4 taken, the next turn offers the last 6. A
  // result of 0 counts as failure, which keeps the loop from spinning.
  while (!bytes.empty()) {
    const ssize_t put = ::write(output, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

int run_stdio_loop(const LoopOptions& options) {
  auto shared = std::make_shared<Shared>();
  bool output_open = true;
  Server server;
  server.version = options.version;
  char directory[4096];
  if (::getcwd(directory, sizeof directory) != nullptr) server.current_directory = directory;

  server.hooks.send = [&](const std::string& body) {
    // Once a write has failed, later messages of the same event are dropped, and the loop stops at
    // its next test.
    if (!output_open) return;
    output_open = write_all(options.output, frame_message(body));
  };
  server.hooks.cancelled = [&](const Json& id) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->cancelled.count(encode_json(id)) != 0;
  };
  std::thread scanner;
  std::shared_ptr<std::atomic<bool>> scan_stop;
  auto stop_scan = [&] {
    if (scan_stop) scan_stop->store(true);
    if (scanner.joinable()) scanner.join();
  };
  server.hooks.start_scan = [&](WorkspaceScanPlan plan) {
    // The old scan must be joined first: assigning to a std::thread that is still joinable ends
    // the program. Events it has already posted stay in the queue.
    stop_scan();
    scan_stop = std::make_shared<std::atomic<bool>>(false);
    scanner = std::thread([shared, stop = scan_stop, plan = std::move(plan)] {
      const std::uint64_t generation = plan.generation;
      auto progress = [&](std::size_t done, std::size_t count) {
        Event event;
        event.type = EventType::progress;
        event.generation = generation;
        event.done = done;
        event.count = count;
        post(*shared, std::move(event));
      };
      Event event;
      event.type = EventType::scanned;
      event.outcome = std::make_unique<WorkspaceScanOutcome>(
          run_workspace_scan(plan, progress, stop.get()));
      post(*shared, std::move(event));
    });
  };

  std::thread reader(read_input, shared, options.input);
  reader.detach();

  bool input_ended = false;
  while (!server.exit_requested && output_open && !input_ended) {
    Event event;
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      if (shared->events.empty()) {
        // flush_edits runs unlocked: a held mutex would keep both other threads from posting, and
        // the cancelled hook, which locks it too, would deadlock if called from there. An event
        // posted meanwhile is found by the predicate of the wait, which then returns at once.
        lock.unlock();
        // Idle: the edits read so far are worth their scan now.
        flush_edits(server);
        lock.lock();
        shared->ready.wait(lock, [&] { return !shared->events.empty(); });
      }
      event = std::move(shared->events.front());
      shared->events.pop_front();
    }
    switch (event.type) {
      case EventType::message: {
        handle_message(server, event.message);
        // The cancellation has done its work once its request is past.
        const auto method = string_member(event.message, "method");
        // Requests queued before this notice have been handled by now, so the id can go; if kept,
        // a later request reusing it would count as cancelled.
        if (method && *method == "$/cancelRequest") {
          if (const Json* id = member_at(event.message, "params.id")) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->cancelled.erase(encode_json(*id));
          }
        }
        break;
      }
      case EventType::parse_error:
        handle_parse_error(server);
        break;
      case EventType::stream_error:
        handle_stream_error(server, event.text);
        break;
      case EventType::input_ended:
        input_ended = true;
        if (!event.text.empty() && options.log >= 0) {
          (void)write_all(options.log, "tabulon-lsp: " + event.text + "\n");
        }
        break;
      case EventType::progress:
        deliver_progress(server, event.generation, event.done, event.count);
        break;
      case EventType::scanned:
        if (event.outcome) deliver_scan(server, std::move(*event.outcome));
        break;
    }
  }
  shared->stopping.store(true);
  // Has to come before the returns: a std::thread destroyed while joinable ends the program.
  stop_scan();
  if (server.exit_requested) return server.exit_status;
  return 1;
}

}  // namespace tabulon
