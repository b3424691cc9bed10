// lexer/line_cursor.cc: pieces and lines under the lexer (see
// lexer/line_cursor.h).
#include "lexer/line_cursor.h"

#include <utility>

#include "lexer/comment_entry.h"
#include "source/text_bytes.h"

namespace tabulon {
namespace {

// Takes `piece` as the current text.
void take_piece(Lexer& lexer, const LinePiece& piece) {
  lexer.piece_start = piece.data;
  lexer.p = piece.data;
  lexer.end = piece.data + piece.size;
  lexer.readable = lexer.input.data + lexer.input.end;
  lexer.piece_last = piece.last;
  lexer.piece_tab = piece.tab;
}

// The next piece of the file. Bytes that the caller pinned are copied
// before a read moves them (LineInput::pin), once: then nothing is
// pinned any more.
bool take_line_piece(Lexer& lexer, LinePiece& piece) {
  LineInput& input = lexer.input;
  for (;;) {
    if (next_line_piece(input, piece)) return true;
    if (!input.blocked) return false;
    lexer.pinned_from = input.data + input.pin;
    lexer.pinned_text.assign(lexer.pinned_from, input.begin - input.pin);
    ++lexer.pinned_moves;
    input.pin = NO_PIN;
    input.blocked = false;
  }
}

}  // namespace

SourcePosition expanded_position_at(const Lexer& lexer, const char* at) {
  return {lexer.file, lexer.line, expanded_byte(lexer.source, at) + 1,
          lexer.chain};
}

bool next_piece_of_line(Lexer& lexer) {
  while (lexer.p == lexer.end) {
    if (lexer.piece_last) return false;
    LinePiece piece;
    const std::uint64_t used =
        static_cast<std::uint64_t>(lexer.end - lexer.piece_start);
    if (!take_line_piece(lexer, piece)) {
      lexer.piece_last = true;
      return false;
    }
    lexer.piece_column += used;
    take_piece(lexer, piece);
  }
  return true;
}

bool load_line(Lexer& lexer) {
  LinePiece piece;
  for (;;) {
    // A skipped line leaves nothing to read, also once the file ends, so
    // that every later call finds the end again.
    drop_rest_of_line(lexer);
    while (lexer.input.in_line) {  // the unread rest of the last line
      if (!take_line_piece(lexer, piece)) return false;
    }
    if (!take_line_piece(lexer, piece)) return false;
    ++lexer.line_number;
    lexer.line = saturated(lexer.line_number);
    lexer.piece_column = 0;
    take_piece(lexer, piece);
    const LineText line =
        read_line_text(lexer.source, lexer.p, lexer.end, lexer.piece_tab);
    if (!lexer.source.note.empty()) [[unlikely]] {
      if (lexer.warnings != nullptr) {
        lexer.warnings->push_back(
            {*lexer.display, lexer.line, std::move(lexer.source.note), {}});
      }
      lexer.source.note.clear();
    }
    if (lexer.source.expanded_line) {
      lexer.piece_start = line.line_start;
      lexer.readable = lexer.source.expanded.data() + FIXED_TEXT_END;
    }
    if (!line.code) continue;
    lexer.p = line.begin;
    lexer.end = line.end;
    if (line.rest_dropped) lexer.piece_last = true;
    if (lexer.comment_entry) {
      if (!ends_comment_entry(lexer, line)) continue;
      lexer.comment_entry = false;
    }
    return true;
  }
}

bool continues_on_next_line(Lexer& lexer) {
  if (!lines_continue(lexer.source.format)) return false;
  for (;;) {
    if (!load_line(lexer)) return false;
    lexer.p = skip_spaces(lexer.p, lexer.end);
    if (lexer.p < lexer.end) return lexer.source.continuation;
  }
}

}  // namespace tabulon
