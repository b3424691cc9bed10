// lsp/workspace/file_scan.h: one source read into its FileIndex.
//
// The one place where the server meets the graph libraries' reading of
// COBOL (cobol/ and callmodel/): it runs their reader and statement
// scanner on a source, from the disk or from the editor's text of it, and
// turns their records into the server's (lsp/workspace/file_index.h),
// with each name's range found in the source's own text and given in the
// session's position encoding. Copybooks open in the editor are read
// from their editor text too (overlays).
//
// The reader opens files by name, so an editor text is written to a file
// of the worker's private temporary directory and read from there, with
// the source's real directory searched for copybooks first, as its own
// directory would be; overlays of that directory are written beside it.
// Overlays elsewhere come from the batch's OverlaySet.
// Every path in the result is the real one. Safe to run on several
// threads at once, each with its own ScanWorkspace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cobol/token_reader.h"
#include "lsp/protocol/text_position.h"
#include "lsp/workspace/file_index.h"

namespace tabulon {

// A source text is kept for finding positions only up to this size;
// beyond it (or when the file cannot be read whole) byte columns stand
// for characters.
inline constexpr std::size_t POSITION_TEXT_LIMIT = 256u * 1024 * 1024;

// What one worker reuses from file to file. Its temporary directory is
// made on first need and removed, with what it holds, when it is
// destroyed.
struct ScanWorkspace {
  ScanWorkspace();
  ~ScanWorkspace();
  ScanWorkspace(const ScanWorkspace&) = delete;
  ScanWorkspace& operator=(const ScanWorkspace&) = delete;

  std::string text;  // the source's bytes, when read from the disk
  std::vector<std::size_t> line_starts;
  std::string temporary_directory;  // "" until made
  std::vector<std::string> written;  // files in it to remove
};

// An editor text that stands for the file at `path` (absolute).
struct Overlay {
  std::string path;
  std::string text;
};

// The overlays of one batch of scans, written once to a temporary
// directory: one subdirectory per directory that holds overlays, which a
// scan searches just before that directory, so that a COPY finds an
// overlay exactly where the search would find its file, and nowhere
// else. Removed with what it holds when destroyed.
struct OverlaySet {
  OverlaySet() = default;
  ~OverlaySet();
  OverlaySet(const OverlaySet&) = delete;
  OverlaySet& operator=(const OverlaySet&) = delete;

  std::vector<Overlay> overlays;
  std::string directory;  // "" when there are none
  // Real directory -> its subdirectory of copies.
  std::vector<std::pair<std::string, std::string>> directories;
  std::vector<std::string> written;
};

// Writes `overlays` into a new OverlaySet (an empty one when there are
// none or the temporary directory cannot be made).
void prepare_overlays(OverlaySet& set, std::vector<Overlay> overlays);

struct ScanRequest {
  std::string path;  // absolute
  // The editor's text of the source, or nullptr to read it from the disk.
  const std::string* buffer = nullptr;
  const ReadOptions* options = nullptr;  // copy directories absolute
  const OverlaySet* overlays = nullptr;  // may be nullptr
  PositionEncoding encoding = PositionEncoding::utf16;
  // The server's current directory, to make the reader's relative paths
  // absolute.
  std::string current_directory;
};

// Scans one source. `cache` serves the copybooks of every scan of one
// batch; a batch after a copybook changed on disk needs a new one. Never
// fails as a call: an unreadable source comes back with `read_failed`
// and its warning.
[[nodiscard]] FileIndex scan_file(ScanWorkspace& workspace,
                                  const ScanRequest& request,
                                  CopybookCache& cache);

// Whether `name` (a program or copybook name) is one that the runtime
// supplies: the built-in list of CICS, Language Environment, DB2, IMS and
// MQ names, or one of `extra` (names, or prefixes ending in `*`),
// ignoring case.
[[nodiscard]] bool is_system_name(std::string_view name,
                                  const std::vector<std::string>& extra);

}  // namespace tabulon
