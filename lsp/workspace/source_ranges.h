// lsp/workspace/source_ranges.h: where a name stands in a source's own
// text.
//
// The reader and the scanner give lines and byte columns; the client
// wants ranges of characters in the session's position encoding, on the
// text as the file holds it. These find a name on its line (or the next
// few, for a statement written over several), the name of a COPY, and a
// whole line, and give each as a TextRange. Without the text (too large,
// unreadable) byte columns stand for characters. Internal to
// lsp/workspace/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/protocol/text_position.h"

namespace tabulon {

// A source's text and where its lines start; `present` false when the
// text could not be had.
struct SourceText {
  std::string_view text;
  const std::vector<std::size_t>* starts = nullptr;
  bool present = false;
  PositionEncoding encoding = PositionEncoding::utf16;
};

// Where `name` stands as a whole word (or inside quotes) in `line` from
// byte `from` on, ignoring case; npos when it does not.
std::size_t find_name(std::string_view line, std::size_t from,
                      std::string_view name);

// Line `line` (1-based) of the text, its line end dropped.
std::string_view line_of(const SourceText& source, std::uint32_t line);

// The whole of line `line`, its line end left out.
TextRange whole_line(const SourceText& source, std::uint32_t line);

// The range of `name` looked for from byte column `column` (1-based) of
// `line` on, and on the next few lines; `fallback_size` bytes from the
// column when it is not found.
TextRange name_range(const SourceText& source, std::uint32_t line,
                     std::uint32_t column, std::string_view name,
                     std::size_t fallback_size);

// The name after the COPY (or INCLUDE) word on `line`, or the whole line
// when there is none to be seen.
TextRange copy_name_range(const SourceText& source, std::uint32_t line,
                          std::string* name);

// The byte offset of each line of `text` into `starts`; a final line end
// opens no line of its own.
void index_line_starts(std::string_view text, std::vector<std::size_t>& starts);

// The source's text as the disk holds it, for positions: the size it had
// when it was opened, at most POSITION_TEXT_LIMIT bytes; false when it
// cannot be opened, is no regular file or is larger. A read that fails
// part way keeps what came before.
bool read_whole_file(const std::string& path, std::string& text);

}  // namespace tabulon
