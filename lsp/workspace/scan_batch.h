// lsp/workspace/scan_batch.h: many sources scanned at once.
//
// Runs scan_file (lsp/workspace/file_scan.h) over a list of sources on a
// number of threads, each thread with its own IndexWorkspace and every
// source of one folder sharing one copybook cache made for the batch (so
// a copybook changed on disk since the last batch is read anew), all
// reading through one OverlayFileSystem of the editor's texts. Results
// come back in the order of the list, whatever order the threads finish
// in. A stop flag, checked between sources, ends the batch early; the
// sources not scanned then come back empty, with `read_failed`.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <map>

#include "copy/token_reader.h"
#include "lsp/workspace/file_scan.h"

namespace tabulon {

struct BatchSource {
  std::string path;                     // absolute
  std::size_t folder = 0;               // index into the batch's options
};

struct ScanBatch {
  std::vector<BatchSource> sources;
  std::vector<ReadOptions> folder_options;  // one per folder
  std::vector<RunTree> folder_trees;        // one per folder, or none
  // Absolute path -> the editor's text, for every file the editor has
  // open: the batch's reads of those files see these texts.
  std::map<std::string, const std::string*> overlays;
  PositionEncoding encoding = PositionEncoding::utf16;
  std::string current_directory;
  unsigned jobs = 1;  // threads; 1 scans on the calling thread
  // Told the number of sources scanned so far, from any thread, at most
  // about once per hundredth of the batch.
  std::function<void(std::size_t done, std::size_t count)> progress;
  const std::atomic<bool>* stop = nullptr;
};

[[nodiscard]] std::vector<FileIndex> run_scan_batch(const ScanBatch& batch);

// The threads a batch of `sources` sources is worth: one per 16 sources,
// at most the processors this process may use, at least 1.
[[nodiscard]] unsigned batch_jobs(std::size_t sources);

}  // namespace tabulon
