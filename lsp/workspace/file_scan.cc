#include "lsp/workspace/file_scan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "filesystem/file_system.h"
#include "model/cobol_name.h"
#include "model/file_result.h"
#include "model/system_names.h"
#include "statements/statement_scanner.h"
#include "statements/word_class.h"
#include "lsp/protocol/file_uri.h"
#include "lsp/workspace/job_scan.h"
#include "lsp/workspace/name_key.h"

namespace tabulon {
namespace {

constexpr std::size_t TOKEN_BATCH = 64;

bool word_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

char upper(char c) { return fold_name_byte(c); }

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

struct SourceText {
  std::string_view text;
  const std::vector<std::size_t>* starts = nullptr;
  bool present = false;
  PositionEncoding encoding = PositionEncoding::utf16;
};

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

// The server's kind of a site; false for a COPY, which the server takes
// from the reader's tokens instead.
bool kind_of(CallKind kind, SiteKind& out) {
  switch (kind) {
    case CallKind::call: out = SiteKind::call; return true;
    case CallKind::link: out = SiteKind::link; return true;
    case CallKind::xctl: out = SiteKind::xctl; return true;
    case CallKind::malformed: out = SiteKind::malformed; return true;
    case CallKind::function: out = SiteKind::function; return true;
    case CallKind::transid: out = SiteKind::transid; return true;
    case CallKind::exec: out = SiteKind::exec; return true;
    case CallKind::starts: out = SiteKind::starts; return true;
    case CallKind::copy: return false;
  }
  return false;
}

SiteKnown known_of(TargetKnown known) {
  switch (known) {
    case TargetKnown::literal: return SiteKnown::literal;
    case TargetKnown::resolved: return SiteKnown::resolved;
    case TargetKnown::open: return SiteKnown::open;
    case TargetKnown::unknown: return SiteKnown::unknown;
  }
  return SiteKnown::unknown;
}

// How a value came, as one line: "move FILE:LINE <- value FILE:LINE".
std::string steps_text(const ResolvedValue& value) {
  std::string text;
  for (const ResolvedStep& step : value.from) {
    if (!text.empty()) text += " <- ";
    text += std::string(step_how_name(step.how));
    if (!step.name.empty()) text += " " + step.name;
    text += " " + step.at.file + ":" + std::to_string(step.at.line);
  }
  return text;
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

bool is_copybook_warning_code(std::string_view message) {
  return message.find("COPY cycle") != std::string_view::npos ||
         message.find("copies itself") != std::string_view::npos;
}

}  // namespace

FileIndex scan_file(IndexWorkspace& workspace, const ScanRequest& request,
                    CopybookCache& cache) {
  FileIndex index;
  index.path = request.path;

  // The text that positions are found in.
  SourceText source;
  source.encoding = request.encoding;
  if (request.buffer != nullptr) {
    source.text = *request.buffer;
    source.present = true;
  } else if (read_whole_file(request.path, workspace.text)) {
    source.text = workspace.text;
    source.present = true;
  }
  if (source.present) {
    index_line_starts(source.text, workspace.line_starts);
    source.starts = &workspace.line_starts;
  }

  ReadOptions options = *request.options;
  options.word_class = scanner_word_class;

  FileResult result;
  result.path = request.path;
  TokenReader reader;
  // The COPY statements, as the reader met them.
  struct CopyToken {
    std::string name;
    SourcePosition at;
    std::uint32_t copybook = NO_COPYBOOK;
  };
  std::vector<CopyToken> copy_tokens;
  std::size_t taken = 0;
  auto take_warnings = [&] {
    for (; taken < reader.warnings.size(); ++taken) {
      result.warnings.push_back(std::move(reader.warnings[taken]));
    }
  };
  if (open_source(reader, request.path, request.path, options, cache,
                  workspace.graph.reader)) {
    StatementScanner scanner(workspace.graph.statements);
    start_scan(scanner, result, reader.files, reader.chains);
    std::array<Token, TOKEN_BATCH> tokens;
    for (;;) {
      const std::size_t count = next_tokens(reader, tokens);
      if (count == 0) break;
      if (reader.warnings.size() != taken) take_warnings();
      for (std::size_t i = 0; i < count; ++i) {
        if (tokens[i].kind == TokenKind::copy_statement) {
          copy_tokens.push_back(CopyToken{std::string(tokens[i].text),
                                          tokens[i].position, tokens[i].copybook});
        }
        scan_token(scanner, tokens[i]);
      }
    }
    take_warnings();
    finish_scan(scanner);
  }
  take_warnings();
  index.line_count = reader.line_count;
  index.read_failed = reader.read_failed;

  // The reader's files by their real, absolute paths.
  std::vector<std::string> files;
  files.reserve(reader.files.size());
  for (std::size_t i = 0; i < reader.files.size(); ++i) {
    std::string path = i == 0 ? request.path : reader.files[i];
    if (path.empty() || path[0] != '/') {
      path = normal_path(request.current_directory + "/" + path);
    }
    files.push_back(std::move(path));
  }
  auto real_path = [&](const std::string& display) -> std::string {
    if (display == request.path) return display;
    for (std::size_t i = 0; i < reader.files.size(); ++i) {
      if (reader.files[i] == display) return files[i];
    }
    if (!display.empty() && display[0] == '/') return display;
    return normal_path(request.current_directory + "/" + display);
  };

  // Every copybook read, each once; the reader's file index of each.
  std::vector<std::string> read_books(files.begin() + (files.empty() ? 0 : 1), files.end());
  std::sort(read_books.begin(), read_books.end());
  read_books.erase(std::unique(read_books.begin(), read_books.end()), read_books.end());
  auto book_of = [&](std::uint32_t file) -> std::uint32_t {
    if (file == 0 || file >= files.size()) return NO_COPYBOOK_READ;
    return static_cast<std::uint32_t>(
        std::lower_bound(read_books.begin(), read_books.end(), files[file]) -
        read_books.begin());
  };
  // COPY statements: in the source with the name's range; in a copybook
  // at the outermost COPY of the source that brought it.
  for (const CopyToken& token : copy_tokens) {
    IndexedCopy copy;
    copy.name = token.name;
    copy.copybook = token.copybook < files.size() ? book_of(token.copybook) : NO_COPYBOOK_READ;
    copy.in_source = token.at.file == 0;
    copy.at_copybook = book_of(token.at.file);
    copy.at_line = token.at.line;
    if (copy.in_source) {
      copy.range = name_range(source, token.at.line, token.at.column + 4, token.name,
                              token.name.size());
    } else if (token.at.chain < reader.chains.size() &&
               !reader.chains[token.at.chain].empty()) {
      copy.range = copy_name_range(source, reader.chains[token.at.chain].front().line,
                                   nullptr);
    }
    index.copies.push_back(std::move(copy));
  }
  index.copybooks.reserve(read_books.size());
  for (std::string& book : read_books) {
    index.copybooks.push_back(std::make_shared<const std::string>(std::move(book)));
  }

  // Units.
  for (const ProgramUnit& unit : result.programs) {
    IndexedUnit indexed;
    indexed.name = unit.name;
    indexed.key = name_key(unit.name);
    indexed.parent = unit.parent;
    indexed.from_copybook = !unit.copy_chain.empty();
    indexed.function = unit.function;
    const std::uint32_t line =
        indexed.from_copybook ? unit.copy_chain.front().line : unit.defined_at.line;
    indexed.line = line;
    indexed.range = whole_line(source, line);
    if (indexed.from_copybook) {
      indexed.name_range = copy_name_range(source, line, nullptr);
    } else {
      const std::string_view text = line_of(source, line);
      std::size_t from = find_name(text, 0, "PROGRAM-ID");
      from = from == std::string_view::npos ? 0 : from + 10;
      indexed.name_range = name_range(source, line, static_cast<std::uint32_t>(from + 1),
                                      unit.name, 0);
    }
    for (const EntryName& entry : unit.entries) {
      TextRange range = indexed.name_range;
      if (entry.at.file == unit.defined_at.file && entry.at.line > 0 &&
          !indexed.from_copybook) {
        range = name_range(source, entry.at.line, 1, entry.name, 0);
      }
      indexed.entries.push_back(IndexedEntry{entry.name, name_key(entry.name), range});
    }
    index.units.push_back(std::move(indexed));
  }
  auto unit_of = [&](const std::string& caller) -> std::uint32_t {
    // The innermost unit of that name: the last one opened before.
    for (std::size_t i = index.units.size(); i-- > 0;) {
      if (index.units[i].name == caller) return static_cast<std::uint32_t>(i);
    }
    return NO_UNIT;
  };

  // Sites: one per value of a data name (and one for an unknown part),
  // all with the statement's number.
  std::uint32_t statement = 0;
  for (const CallSite& call : result.sites) {
    SiteKind kind = SiteKind::call;
    if (!kind_of(call.kind, kind)) continue;
    IndexedSite site;
    site.unit = unit_of(call.caller);
    site.statement = statement++;
    site.kind = kind;
    site.known = known_of(call.known);
    site.data_name = call.data_name;
    site.line = call.at.line;
    if (!call.reason.text.empty()) {
      site.reason = call.reason.text;
      if (call.reason.at.line > 0) {
        site.reason += " (" + real_path(call.reason.at.file) + ":" +
                       std::to_string(call.reason.at.line) + ")";
      }
    } else if (kind == SiteKind::malformed) {
      site.reason = "no target program can be read";
    }
    const std::string written = call.data_name.empty() ? call.target : call.data_name;
    if (call.copy_chain.empty()) {
      site.range = name_range(source, call.at.line, call.column, written, 4);
    } else {
      site.range = copy_name_range(source, call.copy_chain.front().line, nullptr);
      site.copybook_at = real_path(call.at.file) + ":" + std::to_string(call.at.line);
    }
    const bool transaction = kind == SiteKind::transid;
    const bool has_values = (call.known == TargetKnown::resolved ||
                             call.known == TargetKnown::open) &&
                            call.values < result.value_sets.size();
    if (has_values) {
      for (const ResolvedValue& value : result.value_sets[call.values].values) {
        IndexedSite row = site;
        row.target = value.value;
        row.key = transaction ? transaction_key(value.value) : name_key(value.value);
        row.resolved_from = steps_text(value);
        index.sites.push_back(std::move(row));
      }
    }
    if (!has_values || call.known == TargetKnown::open) {
      IndexedSite row = std::move(site);
      row.target = call.target;
      row.key = transaction ? transaction_key(call.target) : name_key(call.target);
      row.unknown_part = row.known == SiteKnown::open || row.known == SiteKnown::unknown;
      if (row.kind == SiteKind::malformed) row.key.clear();
      index.sites.push_back(std::move(row));
    }
  }

  // Warnings.
  for (const Warning& warning : result.warnings) {
    IndexedWarning indexed;
    indexed.message = warning.message;
    if (!warning.missing_copybook.empty()) {
      if (options.system_names != nullptr &&
          is_system_name(*options.system_names, warning.missing_copybook)) {
        continue;
      }
      indexed.code = "copybook-not-found";
    } else if (is_copybook_warning_code(warning.message)) {
      indexed.code = "copy-cycle";
    } else {
      indexed.code = "scanner";
    }
    const std::string file = warning.file.empty() ? request.path : real_path(warning.file);
    if (file == request.path) {
      indexed.range = warning.line > 0 ? whole_line(source, warning.line) : TextRange{};
      if (!warning.missing_copybook.empty() && warning.line > 0) {
        indexed.range = copy_name_range(source, warning.line, nullptr);
      }
    } else {
      // In a copybook: shown at the COPY of this source that brought it.
      for (const IndexedCopy& copy : index.copies) {
        if (copy_path(index, copy) == file) {
          indexed.range = copy.range;
          break;
        }
      }
      indexed.message = file + ":" + std::to_string(warning.line) + ": " +
                        indexed.message;
    }
    index.warnings.push_back(std::move(indexed));
  }
  return index;
}

}  // namespace tabulon
