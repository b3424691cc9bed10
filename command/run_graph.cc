#include "command/run_graph.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "callgraph/call_graph.h"
#include "command/job_sources.h"
#include "command/message_text.h"
#include "command/options.h"
#include "command/project_settings.h"
#include "command/run_summary.h"
#include "command/scan_pool.h"
#include "command/source_list.h"
#include "command/system_list.h"
#include "command/tree_copybooks.h"
#include "copy/token_reader.h"
#include "filesystem/display_path.h"
#include "filesystem/file_system.h"
#include "filesystem/loaded_files.h"
#include "filesystem/output_file.h"
#include "filesystem/tree_walk.h"
#include "model/cobol_name.h"
#include "render/render.h"

namespace tabulon {
namespace {

using Clock = std::chrono::steady_clock;

// The progress line waits this long before it first shows, so that a
// quick run never flickers, and then changes at most this often.
constexpr std::chrono::milliseconds PROGRESS_DELAY{500};
constexpr std::chrono::milliseconds PROGRESS_PERIOD{250};

// What a failed write of the document to standard output shows, as GNU
// tools word it.
std::string write_error_line(int error) {
  return program_line(std::string("write error: ") + std::strerror(error));
}

// "FILE:LINE: message", "FILE: message" or "tabulon-graph: message", the
// file and the message escaped: both may hold any byte of a file name.
std::string warning_line(const Warning& warning) {
  if (warning.file.empty())
    return program_line(escaped_for_message(warning.message));
  std::string line = escaped_for_message(warning.file);
  if (warning.line != 0) {
    line += ':';
    line += std::to_string(warning.line);
  }
  line += ": ";
  line += escaped_for_message(warning.message);
  line += '\n';
  return line;
}

// The progress line on a terminal: "\r" and the text, erased the same
// way, so that it never mixes with a warning or the summary.
struct ProgressLine {
  ProgressLine(OutputSink& sink, bool on_terminal)
      : err(sink), wanted(on_terminal) {}

  OutputSink& err;
  bool wanted = false;  // stderr is a terminal and -q was not given
  Clock::time_point start = Clock::now();
  Clock::time_point last;
  bool shown = false;

  // While the walk goes on.
  void show_found(std::size_t found) {
    char text[96];
    std::snprintf(text, sizeof text, "looking for sources: %zu found", found);
    show(text);
  }

  // While the sources are read.
  void show_read(std::size_t done, std::size_t count) {
    if (done == count) return;
    char text[96];
    std::snprintf(text, sizeof text, "reading %zu of %zu files", done, count);
    show(text);
  }

  void erase() {
    if (shown) (void)write_to_sink(err, "\r\x1b[K");
    shown = false;
  }

