// lsp/workspace/file_scan.h: one source read into its FileIndex.
//
// The one place where the server meets the graph libraries' reading of
// COBOL (copy/, statements/, callmodel/): it runs their reader and statement
// scanner on a source, from the disk or from the editor's text of it, and
// turns their records into the server's (lsp/workspace/file_index.h),
// with each name's range found in the source's own text and given in the
// session's position encoding. Copybooks open in the editor are read
// from their editor text too (overlays).
//
// Editor texts reach the reader through the batch's file system
// (lsp/workspace/overlay_file_system.h), so a request names only the
// path. Safe to run on several threads at once, each with its own
// IndexWorkspace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "copy/token_reader.h"
#include "statements/source_scan.h"
#include "lsp/protocol/text_position.h"
#include "lsp/workspace/file_index.h"

namespace tabulon {

// A source text is kept for finding positions only up to this size;
// beyond it (or when the file cannot be read whole) byte columns stand
// for characters.
inline constexpr std::size_t POSITION_TEXT_LIMIT = 256u * 1024 * 1024;

// What one worker reuses from file to file: the graph's reader and
// scanner storage and the text that positions are found in.
struct IndexWorkspace {
  ScanWorkspace graph;
  std::string text;  // the source's bytes, when read from the disk
  std::vector<std::size_t> line_starts;
};

struct ScanRequest {
  std::string path;  // absolute
  // The editor's text of the source (the same the cache's file system
  // gives), or nullptr when the disk's counts.
  const std::string* buffer = nullptr;
  const ReadOptions* options = nullptr;  // copy directories absolute
  PositionEncoding encoding = PositionEncoding::utf16;
  // The server's current directory, to make the reader's relative paths
  // absolute.
  std::string current_directory;
};

// Scans one source. `cache` serves the copybooks of every scan of one
// batch; a batch after a copybook changed on disk needs a new one. Never
// fails as a call: an unreadable source comes back with `read_failed`
// and its warning.
[[nodiscard]] FileIndex scan_file(IndexWorkspace& workspace,
                                  const ScanRequest& request,
                                  CopybookCache& cache);


}  // namespace tabulon
