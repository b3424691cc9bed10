/*
 * Sorts sources into COBOL, JCL and CSD, and turns the last two kinds into results for the call
 * graph. Reading takes two passes over the thread pool. The first parses the JCL of the tree and
 * of the --proc-dir directories into documents, from which one library of members is built. The
 * second expands each job against that library and reads the CSD files, so it cannot start before
 * the library is complete. Results keep the index of their source throughout, and warnings about
 * shadowed members are added at the end.
 */
#include "command/job_sources.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "command/scan_pool.h"
#include "filesystem/display_path.h"
#include "filesystem/tree_walk.h"
#include "jcl/csd_file.h"
#include "jcl/jcl_reader.h"
#include "jcl/job_expansion.h"
#include "jcl/job_file_result.h"

namespace tabulon {
namespace {

// Bytes of a named file looked at to tell JCL from COBOL.
constexpr std::size_t SNIFF_BYTES = 4096;

// A file that cannot be opened counts as not JCL, so source_kind() calls it COBOL.
bool starts_as_jcl_file(FileSystem& files, const std::string& path) {
  OpenedFile opened = files.open_sequential(path);
  if (opened.file == nullptr) return false;
  std::string start(SNIFF_BYTES, '\0');
  std::size_t got = 0;
  // One read may return fewer bytes than asked for, so reading goes on until the buffer is full or
  // a read returns 0.
  while (got < start.size()) {
    const std::size_t more = opened.file->read(
        std::span<char>(start.data() + got, start.size() - got));
    if (more == 0) break;
    got += more;
  }
  // Cuts off the unused zero bytes, so that a short file is judged by its own text alone.
  start.resize(got);
  return starts_as_jcl(start);
}

// One --proc-dir member: a file not under the PATHs.
struct LibraryFile {
  std::string path;
  std::string display;
};

std::vector<LibraryFile> list_proc_directories(
    const JobReadOptions& options, const std::vector<RunSource>& sources,
    std::vector<Warning>& run_warnings) {
  std::vector<LibraryFile> found;
  FileSystem& files = real_file_system();
  for (const std::string& directory : options.proc_directories) {
    std::vector<std::string> names;
    if (!files.list_directory(directory, names)) {
      run_warnings.push_back(Warning{
          "", 0, "PROC directory " + directory + " cannot be listed", ""});
      continue;
    }
    // Sorting makes the order in which members enter the library independent of the order the file
    // system lists them in. The directories themselves keep the order of the options.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (name.empty() || name.front() == '.') continue;
      std::string path = directory;
      if (!path.empty() && path.back() != '/') path += '/';
      path += name;
      if (!files.is_regular_file(path)) continue;
      std::string display = display_path(path);
      // A file that is also a source of the run is left out, since its document would otherwise be
      // read and added to the library a second time.
      const bool in_tree =
          std::any_of(sources.begin(), sources.end(),
                      [&](const RunSource& s) { return s.display == display; });
      if (!in_tree) found.push_back(LibraryFile{path, std::move(display)});
    }
  }
  return found;
}

}  // namespace

SourceKind source_kind(const RunSource& source, const JobReadOptions& options,
                       const std::vector<std::string>& cobol_extensions,
                       FileSystem& files) {
  // The part after the last slash: "jobs/PAY.jcl" gives "PAY.jcl", and a path without a slash is
  // taken whole.
  const std::string_view name =
      std::string_view(source.display)
          .substr(source.display.rfind('/') == std::string::npos
                      ? 0
                      : source.display.rfind('/') + 1);
  // This test comes first, so an extension added to the JCL list wins even if it is a CSD or COBOL
  // one too.
  if (has_source_extension(name, options.jcl_extensions)) {
    return SourceKind::jcl;
  }
  if (has_source_extension(name, options.csd_extensions)) {
    return SourceKind::csd;
  }
  // The text is opened only when the two cheaper tests pass, so files found by the walk cost no
  // read here.
  if (source.named && !has_source_extension(name, cobol_extensions) &&
      starts_as_jcl_file(files, source.path)) {
    return SourceKind::jcl;
  }
  return SourceKind::cobol;
}

