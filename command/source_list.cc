#include "command/source_list.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <set>
#include <utility>

#include "callgraph/call_graph.h"
#include "command/scan_pool.h"
#include "filesystem/display_path.h"
#include "filesystem/file_system.h"
#include "model/cobol_name.h"
#include "statements/source_scan.h"

namespace tabulon {

std::vector<RunSource> sort_sources(const std::vector<WalkedSource>& walked) {
  struct Candidate {
    RunSource source;
    bool link = false;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(walked.size());
  for (const WalkedSource& source : walked) {
    candidates.push_back(
        Candidate{RunSource{source.path, display_path(source.path),
                            source.named, source.identity},
                  source.link});
  }
  // Each file's paths together, the one to keep first.
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) {
              if (a.source.identity != b.source.identity) {
                return a.source.identity < b.source.identity;
              }
              if (a.link != b.link) return !a.link;
              return a.source.display < b.source.display;
            });
  std::vector<RunSource> unique;
  unique.reserve(candidates.size());
  for (Candidate& candidate : candidates) {
    // An identity of inode 0 is not known (a test's made-up source).
    if (!unique.empty() && candidate.source.identity.inode != 0 &&
        unique.back().identity == candidate.source.identity) {
      unique.back().named = unique.back().named || candidate.source.named;
    } else {
      unique.push_back(std::move(candidate.source));
    }
  }
  std::sort(unique.begin(), unique.end(),
            [](const RunSource& a, const RunSource& b) {
              return a.display < b.display;
            });
  std::vector<RunSource> shown;
  shown.reserve(unique.size());
  for (RunSource& source : unique) {
    if (!shown.empty() && shown.back().display == source.display) {
      shown.back().named = shown.back().named || source.named;
    } else {
      shown.push_back(std::move(source));
    }
  }
  return shown;
}

std::vector<FileResult> scan_sources(
    const std::vector<RunSource>& sources, const ReadOptions& options,
    unsigned jobs, CallGraphBuilder& graph,
    const std::function<void(std::size_t done, std::size_t count)>& progress,
    std::vector<std::vector<std::string>>& unshown_missing_copybooks,
    bool* copy_budget_passed, FileSystem* files, RunTree tree) {
  std::vector<FileResult> results(sources.size());
  unshown_missing_copybooks.assign(sources.size(), {});
  CopybookCacheLimits limits;
  limits.run_copy_bytes = run_copy_budget(sources.size());
  const std::unique_ptr<CopybookCache> cache = make_copybook_cache(
      files != nullptr ? *files : real_file_system(), limits);
  set_run_tree(*cache, std::move(tree));
  // One workspace per worker that the pool may number.
  std::vector<ScanWorkspace> workspaces(
      std::max<std::size_t>(1, std::min<std::size_t>(jobs, sources.size())));
  // The graph's share of each result, made by the worker that read it
  // (which frees the result's records into its own heap) and taken in on
  // this thread as soon as it is made: what waits for this thread is the
  // compact part, never the records, and what the graph keeps lies in
  // this thread's memory, not spread among the workers' among the holes
  // that each file's reading leaves.
  std::vector<GraphPart> parts(sources.size());
  run_in_pool(
      sources.size(), jobs,
      [&](std::size_t index, std::size_t worker) {
        results[index] =
            scan_source_file(sources[index].path, sources[index].display,
                             options, *cache, workspaces[worker]);
        bound_warnings(results[index], unshown_missing_copybooks[index]);
        parts[index] = take_graph_part(results[index]);
      },
      progress,
      [&](std::size_t index) {
        add_to_call_graph(graph, std::move(parts[index]));
      });
  if (copy_budget_passed != nullptr) {
    *copy_budget_passed = run_copy_budget_passed(*cache);
  }
  return results;
}

void bound_warnings(FileResult& result,
                    std::vector<std::string>& unshown_missing_copybooks) {
  keep_shown_warnings(result, FILE_WARNING_LIMIT);
  DroppedWarnings& dropped = result.dropped_warnings;
  unshown_missing_copybooks = std::move(dropped.missing_copybooks);
  const std::uint64_t more = dropped.count;
  dropped = DroppedWarnings{};
  if (more == 0) return;
  result.warnings.push_back(Warning{
      result.path, 0,
      std::to_string(more) + (more == 1 ? " more warning" : " more warnings"),
      ""});
}

bool read_failure_counts(const RunSource& source) {
  return source.named || !entry_missing(source.path);
}

bool forget_if_vanished(const RunSource& source, FileResult& result) {
  if (!result.read_failed || read_failure_counts(source)) return false;
  result.read_failed = false;
  result.warnings.assign(
      1, Warning{source.display, 0, "no longer exists; skipped", ""});
  return true;
}

}  // namespace tabulon
