// lsp/workspace/file_index.h: what the server keeps of one source file.
//
// A FileIndex is the server's own record of a scanned source: its program
// units, every call site with the range of its target in the source's
// own text, every COPY it reads, and the scanner's warnings, all with
// protocol positions in the session's encoding, so that a request is
// answered from these records without reading any file again. It is made
// by lsp/workspace/file_scan.h from the graph libraries' records and
// holds nothing of theirs, so that a change of their types touches only
// that file. Names are kept as written; `key` is the matching form of a
// name (program_key: ASCII upper case, trailing blanks dropped).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lsp/protocol/text_position.h"

namespace tabulon {

// The statement a site stands for.
enum class SiteKind : std::uint8_t {
  call, link, xctl, malformed, function, transid, exec, starts,
};

// How a site's target is known.
enum class SiteKnown : std::uint8_t { literal, resolved, open, unknown };

std::string_view site_kind_name(SiteKind kind);

struct FileIndex;
struct IndexedCopy;
// The copybook a COPY read, "" when none was found.
const std::string& copy_path(const FileIndex& file, const IndexedCopy& copy);
// The file that holds a COPY statement: the source, or a copybook.
const std::string& copy_at_path(const FileIndex& file, const IndexedCopy& copy);
std::string_view site_known_name(SiteKnown known);

inline constexpr std::uint32_t NO_UNIT = UINT32_MAX;

struct IndexedEntry {
  std::string name;
  std::string key;
  TextRange range;  // the name where it is written, or its unit's name
};

struct IndexedUnit {
  std::string name;
  std::string key;
  std::uint32_t line = 0;  // 1-based line of its PROGRAM-ID
  TextRange range;         // the whole PROGRAM-ID line
  TextRange name_range;    // the name on it
  std::vector<IndexedEntry> entries;
  std::string parent;
  bool from_copybook = false;  // its PROGRAM-ID came through COPY
  bool function = false;       // opened by FUNCTION-ID
};

// One target of one statement: a statement through a data name with
// several values is several sites, each with its own target, all with the
// same `statement` number.
struct IndexedSite {
  std::uint32_t unit = NO_UNIT;  // the caller, in FileIndex::units
  // A caller that is no unit: the job step ("JOB:STEP") of an exec site,
  // the transaction of a starts site; "" otherwise.
  std::string caller;
  std::uint32_t statement = 0;
  SiteKind kind = SiteKind::call;
  SiteKnown known = SiteKnown::literal;
  // The program this site reaches (a literal, or one value of the data
  // name); for an unknown site, and the unknown part of an open one, the
  // data name, with `unknown_part` set.
  std::string target;
  // name_key of the target; for a transid site, transaction_key
  // (lsp/workspace/job_scan.h), so that a transaction and a program of
  // one name stay apart.
  std::string key;
  bool unknown_part = false;
  std::string data_name;
  std::string resolved_from;  // how the value came, as text; "" if literal
  std::string reason;         // why the target is (partly) not known
  std::uint32_t line = 0;     // 1-based line of the verb in its own file
  // The target as written, in this source: where the statement stands in
  // a copybook, the name of the outermost COPY that brought it.
  TextRange range;
  // For a statement inside a copybook: "PATH:LINE" of the statement.
  std::string copybook_at;
};

inline constexpr std::uint32_t NO_COPYBOOK_READ = UINT32_MAX;

// One COPY or EXEC SQL INCLUDE. The paths it names are indices into its
// FileIndex's `copybooks`, so that the many COPYs of a tree cost no
// path each (copy_path says which).
struct IndexedCopy {
  std::string name;  // as written
  // The copybook read, or NO_COPYBOOK_READ when none was found.
  std::uint32_t copybook = NO_COPYBOOK_READ;
  // Where the COPY statement stands: in this source (`in_source`), with
  // `range` the name on its line, or in the copybook `at_copybook` at
  // `at_line`, with `range` the outermost COPY of this source.
  bool in_source = true;
  std::uint32_t at_copybook = NO_COPYBOOK_READ;
  std::uint32_t at_line = 0;  // 1-based
  TextRange range;
};

struct IndexedWarning {
  TextRange range;
  std::string code;     // a diagnostic code, see lsp/features/diagnostics.h
  std::string message;  // with the place when it is not this file
};

struct FileIndex {
  std::string path;  // absolute
  std::vector<IndexedUnit> units;
  std::vector<IndexedSite> sites;  // in source order
  std::vector<IndexedCopy> copies;
  std::vector<IndexedWarning> warnings;
  // Every copybook read, absolute paths, sorted, each once: the files whose
  // change makes this one be scanned again. Shared: the workspace keeps
  // one string per path (put_file).
  std::vector<std::shared_ptr<const std::string>> copybooks;
  std::uint64_t line_count = 0;
  bool read_failed = false;
};

}  // namespace tabulon
