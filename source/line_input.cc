#include "source/line_input.h"

#include <cstring>
#include <utility>

namespace tabulon {
namespace {

// A UTF-8 byte order mark, which some editors write at the start of a
// file and then never show: it is not text, and columns count after it.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

}  // namespace

std::size_t byte_order_mark_size(std::string_view text) {
  return text.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
}

void bind_file_input(LineInput& input, std::unique_ptr<SequentialFile> file,
                     char* buffer) {
  input.file = std::move(file);
  input.buffer = buffer;
  input.data = buffer;
  input.begin = 0;
  input.end = 0;
  input.at_eof = false;
  input.in_line = false;
  input.error = 0;
  input.pin = NO_PIN;
  input.blocked = false;
}

void bind_memory_input(LineInput& input, std::string_view text) {
  input.file.reset();
  input.buffer = nullptr;
  input.data = text.data();
  input.begin = byte_order_mark_size(text);
  input.end = text.size();
  input.at_eof = true;
  input.in_line = false;
  input.error = 0;
  input.pin = NO_PIN;
  input.blocked = false;
}

namespace {

// Reads into the free end of the buffer; false when nothing more comes.
bool read_more(LineInput& input) {
  if (input.at_eof) return false;
  char* buffer = input.buffer;
  const std::size_t got =
      input.file->read({buffer + input.end, SOURCE_BUFFER_SIZE - input.end});
  if (got > 0) {
    input.end += got;
    return true;
  }
  input.error = input.file->error;
  input.at_eof = true;
  return false;
}

}  // namespace

std::string_view fill_first_block(LineInput& input) {
  if (input.file != nullptr) {
    while (input.end < SOURCE_BUFFER_SIZE && read_more(input)) {
    }
  }
  const std::size_t size =
      input.file != nullptr || input.end < SOURCE_BUFFER_SIZE
          ? input.end
          : SOURCE_BUFFER_SIZE;
  if (input.begin == 0) input.begin = byte_order_mark_size({input.data, size});
  return {input.data + input.begin, size - input.begin};
}

bool next_line_piece(LineInput& input, LinePiece& piece) {
  for (;;) {
    const char* start = input.data + input.begin;
    const std::size_t held = input.end - input.begin;
    const LineEnd line_end = find_line_end(input.search, start, held);
    const bool more_to_read = input.file != nullptr && !input.at_eof;
    // A CR ends its line; so does CR LF, which takes the LF with it. A CR
    // at the end of what is held waits for the byte after it.
    const bool cr = line_end.end < held && start[line_end.end] == '\r';
    const bool cr_lf =
        cr && line_end.end + 1 < held && start[line_end.end + 1] == '\n';
    if (line_end.end < held &&
        (!cr || line_end.end + 1 < held || !more_to_read)) {
      piece = {start, line_end.end, !input.in_line, true, line_end.tab};
      input.begin += line_end.end + (cr_lf ? 2 : 1);
      input.in_line = false;
      return true;
    }
    if (!more_to_read) {
      if (held == 0 && !input.in_line) return false;
      piece = {start, held, !input.in_line, true, line_end.tab};
      input.begin = input.end;
      input.in_line = false;
      return true;
    }
    if (input.begin > 0) {
      if (input.pin < input.begin) {
        input.blocked = true;
        return false;
      }
      if (input.pin != NO_PIN) input.pin -= input.begin;
      std::memmove(input.buffer, start, held);
      input.begin = 0;
      input.end = held;
    }
    if (input.end == SOURCE_BUFFER_SIZE) {  // a line longer than the buffer
      piece = {input.data, input.end, !input.in_line, false, line_end.tab};
      input.begin = input.end;
      input.in_line = true;
      return true;
    }
    read_more(input);
  }
}

}  // namespace tabulon
