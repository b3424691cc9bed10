#include "lsp/protocol/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/protocol/json_rpc.h"

namespace tabulon {
namespace {

bool accept_json(std::string_view body) { return is_json(body); }

// Feeds `stream` in pieces of `piece` bytes; "B:body" or "E" per event.
std::vector<std::string> frame(const std::string& stream, std::size_t piece) {
  Framer framer;
  framer.accept = accept_json;
  std::vector<FrameEvent> events;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    feed_frames(framer, std::string_view(stream).substr(at, piece), events);
  }
  std::vector<std::string> out;
  for (const FrameEvent& event : events) out.push_back(event.error ? "E" : "B:" + event.text);
  return out;
}

TEST(FeedFrames, ReadsMessagesWhateverThePieces) {
  struct Case {
    std::string stream;
    std::vector<std::string> expected;
  };
  const std::string two = "Content-Length: 2\r\n\r\n{}Content-Length: 4\r\n\r\nnull";
  const Case cases[] = {
      {two, {"B:{}", "B:null"}},
      // Header names ignore case; other headers are skipped.
      {"content-length:2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n[]",
       {"B:[]"}},
      // Lone LF line ends, and blank lines between messages.
      {"Content-Length: 2\n\n{}\r\n\r\nContent-Length: 1\r\n\r\n1", {"B:{}", "B:1"}},
      // No Content-Length: an error, then the next message.
      {"Content-Type: x\r\n\r\n{}Content-Length: 2\r\n\r\n{}", {"E", "B:{}"}},
      // A length past the limit: refused, never allocated.
      {"Content-Length: 99999999999999\r\n\r\n{}Content-Length: 2\r\n\r\n{}", {"E", "B:{}"}},
      {"Content-Length: 184467440737095516160\r\n\r\nContent-Length: 2\r\n\r\n{}",
       {"E", "B:{}"}},
      {"Content-Length: twelve\r\n\r\nContent-Length: 2\r\n\r\n{}", {"E", "B:{}"}},
      // A length longer than its body: the next header inside it wins.
      {"Content-Length: 40\r\n\r\n{}Content-Length: 2\r\n\r\n{}Content-Length: 4\r\n\r\nnull",
       {"E", "B:{}", "B:null"}},
      // A body that is JSON holding the header's text is a body.
      {"Content-Length: 21\r\n\r\n\"Content-Length: 2\\n\"", {"B:\"Content-Length: 2\\n\""}},
      // Garbage before a header.
      {"garbage\r\n\r\nContent-Length: 2\r\n\r\n{}", {"E", "B:{}"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      SCOPED_TRACE(c.stream + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(c.expected, frame(c.stream, piece));
    }
  }
}

TEST(FeedFrames, HeaderWithoutEndIsBounded) {
  Framer framer;
  std::vector<FrameEvent> events;
  const std::string endless(HEADER_SIZE_LIMIT * 4, 'x');
  feed_frames(framer, endless, events);
  ASSERT_EQ(1u, events.size());
  EXPECT_TRUE(events[0].error);
  EXPECT_LT(framer.pending.size(), 64u);
  feed_frames(framer, "Content-Length: 2\r\n\r\n{}", events);
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("{}", events[1].text);
}

TEST(FeedFrames, SaysWhenTheStreamStopsMidMessage) {
  Framer framer;
  std::vector<FrameEvent> events;
  EXPECT_FALSE(frame_in_progress(framer));
  feed_frames(framer, "Content-Length: 10\r\n\r\n{\"a\"", events);
  EXPECT_TRUE(frame_in_progress(framer));
  feed_frames(framer, ":true}", events);
  EXPECT_FALSE(frame_in_progress(framer));
  ASSERT_EQ(1u, events.size());
  feed_frames(framer, "Content-Len", events);
  EXPECT_TRUE(frame_in_progress(framer));
}

TEST(FrameMessage, CountsBytesNotCharacters) {
  EXPECT_EQ("Content-Length: 4\r\n\r\n\"\xC3\xA9\"", frame_message("\"\xC3\xA9\""));
}

}  // namespace
}  // namespace tabulon
