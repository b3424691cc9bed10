#include "command/source_list.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "callgraph/call_graph.h"
#include "command/scan_pool.h"
#include "statements/source_scan.h"

namespace tabulon {
namespace {

void replace_all(std::string& text, const std::string& from,
                 const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Puts the source's own directory back where the reader saw the short
// name of a long path: in the files of the calls, units, copy chains and
// warnings, and in the "move FILE:LINE" texts that name them.
void restore_directory(FileResult& result, const std::string& short_prefix,
                       const std::string& directory) {
  const auto restore = [&](std::string& file) {
    if (file.starts_with(short_prefix)) {
      file.replace(0, short_prefix.size(), directory);
    }
  };
  for (ProgramUnit& unit : result.programs) {
    restore(unit.defined_at.file);
    for (FilePlace& place : unit.copy_chain) restore(place.file);
  }
  for (CallRecord& call : result.calls) {
    restore(call.at.file);
    for (FilePlace& place : call.copy_chain) restore(place.file);
    replace_all(call.resolved_from, " " + short_prefix, " " + directory);
  }
  for (Warning& warning : result.warnings) {
    restore(warning.file);
    replace_all(warning.message, short_prefix, directory);
  }
}

// The directories of the sources whose paths are too long to open by
// name, each opened once and kept open until every source is read. The
// reader and its copybook cache know a file by the path it was opened
// by: while a descriptor stays open its number names one directory only,
// so /proc/self/fd/N/NAME never means two different files in one run.
struct LongDirectories {
  std::mutex mutex;
  std::map<std::string, int> descriptors;  // directory path -> open one

  LongDirectories() = default;
  LongDirectories(const LongDirectories&) = delete;
  LongDirectories& operator=(const LongDirectories&) = delete;
  ~LongDirectories() {
    for (const auto& [path, descriptor] : descriptors) {
      if (descriptor >= 0) ::close(descriptor);
    }
  }

  // The "/proc/self/fd/N/" that stands for the directory of `path`, ""
  // when it cannot be opened.
  std::string short_prefix(const std::string& path) {
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    const std::lock_guard<std::mutex> lock(mutex);
    auto [entry, added] = descriptors.try_emplace(directory, -1);
    if (added) entry->second = open_directory_of(path);
    if (entry->second < 0) return "";
    return "/proc/self/fd/" + std::to_string(entry->second) + "/";
  }
};

FileResult scan_one(const RunSource& source, const ReadOptions& options,
                    CopybookCache& cache, ScanWorkspace& workspace,
                    LongDirectories& long_directories) {
  if (source.path.size() < PATH_MAX) {
    return scan_source_file(source.path, source.display, options, cache,
                            workspace);
  }
  const std::string short_prefix = long_directories.short_prefix(source.path);
  if (short_prefix.empty()) {
    return scan_source_file(source.path, source.display, options, cache,
                            workspace);
  }
  // The copybooks beside the source are found through the same short
  // name: the reader searches the directory part of the path it opened.
  FileResult result = scan_source_file(
      short_prefix + source.path.substr(source.path.rfind('/') + 1),
      source.display, options, cache, workspace);
  restore_directory(result, short_prefix,
                    source.display.substr(0, source.display.rfind('/') + 1));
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
      unique.back().named = unique.back().named || source.named;
    } else {
      unique.push_back(std::move(source));
    }
  }
  return unique;
}

std::vector<FileResult> scan_sources(
    const std::vector<RunSource>& sources, const ReadOptions& options,
    unsigned jobs, CallGraphBuilder& graph,
    const std::function<void(std::size_t done, std::size_t count)>& progress) {
  std::vector<FileResult> results(sources.size());
  const std::unique_ptr<CopybookCache> cache = make_copybook_cache();
  LongDirectories long_directories;
  // One workspace per worker that the pool may number.
  std::vector<ScanWorkspace> workspaces(
      std::max<std::size_t>(1, std::min<std::size_t>(jobs, sources.size())));
  run_in_pool(
      sources.size(), jobs,
      [&](std::size_t index, std::size_t worker) {
        results[index] = scan_one(sources[index], options, *cache,
                                  workspaces[worker], long_directories);
        bound_warnings(results[index]);
      },
      progress,
      // The graph's share of a result is taken on this thread as soon as
      // the result is made: the records never pile up, and what the graph
      // keeps lies in this thread's memory, not spread among the workers'
      // among the holes that each file's reading leaves.
      [&](std::size_t index) { add_to_call_graph(graph, results[index]); });
  return results;
}

void bound_warnings(FileResult& result) {
  std::vector<Warning>& warnings = result.warnings;
  std::stable_sort(
      warnings.begin(), warnings.end(),
      [](const Warning& a, const Warning& b) { return a.line < b.line; });
  if (warnings.size() <= FILE_WARNING_LIMIT) return;
  const std::size_t more = warnings.size() - FILE_WARNING_LIMIT;
  std::vector<Warning> kept(
      std::make_move_iterator(warnings.begin()),
      std::make_move_iterator(warnings.begin() +
                              static_cast<std::ptrdiff_t>(FILE_WARNING_LIMIT)));
  kept.push_back(Warning{
      result.path, 0,
      std::to_string(more) + (more == 1 ? " more warning" : " more warnings"),
      ""});
  std::set<std::string> names;
  for (std::size_t i = FILE_WARNING_LIMIT; i < warnings.size(); ++i) {
    const std::string& name = warnings[i].missing_copybook;
    if (!name.empty() && names.insert(program_key(name)).second) {
      kept.push_back(Warning{result.path, 0, "", name});
    }
  }
  warnings = std::move(kept);
}

bool read_failure_counts(const RunSource& source) {
  if (source.named) return true;
  struct stat status;
  return ::lstat(source.path.c_str(), &status) == 0 || errno != ENOENT;
}

bool forget_if_vanished(const RunSource& source, FileResult& result) {
  if (!result.read_failed || read_failure_counts(source)) return false;
  result.read_failed = false;
  result.warnings.assign(
      1, Warning{source.display, 0, "no longer exists; skipped", ""});
  return true;
}

}  // namespace tabulon
