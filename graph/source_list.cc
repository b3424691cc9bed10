/*
 * Turns walked paths into a sorted list without repeats, then scans it on a pool of threads so
 * that a result stands at the index of its source. A separate check decides whether a source that
 * could not be read counts as a failure.
 */
#include "graph/source_list.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "callmodel/source_scan.h"
#include "graph/scan_pool.h"

namespace tabulon {
namespace {

FileResult scan_one(const RunSource& source, const ReadOptions& options,
                    CopybookCache& cache) {
  // PATH_MAX includes the closing NUL, so a path of that many bytes is already too long to open by
  // name. It is reached through a descriptor of its directory.
  if (source.path.size() < PATH_MAX) {
    return scan_source_file(source.path, source.display, options, cache);
  }
  const int directory = open_directory_of(source.path);
  if (directory < 0) {
    return scan_source_file(source.path, source.display, options, cache);
  }
  // The copybooks beside the source are found through the same short
  // name: the reader searches the directory part of the path it opened.
  const std::string short_path = "/proc/self/fd/" + std::to_string(directory) +
                                 "/" +
                                 source.path.substr(source.path.rfind('/') + 1);
  // The descriptor must stay open until the scan returns, because the short path resolves through
  // it.
  FileResult result =
      scan_source_file(short_path, source.display, options, cache);
  ::close(directory);
  return result;
}

}  // namespace

std::vector<RunSource> sort_sources(const std::vector<WalkedSource>& walked) {
  std::vector<RunSource> sources;
  sources.reserve(walked.size());
  for (const WalkedSource& source : walked) {
    sources.push_back(
        RunSource{source.path, display_path(source.path), source.named});
  }
  std::sort(sources.begin(), sources.end(),
            [](const RunSource& a, const RunSource& b) {
              return a.display < b.display;
            });
  std::vector<RunSource> unique;
  unique.reserve(sources.size());
  for (RunSource& source : sources) {
    if (!unique.empty() && unique.back().display == source.display) {
      // std::sort may leave equal display paths in either order, so the named mark is merged from
      // both.
      unique.back().named = unique.back().named || source.named;
    } else {
      unique.push_back(std::move(source));
    }
  }
  return unique;
}

std::vector<FileResult> scan_sources(
    const std::vector<RunSource>& sources, const ReadOptions& options,
    unsigned jobs,
    const std::function<void(std::size_t done, std::size_t count)>& progress) {
  // Sized in full before the pool starts: threads then write separate elements and need no lock.
  std::vector<FileResult> results(sources.size());
  const std::unique_ptr<CopybookCache> cache = make_copybook_cache();
  run_in_pool(
      sources.size(), jobs,
      [&](std::size_t index) {
        results[index] = scan_one(sources[index], options, *cache);
      },
      progress);
  return results;
}

bool read_failure_counts(const RunSource& source) {
  if (source.named) return true;
  struct stat status;
  // lstat does not follow links, so a dangling link is still there and counts.
  return ::lstat(source.path.c_str(), &status) == 0 || errno != ENOENT;
}

}  // namespace tabulon