std::vector<FileResult> read_job_sources(const std::vector<RunSource>& sources,
                                         const std::vector<SourceKind>& kinds,
                                         const JobReadOptions& options,
                                         unsigned jobs, CallGraphBuilder& graph,
                                         std::vector<Warning>& run_warnings) {
  std::vector<FileResult> results(sources.size());
  std::vector<std::size_t> jcl;  // indices of the JCL sources
  std::vector<std::size_t> all;  // of the JCL and CSD sources
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (kinds[i] == SourceKind::jcl) jcl.push_back(i);
    if (kinds[i] != SourceKind::cobol) all.push_back(i);
  }
  const std::vector<LibraryFile> library_files =
      list_proc_directories(options, sources, run_warnings);
  // Comes after the directories are listed, so one that cannot be listed is reported even in a run
  // without JCL or CSD sources.
  if (all.empty()) return results;

  // Every JCL file is read once, whether it is a job, a member or both.
  std::vector<JclDocument> documents(jcl.size() + library_files.size());
  // `documents` has its full size beforehand and each task writes only the element of its own
  // index, so the threads need no lock.
  run_in_pool(
      documents.size(), jobs,
      [&](std::size_t index, std::size_t) {
        FileSystem& files = real_file_system();
        if (index < jcl.size()) {
          const RunSource& source = sources[jcl[index]];
          documents[index] = read_jcl_file(files, source.path, source.display);
        } else {
          const LibraryFile& file = library_files[index - jcl.size()];
          documents[index] = read_jcl_file(files, file.path, file.display);
        }
      },
      {});
  JclLibrary library;
  // Goes by index, not by which thread finished first: the tree's JCL, then the --proc-dir files.
  for (const JclDocument& document : documents) {
    add_library_member(library, document);
  }
  // Maps a source index to its document, with documents.size() standing for none. For the kinds
  // cobol, jcl, csd, jcl, `jcl` is {1, 3}, `all` is {1, 2, 3}, and sources 1 and 3 map to
  // documents 0 and 1.
  std::vector<std::size_t> document_of(sources.size(), documents.size());
  for (std::size_t i = 0; i < jcl.size(); ++i) document_of[jcl[i]] = i;

  run_in_pool(
      all.size(), jobs,
      [&](std::size_t index, std::size_t) {
        const std::size_t source = all[index];
        JobFileResult read =
            kinds[source] == SourceKind::jcl
                ? expand_jobs(documents[document_of[source]], library)
                : read_csd_file(real_file_system(), sources[source].path,
                                sources[source].display);
        results[source] = job_file_result(std::move(read));
        // JCL and CSD name no copybooks: nothing goes into this list.
        std::vector<std::string> no_copybooks;
        bound_warnings(results[source], no_copybooks);
      },
      {},
      [&](std::size_t index) {
        add_to_call_graph(graph, results[all[index]]);
      });

  // Must follow the second pass, which assigns each result whole and would wipe out warnings added
  // earlier. A loser from --proc-dir matches no source and gets no warning here.
  for (const auto& [loser, winner] : library.shadowed) {
    for (std::size_t i = 0; i < jcl.size(); ++i) {
      if (sources[jcl[i]].display != loser) continue;
      results[jcl[i]].warnings.push_back(
          Warning{loser, 0,
                  "a PROC or INCLUDE member of this name is " + winner +
                      ", which calls by this name find first",
                  ""});
    }
  }
  // Members from --proc-dir show the warnings of their own reading.
  for (std::size_t i = jcl.size(); i < documents.size(); ++i) {
    for (const JclWarning& warning : documents[i].warnings) {
      run_warnings.push_back(
          Warning{documents[i].path, warning.line, warning.message, ""});
    }
  }
  return results;
}

}  // namespace tabulon
