// command/source_list.h: the sources of a run and their reading.
//
// Owns the step between the walk and the graph: the walked paths put in
// the order of their display paths (each once), each source scanned on the
// pool with the run's one copybook cache into a result stored at its own
// index, and which failed reads fail the run. Leaves finding the sources
// to filesystem/tree_walk.h and reading COBOL to statements/.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "callgraph/call_graph.h"
#include "copy/token_reader.h"
#include "filesystem/tree_walk.h"
#include "model/file_result.h"

namespace tabulon {

struct RunSource {
  std::string path;     // to open (relative to the current directory)
  std::string display;  // display_path(path): in every output and message
  bool named = false;   // a PATH operand, not found by a walk
  FileIdentity identity;
};

// The walked sources sorted bytewise by display path, each file once:
// paths that lead to one file (the same display path, a symbolic link, a
// hard link; by device and inode) become the one whose display path comes
// first in byte order, a path that is no link before a link. The source
// kept is named when any of its paths was named.
std::vector<RunSource> sort_sources(const std::vector<WalkedSource>& walked);

// Scans every source on `jobs` threads (see command/scan_pool.h) with one
// copybook cache, bounds each result's warnings (bound_warnings) and hands
// its units and calls to `graph` (add_to_call_graph, on the calling
// thread) as soon as it is scanned, so that no file's records wait for
// the others, and returns the rest of the results in the order of
// `sources`, whatever order the threads finished in, with
// `unshown_missing_copybooks` at the same index: the names of the missing
// copybooks that bound_warnings took out of sight. A path of any length
// is read by that path (filesystem/file_system.h). `progress` as for
// run_in_pool. When the copies of all the sources would pass the run's
// budget (run_copy_budget in copy/token_reader.h), `copy_budget_passed`
// (when given) is set: some COPY statements were then left out, which
// ones depending on the threads, and the results are not to be shown.
// Every file is read through `files` (the system's own when nullptr).
// `tree` is what the copybook search knows of the run's tree
// (set_run_tree in copy/token_reader.h).
std::vector<FileResult> scan_sources(
    const std::vector<RunSource>& sources, const ReadOptions& options,
    unsigned jobs, CallGraphBuilder& graph,
    const std::function<void(std::size_t done, std::size_t count)>& progress,
    std::vector<std::vector<std::string>>& unshown_missing_copybooks,
    bool* copy_budget_passed = nullptr, FileSystem* files = nullptr,
    RunTree tree = {});

// Puts the warnings of `result` in order and keeps the first
// FILE_WARNING_LIMIT, as keep_shown_warnings (model/file_result.h) does,
// also of those it dropped before. The rest are counted in one warning added at the
// end, "N more warnings" on the source with no line, and their storage is
// given back. The name of each copybook that one of them says is not
// found goes, once per name (compared as COBOL names are), into
// `unshown_missing_copybooks`: those are not shown, but the summary still
// counts them as missing.
void bound_warnings(FileResult& result,
                    std::vector<std::string>& unshown_missing_copybooks);

// Whether the failed read of `source` fails the run. Not when a walk
// listed the file and it is gone by now: the tree changed under the run,
// and the output is still true of the tree as it stands. A file the user
// named always counts.
[[nodiscard]] bool read_failure_counts(const RunSource& source);

// Whether `result`, the read of `source`, failed only because the file is
// gone (read_failure_counts false). Then the result no longer reports a
// failed read: its warnings become the one "no longer exists; skipped",
// as the walk says of an entry that went away, and the run counts the
// file neither among its files nor among those not read, since the
// document is true of the tree as it now stands.
[[nodiscard]] bool forget_if_vanished(const RunSource& source,
                                      FileResult& result);

}  // namespace tabulon
