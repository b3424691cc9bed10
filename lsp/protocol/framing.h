// lsp/protocol/framing.h: the base protocol's message framing.
//
// Owns the byte stream between a client and the server: a header block
// of `Name: value` lines ending in an empty line, with `Content-Length`
// giving the size of the body that follows. Turns bytes, in pieces of
// any size, into whole bodies, and a body into the bytes to send. Knows
// nothing of JSON; reads and writes no descriptor.
//
// A stream that breaks the rules never stops the reading: each fault
// becomes one FrameError, and the framer looks for the next
// `Content-Length:` header in what follows, keeping at most a few bytes
// of the text it skips. A declared length is never allocated up front:
// a body grows as its bytes arrive, and one longer than
// MESSAGE_SIZE_LIMIT is refused at its header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// Largest body taken: room for a 100 MB document in a didOpen with its
// JSON escapes. A longer declared length is an error, its body skipped.
inline constexpr std::size_t MESSAGE_SIZE_LIMIT = 192u * 1024 * 1024;
// Largest header block, its empty line included.
inline constexpr std::size_t HEADER_SIZE_LIMIT = 8 * 1024;

// One thing the framer found: a whole body, or a fault in the stream
// (`error` set, `text` one line saying what, no line end).
struct FrameEvent {
  bool error = false;
  std::string text;
};

enum class FrameState : unsigned char { header, body, resync };

struct Framer {
  FrameState state = FrameState::header;
  std::string pending;  // bytes taken in and not yet consumed
  std::size_t body_size = 0;  // declared length of the body being read
  // When set, says whether a body is a whole message. Asked only of a
  // body that holds a `Content-Length:` header: one it refuses is taken
  // as a short body followed by the next message, which starts there.
  bool (*accept)(std::string_view body) = nullptr;
};

// Takes the next piece of the stream. What it completes is appended to
// `events`, in stream order. Memory held between calls is bounded by
// HEADER_SIZE_LIMIT plus the body being read; a piece holding many whole
// messages is read in one pass over it.
void feed_frames(Framer& framer, std::string_view bytes, std::vector<FrameEvent>& events);

// True when the framer holds part of a message: the stream ending now
// ends it in the middle.
[[nodiscard]] bool frame_in_progress(const Framer& framer);

// The bytes that send `body`: its header, then the body as given.
std::string frame_message(std::string_view body);

}  // namespace tabulon
