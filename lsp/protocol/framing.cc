#include "lsp/protocol/framing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace tabulon {
namespace {

constexpr std::string_view LENGTH_HEADER{"content-length:"};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Where `Content-Length:` starts in `text` (any case), or npos.
std::size_t find_length_header(std::string_view text) {
  if (text.size() < LENGTH_HEADER.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + LENGTH_HEADER.size() <= text.size(); ++i) {
    if ((text[i] | 0x20) != 'c') continue;
    if (equal_ignoring_case(text.substr(i, LENGTH_HEADER.size()),
                            LENGTH_HEADER)) {
      return i;
    }
  }
  return std::string_view::npos;
}

void add_error(std::vector<FrameEvent>& events, std::string text) {
  events.push_back(FrameEvent{true, std::move(text)});
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' ||
                           text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The end of the header block in `text`: the offset just past its empty
// line, or npos while it is not complete. Lines may end in CR LF (as the
// protocol says) or in a lone LF, which some clients write.
std::size_t header_end(std::string_view text) {
  std::size_t line_start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', line_start);
    if (end == std::string_view::npos) return std::string_view::npos;
    std::string_view line = text.substr(line_start, end - line_start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return end + 1;
    line_start = end + 1;
  }
}

enum class HeaderVerdict : std::uint8_t { body, skip };

// Reads the header block `block` into the declared length. A fault is
// reported and the message skipped.
HeaderVerdict read_header(std::string_view block, std::size_t& length,
                          std::vector<FrameEvent>& events) {
  bool found = false;
  std::size_t line_start = 0;
  while (line_start < block.size()) {
    std::size_t end = block.find('\n', line_start);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = trim(block.substr(line_start, end - line_start));
    line_start = end + 1;
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      add_error(events, "header line without a colon");
      return HeaderVerdict::skip;
    }
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (!equal_ignoring_case(name, "content-length")) continue;
    std::uint64_t number = 0;
    const auto [rest, failure] =
        std::from_chars(value.data(), value.data() + value.size(), number);
    if (failure == std::errc::result_out_of_range ||
        (failure == std::errc() && rest == value.data() + value.size() &&
         number > MESSAGE_SIZE_LIMIT)) {
      add_error(events, "Content-Length " + std::string(value.substr(0, 40)) +
                            " is more than the limit of " +
                            std::to_string(MESSAGE_SIZE_LIMIT) + " bytes");
      return HeaderVerdict::skip;
    }
    if (failure != std::errc() || rest != value.data() + value.size()) {
      add_error(events, "Content-Length is not a number");
      return HeaderVerdict::skip;
    }
    length = static_cast<std::size_t>(number);
    found = true;
  }
  if (!found) {
    add_error(events, "header without Content-Length");
    return HeaderVerdict::skip;
  }
  return HeaderVerdict::body;
}

}  // namespace

void feed_frames(Framer& framer, std::string_view bytes,
                 std::vector<FrameEvent>& events) {
  std::string& pending = framer.pending;
  pending.append(bytes);
  std::size_t at = 0;  // what comes before is consumed
  for (;;) {
    const std::string_view rest = std::string_view(pending).substr(at);
    if (framer.state == FrameState::body) {
      if (rest.size() < framer.body_size) break;
      const std::string_view body = rest.substr(0, framer.body_size);
      // A declared length longer than its body runs into the next
      // message: when the body is no message and holds a header, the
      // header starts the next one.
      const std::size_t inner = find_length_header(body);
      if (inner != std::string_view::npos && framer.accept != nullptr &&
          !framer.accept(body)) {
        add_error(events, "a body of " + std::to_string(body.size()) +
                              " bytes is no message; reading on at the "
                              "Content-Length header inside it");
        at += inner;
        framer.body_size = 0;
        framer.state = FrameState::header;
        continue;
      }
      events.push_back(FrameEvent{false, std::string(body)});
      at += framer.body_size;
      framer.body_size = 0;
      framer.state = FrameState::header;
      continue;
    }
    if (framer.state == FrameState::resync) {
      const std::size_t found = find_length_header(rest);
      if (found == std::string_view::npos) {
        // Keep only a tail that could be the start of the header.
        const std::size_t keep = LENGTH_HEADER.size() - 1;
        if (rest.size() > keep) at += rest.size() - keep;
        break;
      }
      at += found;
      framer.state = FrameState::header;
      continue;
    }
    // Blank lines between messages are no fault.
    std::size_t blank = 0;
    while (blank < rest.size() && (rest[blank] == '\r' || rest[blank] == '\n')) {
      ++blank;
    }
    if (blank > 0) {
      at += blank;
      continue;
    }
    const std::size_t end = header_end(rest);
    if (end == std::string_view::npos || end > HEADER_SIZE_LIMIT) {
      if (rest.size() > HEADER_SIZE_LIMIT) {
        add_error(events, "header longer than " +
                              std::to_string(HEADER_SIZE_LIMIT) + " bytes");
        framer.state = FrameState::resync;
        at += 1;  // never find this header again
        continue;
      }
      break;
    }
    std::size_t length = 0;
    const HeaderVerdict verdict = read_header(rest.substr(0, end), length, events);
    if (verdict == HeaderVerdict::skip) {
      // A header of the next message may stand inside the faulty block
      // (after a body that ran short, say): look from its second byte.
      framer.state = FrameState::resync;
      at += 1;
      continue;
    }
    at += end;
    framer.state = FrameState::body;
    framer.body_size = length;
  }
  pending.erase(0, at);
  if (pending.empty()) pending.shrink_to_fit();
}

bool frame_in_progress(const Framer& framer) {
  if (framer.state == FrameState::body) return true;
  if (framer.state == FrameState::resync) return false;
  for (const char c : framer.pending) {
    if (c != '\r' && c != '\n') return true;
  }
  return false;
}

std::string frame_message(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

}  // namespace tabulon
