// command/job_sources.h: the batch jobs and CICS definitions of a run.
//
// Owns the step between the walk and the graph for the sources that are
// not COBOL: which sources are JCL (by extension, or for a file named on
// the command line by its first statement) and which DFHCSDUP input
// (.csd), the JCL of the tree and of the --proc-dir directories read on
// the pool into the one library the jobs call their PROCs and INCLUDE
// members from, and each job file expanded (jcl/job_expansion.h) and each
// CSD file read (jcl/csd_file.h) into its FileResult, handed to the graph
// as soon as it is made. Leaves the rules of JCL and DFHCSDUP to jcl/ and
// csd/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "callgraph/call_graph.h"
#include "command/source_list.h"
#include "filesystem/file_system.h"
#include "model/file_result.h"

namespace tabulon {

struct JobReadOptions {
  // Extensions of JCL files (lower case, no dot); --jcl-ext adds to them.
  std::vector<std::string> jcl_extensions{"jcl", "prc", "proc"};
  // Extensions of DFHCSDUP input.
  std::vector<std::string> csd_extensions{"csd"};
  // --proc-dir: directories whose files are PROC and INCLUDE members
  // (every regular file, whatever its name), after those of the tree.
  std::vector<std::string> proc_directories;
};

enum class SourceKind : std::uint8_t { cobol, jcl, csd };

// What `source` holds: JCL or CSD by its extension; a file named on the
// command line with none of these nor of `cobol_extensions` is JCL when
// its first record that is not blank starts with `//` (read through
// `files`), COBOL otherwise.
[[nodiscard]] SourceKind source_kind(
    const RunSource& source, const JobReadOptions& options,
    const std::vector<std::string>& cobol_extensions, FileSystem& files);

// Reads the JCL and CSD sources of `sources` (`kinds` says which, by
// index; COBOL ones are skipped) on `jobs` threads and hands each result
// to `graph` on the calling thread. Returns the results in the order of
// `sources` (an empty result for a COBOL source), and in `run_warnings`
// what concerns no one source (a --proc-dir that cannot be listed) as
// lines for stderr. Memory grows with the statements of the JCL, never
// with its in-stream data.
std::vector<FileResult> read_job_sources(const std::vector<RunSource>& sources,
                                         const std::vector<SourceKind>& kinds,
                                         const JobReadOptions& options,
                                         unsigned jobs, CallGraphBuilder& graph,
                                         std::vector<Warning>& run_warnings);

}  // namespace tabulon