  void show(std::string_view text) {
    if (!wanted) return;
    const Clock::time_point now = Clock::now();
    if (now - start < PROGRESS_DELAY) return;
    if (shown && now - last < PROGRESS_PERIOD) return;
    last = now;
    shown = true;
    (void)write_to_sink(err, "\r" + std::string(PROGRAM_NAME) + ": " +
                                 std::string(text) + "\x1b[K");
  }
};

void warn_about_copy_directories(const ReadOptions& options, OutputSink& err) {
  for (const std::string& directory : options.copy_directories) {
    const int error = directory_status(directory);
    if (error != 0) {
      (void)write_to_sink(err, program_line("copybook directory " +
                                            quoted_for_message(directory) +
                                            ": " + std::strerror(error)));
    }
  }
}

// Shows the warnings of every source in source order, each source's by
// file and line (command/source_list.h bounds them); "copybook NAME not
// found" once per name (compared as program names are) for the whole run.
// The missing copybooks past a source's bound count as missing without
// being shown. One write for all of them: a tree can give thousands.
void show_file_warnings(
    const std::vector<FileResult>& results,
    const std::vector<std::vector<std::string>>& unshown_missing_copybooks,
    RunCounts& counts, OutputSink& err) {
  std::set<std::string> missing;
  std::string text;
  for (const FileResult& result : results) {
    for (const Warning& warning : result.warnings) {
      if (!warning.missing_copybook.empty() &&
          !missing.insert(name_key(warning.missing_copybook)).second) {
        continue;
      }
      text += warning_line(warning);
    }
  }
  for (const std::vector<std::string>& names : unshown_missing_copybooks) {
    for (const std::string& name : names) missing.insert(name_key(name));
  }
  (void)write_to_sink(err, text);
  counts.missing_copybooks = missing.size();
}

// "tabulon-graph: no program or call named NAME" for each --callers or
// --callees NAME (once per name, compared as program names are) that is
// no program of the tree, none of its ENTRY names and no call's target:
// a typing error would otherwise look like a program nobody calls.
std::string unknown_filter_names(const CallGraph& graph,
                                 const OutputOptions& output) {
  std::set<std::string> known;
  for (const GraphNode& node : graph.nodes) {
    known.insert(name_key(node.name));
    for (const GraphEntry& entry : node.entries) {
      known.insert(name_key(entry.name));
    }
  }
  std::set<std::string> warned;
  std::string text;
  for (const std::vector<std::string>* names :
       {&output.callers, &output.callees}) {
    for (const std::string& name : *names) {
      const std::string key = name_key(name);
      if (known.contains(key) || !warned.insert(key).second) continue;
      text +=
          program_line("no program or call named " + escaped_for_message(name));
    }
  }
  return text;
}

std::string cannot_write(const std::string& path, int error) {
  return program_line("cannot write " + quoted_for_message(path) + ": " +
                      output_error_text(error));
}

// Where the document goes: standard output, a descriptor -o names, or the
// -o file, which is started before anything else happens (so that a name
// that cannot be written is refused before the tree is read) and, while
// this lives, removed again unless it was finished.
struct Document {
  OutputSink* sink = nullptr;  // nullptr: the -o file
  int descriptor = -1;
  OutputSink descriptor_sink;
  OutputFile file;

  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() { abandon_output_file(file); }
};

// Opens the document's destination; false with the message shown when it
// cannot be written.
bool open_document(Document& document, const std::string& path, OutputSink& out,
                   OutputSink& err) {
  const int named = path.empty() ? 1 : descriptor_named_by(path);
  int error = 0;
  if (named == 1) {
    document.sink = &out;
  } else if (named == 2) {
    document.sink = &err;
  } else if (named >= 0) {
    error = check_writable_descriptor(named);
    document.descriptor = named;
    document.descriptor_sink = descriptor_sink(document.descriptor);
    document.sink = &document.descriptor_sink;
  } else {
    error = start_output_file(document.file, path);
  }
  if (error == 0) return true;
  (void)write_to_sink(err, cannot_write(path, error));
  return false;
}

// The first source of the run that the -o file would replace, or nullptr.
const RunSource* source_named_by(const Document& document,
                                 const std::vector<RunSource>& sources) {
  if (document.sink != nullptr) return nullptr;
  for (const RunSource& source : sources) {
    if (output_names_file(document.file, source.identity)) return &source;
  }
  return nullptr;
}

// What the copybook search knows of the tree: its folders that hold a
// copybook (unless `search` is off), every folder, and the sources.
RunTree run_tree_of(const WalkResult& walk,
                    const std::vector<RunSource>& sources, bool search) {
  RunTree tree;
  if (search) tree.copybook_directories = walk.copybook_directories;
  tree.directories = walk.directories;
  tree.sources.reserve(sources.size());
  for (const RunSource& source : sources) {
    tree.sources.push_back(source.identity);
  }
  return tree;
}

int run_with_options(const GraphOptions& options, OutputSink& out,
                     OutputSink& err) {
  const Clock::time_point start = Clock::now();
  // The runtime's names first: a --system-file that cannot be read is a
  // usage error, told before anything is read or written.
  SystemNames system;
  std::string system_message;
  if (!system_names_of(options, real_file_system(), system, system_message)) {
    (void)write_to_sink(err, system_message);
    return EXIT_USAGE_ERROR;
  }
  ReadOptions read = options.read;
  read.system_names = &system;
  Document document;
  if (!open_document(document, options.output_file, out, err)) {
    return EXIT_NOT_READ;
  }
  warn_about_copy_directories(options.read, err);
  ProgressLine progress(err, !options.quiet && err.terminal);
  // JCL and DFHCSDUP input are sources of the tree beside the COBOL.
  std::vector<std::string> walked_extensions = options.extensions;
  for (const std::vector<std::string>* more :
       {&options.batch.jcl_extensions, &options.batch.csd_extensions}) {
    walked_extensions.insert(walked_extensions.end(), more->begin(),
                             more->end());
  }
  WalkRequest request{options.paths, walked_extensions, options.excludes,
                      [&](std::size_t found) { progress.show_found(found); },
                      options.output.unused_copybooks};
  WalkResult walk = real_file_system().walk(request);
  progress.erase();
  if (!walk.inaccessible.empty()) {
    for (const WalkWarning& path : walk.inaccessible) {
      (void)write_to_sink(
          err, program_line("cannot access " + quoted_for_message(path.path) +
                            ": " + path.text));
    }
    return EXIT_USAGE_ERROR;
  }
  std::string walk_warnings;
  for (const WalkWarning& warning : walk.warnings) {
    walk_warnings += escaped_for_message(display_path(warning.path)) + ": " +
                     escaped_for_message(warning.text) + "\n";
  }
  (void)write_to_sink(err, walk_warnings);
  bool failed = walk.incomplete;

  const std::vector<RunSource> sources = sort_sources(walk.sources);
  if (const RunSource* source = source_named_by(document, sources)) {
    (void)write_to_sink(
        err,
        program_line("cannot write " + quoted_for_message(options.output_file) +
                     ": " + quoted_for_message(source->display) +
                     " is a source of this run"));
    return EXIT_NOT_READ;
  }
  if (walk.sources.empty()) {
    std::string extensions;
    for (const std::string& extension : options.extensions) {
      extensions += extensions.empty() ? "." : ", .";
      extensions += extension;
    }
    (void)write_to_sink(err,
                        program_line("no source found (a file in a directory "
                                     "is one when its extension is " +
                                     escaped_for_message(extensions) + ")"));
  }
  CallGraphBuilder builder;
  const unsigned jobs = options.jobs == 0 ? default_job_count() : options.jobs;
  std::vector<SourceKind> kinds(sources.size(), SourceKind::cobol);
  std::vector<RunSource> cobol_sources;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    kinds[i] = source_kind(sources[i], options.batch, options.extensions,
                           real_file_system());
    if (kinds[i] == SourceKind::cobol) cobol_sources.push_back(sources[i]);
  }
  bool copy_budget_passed = false;
  std::vector<std::vector<std::string>> unshown_missing_copybooks;
  LoadedFilesRecord loaded(real_file_system());
  std::vector<FileResult> cobol_results = scan_sources(
      cobol_sources, read, jobs, builder,
      [&](std::size_t done, std::size_t count) {
        progress.show_read(done, count);
      },
      unshown_missing_copybooks, &copy_budget_passed, &loaded,
      run_tree_of(walk, sources, options.tree_copybooks));
  progress.erase();
  // A copybook is known only once it is read: a -o that names one is
  // refused before anything is written.
  if (document.sink == nullptr) {
    for (const FileIdentity& identity : output_identities(document.file)) {
      if (const std::string* copybook = loaded.loaded_as(identity)) {
        (void)write_to_sink(
            err, program_line("cannot write " +
                              quoted_for_message(options.output_file) + ": " +
                              quoted_for_message(display_path(*copybook)) +
                              " is a copybook of this run"));
        return EXIT_NOT_READ;
      }
    }
  }
  if (copy_budget_passed) {
    // Which COPY statements were left out depends on the threads, so no
    // part of the results is shown (and -o stays as it was).
    (void)write_to_sink(
        err, program_line(
                 "not done: the copies of this run would pass " +
                 std::to_string(run_copy_budget(cobol_sources.size()) >> 20) +
                 " MiB (2 MiB a source, 2048 MiB at least; each copy counts "
                 "its copybook's size and 256 bytes more)"));
    return EXIT_NOT_READ;
  }
  if (options.output.unused_copybooks) {
    add_unread_copybooks(
        builder, unread_copybooks(std::move(walk.copybooks), walk.directories,
                                  sources, loaded));
  }
  std::vector<Warning> batch_warnings;
  std::vector<FileResult> results = read_job_sources(
      sources, kinds, options.batch, jobs, builder, batch_warnings);
  for (std::size_t i = 0, next = 0; i < sources.size(); ++i) {
    if (kinds[i] == SourceKind::cobol) {
      results[i] = std::move(cobol_results[next++]);
    }
  }
  std::vector<FileResult>().swap(cobol_results);
  for (const Warning& warning : batch_warnings) {
    (void)write_to_sink(err, warning_line(warning));
  }

