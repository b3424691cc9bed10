// command/run_graph.h: one whole run of tabulon-graph.
//
// run_graph is the command: it parses the command line, walks the PATHs,
// scans the sources on a pool of threads, joins them into the call graph,
// writes the chosen document to standard output or to the -o file, and
// shows the warnings, the progress line and the summary on stderr. It
// owns nothing global apart from getopt's state and, while the -o file is
// being written, the signal handlers that remove its temporary file; it
// never calls exit, so a test runs it in-process as often as it likes.
#pragma once

#include "command/output_sink.h"

namespace tabulon {

// Exit statuses of the command.
inline constexpr int EXIT_DONE = 0;         // warnings allowed
inline constexpr int EXIT_NOT_READ = 1;     // a source or the output failed
inline constexpr int EXIT_USAGE_ERROR = 2;  // the command line cannot run
// Standard output is a pipe whose reader has gone (EPIPE): nothing more
// is shown, not even the summary. main ends the process by SIGPIPE, as
// every filter in a pipeline ends; the value is the status a shell shows
// for that death.
inline constexpr int EXIT_OUTPUT_CLOSED = 141;

// Runs the command with argv[0..argc-1] (argv[0] is the program's name;
// argv must be writable, getopt_long reorders it). The document goes to
// `out` unless -o names a file; every message, the progress line and the
// summary go to `err`. Returns the exit status. The process's SIGPIPE
// disposition is the caller's business: with it ignored, a write to `out`
// that fails with EPIPE returns EXIT_OUTPUT_CLOSED at once, silently; any
// other failed write to `out` is a write error (exit 1). A -o file that
// cannot be written is always a message and exit 1.
[[nodiscard]] int run_graph(int argc, char** argv, OutputSink& out,
                            OutputSink& err);

}  // namespace tabulon
