// lsp/workspace/source_ranges.cc: names found in a source's text (see
// lsp/workspace/source_ranges.h).
#include "lsp/workspace/source_ranges.h"

#include <algorithm>
#include <cstring>

#include "filesystem/file_system.h"
#include "lsp/workspace/file_scan.h"
#include "model/cobol_name.h"

namespace tabulon {
namespace {

bool word_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

char upper(char c) { return fold_name_byte(c); }

// The word or quoted literal that starts at or after `from` in `line`:
// [start, end) of its text (inside the quotes for a literal).
bool next_name(std::string_view line, std::size_t from, std::size_t& start,
               std::size_t& end) {
  std::size_t at = from;
  while (at < line.size() && !word_byte(line[at]) && line[at] != '\'' &&
         line[at] != '"') {
    ++at;
  }
  if (at >= line.size()) return false;
  if (line[at] == '\'' || line[at] == '"') {
    const char quote = line[at];
    start = at + 1;
    end = line.find(quote, start);
    if (end == std::string_view::npos) end = line.size();
    return true;
  }
  start = at;
  end = at;
  while (end < line.size() && word_byte(line[end])) ++end;
  return true;
}

std::uint32_t character_of(const SourceText& source, std::string_view line,
                           std::size_t byte) {
  if (!source.present) return static_cast<std::uint32_t>(byte);
  return code_units(line.substr(0, std::min(byte, line.size())), source.encoding);
}

TextRange range_on(const SourceText& source, std::uint32_t line,
                   std::size_t start, std::size_t end) {
  const std::string_view text = line_of(source, line);
  const std::uint32_t row = line > 0 ? line - 1 : 0;
  return TextRange{{row, character_of(source, text, start)},
                   {row, character_of(source, text, end)}};
}

}  // namespace

// Where `name` stands as a whole word (or inside quotes) in `line` from
// byte `from` on, ignoring case; npos when it does not.
std::size_t find_name(std::string_view line, std::size_t from,
                      std::string_view name) {
  if (name.empty() || name.size() > line.size()) return std::string_view::npos;
  for (std::size_t at = from; at + name.size() <= line.size(); ++at) {
    if (upper(line[at]) != upper(name[0])) continue;
    bool same = true;
    for (std::size_t i = 1; i < name.size() && same; ++i) {
      same = upper(line[at + i]) == upper(name[i]);
    }
    if (!same) continue;
    const bool starts = at == 0 || !word_byte(line[at - 1]) || !word_byte(name[0]);
    const std::size_t end = at + name.size();
    const bool ends = end == line.size() || !word_byte(line[end]) ||
                      !word_byte(name.back());
    if (starts && ends) return at;
  }
  return std::string_view::npos;
}

// Line `line` (1-based) of the text, its line end dropped.
std::string_view line_of(const SourceText& source, std::uint32_t line) {
  if (!source.present || line == 0 || line > source.starts->size()) return {};
  const std::size_t start = (*source.starts)[line - 1];
  std::size_t end = line < source.starts->size() ? (*source.starts)[line] - 1
                                                 : source.text.size();
  if (end < start) end = start;
  std::string_view text = source.text.substr(start, end - start);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

TextRange whole_line(const SourceText& source, std::uint32_t line) {
  return range_on(source, line, 0, line_of(source, line).size());
}

// The range of `name` looked for from byte column `column` (1-based) of
// `line` on, and on the next few lines; `fallback_size` bytes from the
// column when it is not found.
TextRange name_range(const SourceText& source, std::uint32_t line,
                     std::uint32_t column, std::string_view name,
                     std::size_t fallback_size) {
  const std::size_t from = column > 0 ? column - 1 : 0;
  for (std::uint32_t row = line; row < line + 5; ++row) {
    const std::string_view text = line_of(source, row);
    const std::size_t at = find_name(text, row == line ? from : 0, name);
    if (at != std::string_view::npos) {
      return range_on(source, row, at, at + name.size());
    }
  }
  return range_on(source, line, from, from + fallback_size);
}

// The name after the COPY (or INCLUDE) word on `line`, or the whole line
// when there is none to be seen.
TextRange copy_name_range(const SourceText& source, std::uint32_t line,
                          std::string* name) {
  const std::string_view text = line_of(source, line);
  std::size_t at = find_name(text, 0, "COPY");
  std::size_t after = at == std::string_view::npos ? at : at + 4;
  if (at == std::string_view::npos) {
    at = find_name(text, 0, "INCLUDE");
    after = at == std::string_view::npos ? at : at + 7;
  }
  std::size_t start = 0;
  std::size_t end = 0;
  if (after != std::string_view::npos && next_name(text, after, start, end)) {
    if (name != nullptr) *name = std::string(text.substr(start, end - start));
    return range_on(source, line, start, end);
  }
  return whole_line(source, line);
}

// The source's text as the disk holds it, for positions: the size it had
// when it was opened, at most POSITION_TEXT_LIMIT bytes; false when it
// cannot be opened, is no regular file or is larger. A read that fails
// part way keeps what came before.
bool read_whole_file(const std::string& path, std::string& text) {
  text.clear();
  const OpenedFile opened = real_file_system().open_sequential(path);
  if (opened.file == nullptr || opened.file->size > POSITION_TEXT_LIMIT) {
    return false;
  }
  text.resize(static_cast<std::size_t>(opened.file->size));
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t got =
        opened.file->read({text.data() + done, text.size() - done});
    if (got == 0) break;
    done += got;
  }
  text.resize(done);
  return true;
}



void index_line_starts(std::string_view text, std::vector<std::size_t>& starts) {
  starts.clear();
  starts.push_back(0);
  std::size_t at = 0;
  while (true) {
    const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
    starts.push_back(at);
  }
  // A final line end opens no line of its own.
  if (starts.size() > 1 && starts.back() == text.size()) starts.pop_back();
}

}  // namespace tabulon
