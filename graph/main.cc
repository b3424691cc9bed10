#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "graph/run_graph.h"

namespace {

// A descriptor 0, 1 or 2 that the shell left closed would be handed out
// again by the first open, and the document or a message would land in
// whatever file that is. /dev/null opened for reading holds its place:
// a write to it fails with EBADF, which the run reports like any other
// write error.
void hold_standard_descriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1) continue;
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != descriptor) ::close(held);
  }
}

}  // namespace

int main(int argc, char** argv) {
  hold_standard_descriptors();
  // A reader that goes away (`| head`) is a write error, reported and
  // counted in the exit status, not a silent death mid-document.
  ::signal(SIGPIPE, SIG_IGN);
  int out_descriptor = STDOUT_FILENO;
  int err_descriptor = STDERR_FILENO;
  tabulon::OutputSink out = tabulon::descriptor_sink(out_descriptor);
  tabulon::OutputSink err = tabulon::descriptor_sink(err_descriptor);
  return tabulon::run_graph(argc, argv, out, err);
}