  RunCounts counts;
  counts.files = sources.size();
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (forget_if_vanished(sources[i], results[i])) {
      --counts.files;
      continue;
    }
    counts.lines += results[i].line_count;
    if (results[i].read_failed) {
      ++counts.files_not_read;
      failed = true;
    } else if (results[i].binary) {
      ++counts.files_not_read;  // skipped on purpose: the run goes on
    }
  }
  show_file_warnings(results, unshown_missing_copybooks, counts, err);

  std::vector<FileResult>().swap(results);
  const CallGraph graph = finish_call_graph(builder, system);
  std::string graph_warnings;
  for (const Warning& warning : graph.warnings) {
    graph_warnings += warning_line(warning);
  }
  graph_warnings += unknown_filter_names(graph, options.output);
  for (const Warning& warning : render_warnings(graph, options.output)) {
    graph_warnings += warning_line(warning);
  }
  (void)write_to_sink(err, graph_warnings);
  count_graph(graph, counts);

  // The document goes out in chunks as it is rendered, so that it never
  // stands whole in memory; -o still replaces its file only at the end,
  // and not at all when the run failed and the file holds a document,
  // unless asked.
  if (document.sink == nullptr && failed && !options.replace_on_failure &&
      output_replaces_a_file(document.file)) {
    abandon_output_file(document.file);
    (void)write_to_sink(err,
                        program_line(quoted_for_message(options.output_file) +
                                     " left as it was: the run failed"));
  } else if (document.sink == nullptr) {
    int error = 0;
    const bool written =
        render_output(graph, options.output, [&](std::string_view piece) {
          error = write_output_file(document.file, piece);
          return error == 0;
        });
    if (written) {
      error = finish_output_file(document.file);
    } else {
      abandon_output_file(document.file);
    }
    if (error != 0) {
      (void)write_to_sink(err, cannot_write(options.output_file, error));
      failed = true;
    }
  } else {
    int write_error = 0;
    if (!render_output(graph, options.output, [&](std::string_view piece) {
          if (write_to_sink(*document.sink, piece)) return true;
          write_error = errno;
          return false;
        })) {
      if (write_error == EPIPE) return EXIT_OUTPUT_CLOSED;
      (void)write_to_sink(err, write_error_line(write_error));
      failed = true;
    }
  }

