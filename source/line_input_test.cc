#include "source/line_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tabulon {
namespace {

// A file that gives at most `chunk` bytes a read, as a pipe or a slow
// disk may.
class ChunkedFile final : public SequentialFile {
 public:
  ChunkedFile(std::string text, std::size_t chunk)
      : text_(std::move(text)), chunk_(chunk) {
    size = text_.size();
  }
  std::size_t read(std::span<char> buffer) override {
    const std::size_t count =
        std::min({buffer.size(), chunk_, text_.size() - at_});
    std::copy_n(text_.data() + at_, count, buffer.data());
    at_ += count;
    return count;
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

struct Piece {
  std::string text;
  bool first = false;
  bool last = false;
  bool tab = false;
  bool operator==(const Piece&) const = default;
};

// The pieces of `text` read in chunks of `chunk` bytes. With `pinned`,
// the pieces are pinned in runs of `hold` + 1, each from its first piece
// on, or with `ahead` from the first byte not yet delivered, and each
// piece must still hold its bytes when the pin ends; a blocked read copies
// nothing here, only drops the pin.
std::vector<Piece> pieces_of(const std::string& text, std::size_t chunk,
                             bool pinned, std::size_t hold, bool ahead) {
  std::vector<char> buffer(SOURCE_BUFFER_SIZE);
  LineInput input;
  bind_file_input(input, std::make_unique<ChunkedFile>(text, chunk),
                  buffer.data());
  (void)fill_first_block(input);
  std::vector<Piece> pieces;
  struct Held {
    const char* data;
    std::size_t index;
  };
  std::vector<Held> held;  // the pieces viewed since the pin was set
  LinePiece piece;
  for (;;) {
    if (pinned && held.size() > hold) {
      for (const Held& h : held) {
        EXPECT_EQ(pieces[h.index].text,
                  std::string(h.data, pieces[h.index].text.size()));
      }
      held.clear();
      input.pin = NO_PIN;
    }
    if (pinned && ahead && input.pin == NO_PIN) input.pin = input.begin;
    if (!next_line_piece(input, piece)) {
      if (!input.blocked) break;
      EXPECT_TRUE(pinned);
      for (const Held& h : held) {  // nothing moved yet
        EXPECT_EQ(pieces[h.index].text,
                  std::string(h.data, pieces[h.index].text.size()));
      }
      held.clear();
      input.pin = NO_PIN;
      input.blocked = false;
      continue;
    }
    if (pinned && input.pin == NO_PIN) {
      input.pin = static_cast<std::size_t>(piece.data - input.data);
    }
    if (pinned) held.push_back({piece.data, pieces.size()});
    pieces.push_back(
        {std::string(piece.data, piece.size), piece.first, piece.last,
         piece.tab});
  }
  return pieces;
}

// Pinning changes no piece, and pinned bytes stay where they were until
// the pin is dropped: lines of every length around the buffer's size, in
// reads of several sizes, LF, CR LF and CR line ends.
TEST(NextLinePiece, PinnedBytesStayAndPiecesAreTheSame) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    while (text.size() < 3 * SOURCE_BUFFER_SIZE) {
      const std::size_t length =
          random() % 4 == 0 ? SOURCE_BUFFER_SIZE - 8 + random() % 16
                            : random() % 200;
      for (std::size_t i = 0; i < length; ++i) {
        text += random() % 50 == 0 ? '\t' : static_cast<char>('A' + i % 26);
      }
      const char* const ends[] = {"\n", "\r\n", "\r"};
      text += ends[random() % 3];
    }
    const std::size_t chunk = round % 2 == 0 ? SOURCE_BUFFER_SIZE : 1000;
    const std::vector<Piece> plain = pieces_of(text, chunk, false, 0, false);
    for (const std::size_t hold : {0, 1, 5}) {
      for (const bool ahead : {false, true}) {
        SCOPED_TRACE(round * 100 + hold * 10 + ahead);
        EXPECT_EQ(plain, pieces_of(text, chunk, true, hold, ahead));
      }
    }
  }
}

}  // namespace
}  // namespace tabulon
