/*
 * Scans one source into a FileIndex. The token reader supplies tokens in batches, which all go to
 * the statement scanner, while COPY tokens are also noted aside; only when the reading is over are
 * the gathered records turned into protocol ranges. The steps after that build on each other: the
 * table of copybooks is needed by the COPY records, the units by the sites that refer to them by
 * index, and the COPY records by warnings that arose inside a copybook. Whatever stands in a
 * copybook is shown at the COPY of this source that brought it in.
 */
#include "lsp/workspace/file_scan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "model/cobol_name.h"
#include "model/file_result.h"
#include "model/system_names.h"
#include "statements/statement_scanner.h"
#include "statements/word_class.h"
#include "lsp/protocol/file_uri.h"
#include "lsp/workspace/job_scan.h"
#include "lsp/workspace/name_key.h"
#include "lsp/workspace/source_ranges.h"

namespace tabulon {
namespace {

constexpr std::size_t TOKEN_BATCH = 64;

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

// Tells these warnings by their wording, as no code comes with them; if either phrase changes
// where the messages are made, they fall through to "scanner".
bool is_copybook_warning_code(std::string_view message) {
  return message.find("COPY cycle") != std::string_view::npos ||
         message.find("copies itself") != std::string_view::npos;
}

}  // namespace

// Works in buffers that belong to `workspace`, such as its text and line starts, so two scans must
// not use one workspace at the same time.
FileIndex scan_file(IndexWorkspace& workspace, const ScanRequest& request,
                    CopybookCache& cache) {
  FileIndex index;
  index.path = request.path;

  // The text that positions are found in.
  SourceText source;
  source.encoding = request.encoding;
  // A buffer given with the request wins over the file on disk. If there is neither, `present`
  // keeps its default and no line starts are made.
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

  // A copy, so that setting the word class does not alter the caller's options.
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
  // Moves over only what is new: with 3 warnings in the reader and `taken` at 1, the second and
  // third go and `taken` becomes 3. The moved ones stay in the reader as husks, so `taken` must
  // never go back.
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
          // Copies the text and position out, because the next call of next_tokens fills the same
          // array again.
          copy_tokens.push_back(CopyToken{std::string(tokens[i].text),
                                          tokens[i].position, tokens[i].copybook});
        }
        scan_token(scanner, tokens[i]);
      }
    }
    take_warnings();
    finish_scan(scanner);
  }
  // Stands outside the branch so that warnings left by a failed open are kept too; after a normal
  // scan it finds nothing new unless finish_scan made the reader add some.
  take_warnings();
  index.line_count = reader.line_count;
  index.read_failed = reader.read_failed;

  // The reader's files by their real, absolute paths.
  std::vector<std::string> files;
  files.reserve(reader.files.size());
  // `files` runs parallel to reader.files, so a file number from a token indexes both. Number 0 is
  // the source itself and takes the request's path. A relative path is joined to the current
  // directory: books/A.cpy under /work becomes /work/books/A.cpy.
  for (std::size_t i = 0; i < reader.files.size(); ++i) {
    std::string path = i == 0 ? request.path : reader.files[i];
    if (path.empty() || path[0] != '/') {
      path = normal_path(request.current_directory + "/" + path);
    }
    files.push_back(std::move(path));
  }
  // Maps a path as the reader shows it to the one in `files`; a path the reader does not list is
  // kept if absolute and otherwise joined to the current directory.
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
  // Turns a file number of the reader into an index into the sorted list. With files S, /b/Z,
  // /b/A, /b/Z the list is /b/A, /b/Z, so 1 and 3 both give 1 and 2 gives 0. The search finds an
  // exact match, since the list was made from these same paths.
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
      // Starts four columns on, the length of the word COPY, so that the name is looked for behind
      // the verb.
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
  // Empties the strings of read_books, so book_of gives right answers only before this loop.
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
    // For a unit out of a copybook this is the line of the COPY in this source, since a line
    // number of the copybook would point at unrelated text here.
    const std::uint32_t line =
        indexed.from_copybook ? unit.copy_chain.front().line : unit.defined_at.line;
    indexed.line = line;
    indexed.range = whole_line(source, line);
    if (indexed.from_copybook) {
      indexed.name_range = copy_name_range(source, line, nullptr);
    } else {
      const std::string_view text = line_of(source, line);
      std::size_t from = find_name(text, 0, "PROGRAM-ID");
      // Steps over the 10 letters of PROGRAM-ID: found at offset 7, it gives 17, and the search
      // for the name starts at the 1-based column 18. On a line without the word, such as one with
      // FUNCTION-ID, it starts at column 1.
      from = from == std::string_view::npos ? 0 : from + 10;
      indexed.name_range = name_range(source, line, static_cast<std::uint32_t>(from + 1),
                                      unit.name, 0);
    }
    for (const EntryName& entry : unit.entries) {
      // The unit's name stands in unless the entry is in the same file as a unit written directly
      // in this source; a line in another file could not be found in this text.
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
    // Counted after the COPY test above, so the statements kept are numbered without gaps from 0.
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
    // What can be found on the line is the data name when the statement goes through one, not the
    // value it holds.
    const std::string written = call.data_name.empty() ? call.target : call.data_name;
    if (call.copy_chain.empty()) {
      site.range = name_range(source, call.at.line, call.column, written, 4);
    } else {
      site.range = copy_name_range(source, call.copy_chain.front().line, nullptr);
      site.copybook_at = real_path(call.at.file) + ":" + std::to_string(call.at.line);
    }
    const bool transaction = kind == SiteKind::transid;
    // A site marked resolved or open whose index lies outside the value sets is treated as having
    // no values and gets the single row below.
    const bool has_values = (call.known == TargetKnown::resolved ||
                             call.known == TargetKnown::open) &&
                            call.values < result.value_sets.size();
    // An open site with the values PAYA and PAYB gives three rows with one statement number: one
    // for each value, then one for the unknown part. Were it resolved, it would give the two
    // values alone; a literal gives just the row below.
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
      // `site` can be moved from here, as the rows for values took copies and nothing reads it
      // afterwards.
      IndexedSite row = std::move(site);
      row.target = call.target;
      row.key = transaction ? transaction_key(call.target) : name_key(call.target);
      row.unknown_part = row.known == SiteKnown::open || row.known == SiteKnown::unknown;
      // A malformed site keeps its target text for display but has no key by which it could match
      // a program.
      if (row.kind == SiteKind::malformed) row.key.clear();
      index.sites.push_back(std::move(row));
    }
  }

  // Warnings.
  for (const Warning& warning : result.warnings) {
    IndexedWarning indexed;
    indexed.message = warning.message;
    if (!warning.missing_copybook.empty()) {
      // A missing copybook that counts as a system name gives no warning at all.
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
