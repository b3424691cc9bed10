/*
 * Scans a batch of sources on several threads that draw indexes from a shared counter, so a slow
 * source does not hold up the others. Each result goes to its source's own slot, which keeps the
 * order and needs no lock. Workers share the overlay file system and one copybook cache per
 * folder, but each has its own workspace.
 */
#include "lsp/workspace/scan_batch.h"

#include <sched.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "lsp/workspace/overlay_file_system.h"

namespace tabulon {

std::vector<FileIndex> run_scan_batch(const ScanBatch& batch) {
  const std::size_t count = batch.sources.size();
  std::vector<FileIndex> results(count);
  // Declared before the caches made on it, so it is destroyed after them.
  OverlayFileSystem files(real_file_system(), batch.overlays);
  std::vector<std::unique_ptr<CopybookCache>> caches;
  caches.reserve(batch.folder_options.size());
  for (std::size_t i = 0; i < batch.folder_options.size(); ++i) {
    caches.push_back(make_copybook_cache(files));
    if (i < batch.folder_trees.size()) set_run_tree(*caches.back(), batch.folder_trees[i]);
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  // Progress comes about a hundred times at most for large batches: 250 sources give a step of 2.
  // It is called on worker threads, possibly at the same time.
  const std::size_t step = std::max<std::size_t>(1, count / 100);
  auto work = [&] {
    IndexWorkspace workspace;
    for (;;) {
      const std::size_t at = next.fetch_add(1);
      if (at >= count) return;
      const BatchSource& source = batch.sources[at];
      // After a stop the remaining sources are still drawn, and marked as failed with their path;
      // they do not count as done.
      if (batch.stop != nullptr && batch.stop->load()) {
        results[at].path = source.path;
        results[at].read_failed = true;
        continue;
      }
      const std::size_t folder =
          std::min(source.folder, batch.folder_options.size() - 1);
      ScanRequest request;
      request.path = source.path;
      const auto overlay = batch.overlays.find(source.path);
      request.buffer = overlay != batch.overlays.end() ? overlay->second : nullptr;
      request.options = &batch.folder_options[folder];
      request.encoding = batch.encoding;
      request.current_directory = batch.current_directory;
      results[at] = scan_file(workspace, request, *caches[folder]);
      const std::size_t finished = done.fetch_add(1) + 1;
      if (batch.progress && (finished % step == 0 || finished == count)) {
        batch.progress(finished, count);
      }
    }
  };
  // Must come before any work, because the folder clamp subtracts 1 from this size.
  if (batch.folder_options.empty()) return results;
  const unsigned jobs =
      std::max(1u, std::min<unsigned>(batch.jobs, static_cast<unsigned>(count)));
  if (jobs <= 1) {
    work();
    return results;
  }
  std::vector<std::thread> threads;
  threads.reserve(jobs - 1);
  // Starts at 1 because the calling thread is itself a worker.
  for (unsigned i = 1; i < jobs; ++i) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  return results;
}

unsigned batch_jobs(std::size_t sources) {
  unsigned processors = std::thread::hardware_concurrency();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    // The affinity mask counts the processors this process may use, which can be fewer than the
    // machine has.
    processors = static_cast<unsigned>(CPU_COUNT(&set));
  }
  processors = std::max(1u, std::min(processors, 64u));
  // One job per 16 sources, rounded up: 100 sources want 7, if there are that many processors.
  const std::size_t wanted = (sources + 15) / 16;
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, processors)));
}

}  // namespace tabulon
