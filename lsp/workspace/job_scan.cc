/*
 * Turns a folder's JCL and CSD files into index records in two passes. The first reads every JCL
 * document and enters it in one library; the second expands each job against that library, or
 * reads the CSD file, and converts the outcome. Conversion loads the file's text again through the
 * same file system, because sites and warnings carry line numbers while the index wants ranges in
 * the session's encoding. The records come back in the order of the folder walk.
 */
#include "lsp/workspace/job_scan.h"

#include <algorithm>

#include "jcl/csd_file.h"
#include "jcl/jcl_reader.h"
#include "jcl/job_expansion.h"
#include "jcl/job_file_result.h"
#include "lsp/workspace/name_key.h"
#include "lsp/workspace/source_walk.h"

namespace tabulon {
namespace {

// Takes what follows the last dot, so "a.jcl.bak" counts as "bak", and compares it in lower case;
// `extensions` must therefore hold lower-case entries without the dot.
bool has_extension(const std::string& path, const std::vector<std::string>& extensions) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "/x.jcl/readme" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Line `line` (1-based) of `text`, its line end dropped.
std::string_view line_of(std::string_view text, std::uint32_t line) {
  std::size_t start = 0;
  for (std::uint32_t i = 1; i < line; ++i) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view found = text.substr(start, end - start);
  if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
  return found;
}

// The range of `name` on `line` from byte column `column` (1-based) on,
// ignoring case, or on one of the lines after it (a TSO step's program
// stands in its SYSTSIN data, below its EXEC); of the rest of the line
// when it is on none of them.
TextRange name_range(std::string_view text, std::uint32_t line, std::uint32_t column,
                     std::string_view name, PositionEncoding encoding) {
  constexpr std::uint32_t LINES_AFTER = 60;
  // An empty name skips the search and goes straight to the fallback, which is how a caller asks
  // for the whole line.
  for (std::uint32_t at_line = line; !name.empty() && at_line <= line + LINES_AFTER; ++at_line) {
    const std::string_view row = line_of(text, at_line);
    const std::string upper = name_key(row);
    // The column limits the search on the first line only; later lines are searched from their
    // start. The min keeps a column past the line's end within the row.
    const std::size_t from =
        at_line == line && column > 0 ? std::min<std::size_t>(column - 1, row.size()) : 0;
    const std::size_t at = upper.find(name_key(name), from);
    if (at == std::string::npos) continue;
    return TextRange{{at_line - 1, code_units(row.substr(0, at), encoding)},
                     {at_line - 1, code_units(row.substr(0, at + name.size()), encoding)}};
  }
  const std::string_view row = line_of(text, line);
  const std::size_t from = column > 0 ? std::min<std::size_t>(column - 1, row.size()) : 0;
  const std::uint32_t index = line > 0 ? line - 1 : 0;
  return TextRange{{index, code_units(row.substr(0, from), encoding)},
                   {index, code_units(row, encoding)}};
}

// There is no default case, so a compiler that checks switches can report an enumerator added to
// TargetKnown; the return after the switch covers values outside the enumeration.
SiteKnown known_of(TargetKnown known) {
  switch (known) {
    case TargetKnown::literal: return SiteKnown::literal;
    case TargetKnown::resolved: return SiteKnown::resolved;
    case TargetKnown::open: return SiteKnown::open;
    case TargetKnown::unknown: return SiteKnown::unknown;
  }
  return SiteKnown::unknown;
}

// Makes one IndexedSite per possible target. A call resolved to two values gives two rows that
// differ only in target and key, while any other call gives one row.
FileIndex index_of(FileSystem& files, FileResult&& result, PositionEncoding encoding) {
  FileIndex index;
  index.path = result.path;
  index.line_count = result.line_count;
  index.read_failed = result.read_failed;
  // Loading through `files` makes the ranges fit the editor's text when the file is open there.
  const LoadedFile loaded = files.load_file(result.path, 64u * 1024 * 1024);
  const std::string_view text = loaded.text;
  std::uint32_t statement = 0;
  for (const CallSite& call : result.sites) {
    IndexedSite site;
    site.caller = call.caller;
    site.kind = call.kind == CallKind::starts ? SiteKind::starts : SiteKind::exec;
    // Counted once per call, before the rows are split, so all rows of one call share the number:
    // a first call with two values gives 0, 0 and the next call gets 1.
    site.statement = statement++;
    site.known = known_of(call.known);
    site.line = call.at.line;
    site.reason = call.reason.text;
    // When the target came through a data name, that name is what stands in the source, so it is
    // searched for instead of the value.
    const std::string written = call.data_name.empty() ? call.target : call.data_name;
    site.range = name_range(text, call.at.line, call.column, written, encoding);
    if (!call.copy_chain.empty()) {
      site.copybook_at = call.at.file + ":" + std::to_string(call.at.line);
    }
    // The order of the tests matters: `values` is checked against the size before it is used as an
    // index. A resolved call without values falls to the single row below, with the call's own
    // target.
    const bool has_values = call.known == TargetKnown::resolved &&
                            call.values < result.value_sets.size() &&
                            !result.value_sets[call.values].values.empty();
    if (has_values) {
      for (const ResolvedValue& value : result.value_sets[call.values].values) {
        IndexedSite row = site;
        row.target = value.value;
        row.key = name_key(value.value);
        index.sites.push_back(std::move(row));
      }
    } else {
      site.target = call.target;
      site.key = name_key(call.target);
      site.unknown_part = site.known == SiteKnown::unknown;
      index.sites.push_back(std::move(site));
    }
  }
  for (const Warning& warning : result.warnings) {
    if (warning.message.empty()) continue;
    IndexedWarning indexed;
    indexed.code = "scanner";
    indexed.message = warning.message;
    // A warning without a line keeps the default range.
    if (warning.line > 0) {
      indexed.range = name_range(text, warning.line, 1, "", encoding);
    }
    index.warnings.push_back(std::move(indexed));
  }
  return index;
}

}  // namespace

bool is_job_file(const std::string& path) {
  return has_extension(path, JCL_EXTENSIONS) || has_extension(path, CSD_EXTENSIONS);
}

std::string transaction_key(std::string_view name) {
  // A blank never stands in a name, so no program's key is one of these.
  return "TRANSACTION " + name_key(name);
}

std::vector<FileIndex> scan_folder_jobs(FileSystem& files, const std::string& root,
                                        const FolderSettings& settings,
                                        PositionEncoding encoding,
                                        std::vector<std::string>& messages) {
  // Only the extensions are replaced in the copy; the walk gets the folder's other settings
  // unchanged.
  FolderSettings jobs = settings;
  jobs.extensions = JCL_EXTENSIONS;
  jobs.extensions.insert(jobs.extensions.end(), CSD_EXTENSIONS.begin(), CSD_EXTENSIONS.end());
  const std::vector<std::string> paths = walk_folder_sources(root, jobs, messages);
  std::vector<JclDocument> documents;
  // Maps each path to its document, with SIZE_MAX for a file that is not JCL. For a.jcl, b.csd,
  // c.prc it holds 0, SIZE_MAX, 1.
  std::vector<std::size_t> document_of(paths.size(), SIZE_MAX);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!has_extension(paths[i], JCL_EXTENSIONS)) continue;
    document_of[i] = documents.size();
    documents.push_back(read_jcl_file(files, paths[i], paths[i]));
  }
  JclLibrary library;
  // The library has to be complete before any job is expanded, since a job may call a member that
  // comes later in the walk. `documents` no longer grows from here on, so references to its
  // elements stay valid.
  for (const JclDocument& document : documents) add_library_member(library, document);
  std::vector<FileIndex> indexes;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    JobFileResult read = document_of[i] != SIZE_MAX
                             ? expand_jobs(documents[document_of[i]], library)
                             : read_csd_file(files, paths[i], paths[i]);
    FileResult result = job_file_result(std::move(read));
    // Set before index_of, which loads the text by this path.
    result.path = paths[i];
    indexes.push_back(index_of(files, std::move(result), encoding));
  }
  return indexes;
}

}  // namespace tabulon
