/*
 * Turns the command line into an exit status: help and version text go to the normal sink, a usage
 * message to the error sink.
 */
#include "graph/run_graph.h"

#include <string>

#include "graph/options.h"

namespace tabulon {

int run_graph(int argc, char** argv, OutputSink& out, OutputSink& err) {
  GraphOptions options;
  std::string message;
  switch (parse_command_line(argc, argv, options, message)) {
    case CommandOutcome::help:
      // When the write returns false, the status is EXIT_NOT_READ, not EXIT_DONE.
      return write_to_sink(out, help_text()) ? EXIT_DONE : EXIT_NOT_READ;
    case CommandOutcome::version:
      return write_to_sink(out, version_text()) ? EXIT_DONE : EXIT_NOT_READ;
    case CommandOutcome::usage_error:
      (void)write_to_sink(err, message);
      (void)write_to_sink(err, TRY_HELP_LINE);
      return EXIT_USAGE_ERROR;
    case CommandOutcome::run:
      break;
  }
  return EXIT_DONE;
}

}  // namespace tabulon