  if (!options.quiet) {
    counts.seconds =
        std::chrono::duration<double>(Clock::now() - start).count();
    (void)write_to_sink(
        err, reach_text(graph, options.output) + summary_text(counts));
  }
  return failed ? EXIT_NOT_READ : EXIT_DONE;
}

}  // namespace

int run_graph(int argc, char** argv, OutputSink& out, OutputSink& err) {
  GraphOptions options;
  std::string message;
  const CommandOutcome outcome =
      parse_command_line(argc, argv, options, message);
  switch (outcome) {
    case CommandOutcome::help:
    case CommandOutcome::version:
      if (!write_to_sink(out, outcome == CommandOutcome::help
                                  ? help_text()
                                  : version_text())) {
        if (errno == EPIPE) return EXIT_OUTPUT_CLOSED;
        (void)write_to_sink(err, write_error_line(errno));
        return EXIT_NOT_READ;
      }
      return EXIT_DONE;
    case CommandOutcome::usage_error:
      (void)write_to_sink(err, message);
      (void)write_to_sink(err, TRY_HELP_LINE);
      return EXIT_USAGE_ERROR;
    case CommandOutcome::run:
      break;
  }
  std::vector<std::string> settings_messages;
  apply_path_settings(options, settings_messages);
  for (const std::string& line : settings_messages) {
    (void)write_to_sink(err, "tabulon-graph: " + line + "\n");
  }
  return run_with_options(options, out, err);
}

}  // namespace tabulon
