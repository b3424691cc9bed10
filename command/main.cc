#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "command/run_graph.h"
#include "textio/file_replacement.h"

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

// An allocation that fails, on any thread, ends the process here: the
// code runs without exceptions, so std::bad_alloc would abort it with no
// word and leave the -o file's temporary file behind. Only what is safe
// while the heap is exhausted and other threads run: no allocation, no
// lock.
void end_out_of_memory() {
  // Two threads may run out at once: the first one says so and ends the
  // process, the others wait for it.
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  if (ending.test_and_set()) {
    for (;;) ::pause();
  }
  tabulon::remove_pending_replacement();
  static constexpr char MESSAGE[] = "tabulon-graph: out of memory\n";
  const ssize_t written = ::write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1);
  static_cast<void>(written);
  ::_exit(tabulon::EXIT_NOT_READ);
}

}  // namespace

int main(int argc, char** argv) {
  hold_standard_descriptors();
  std::set_new_handler(end_out_of_memory);
  // A SIGPIPE that the run's own write raises comes back as EPIPE while
  // the run goes on, so that a reader that goes away (`| head`) reaches
  // the one place that writes the document, never a death in the middle
  // of a thread. The run then ends as a filter ends: by SIGPIPE,
  // silently, unless whoever started it had SIGPIPE ignored, which asks
  // for a write error instead. A SIGPIPE sent by another process still
  // ends the run at once, as any ending signal does.
  struct sigaction inherited {};
  ::sigaction(SIGPIPE, nullptr, &inherited);
  if (inherited.sa_handler != SIG_IGN) tabulon::ignore_own_broken_pipes();
  // A file size limit (ulimit -f) would otherwise kill the process in the
  // middle of writing the -o file and leave its temporary file behind;
  // ignored, the write fails with EFBIG like any other, the temporary
  // file is removed and the old file stays as it was.
  ::signal(SIGXFSZ, SIG_IGN);
  int out_descriptor = STDOUT_FILENO;
  int err_descriptor = STDERR_FILENO;
  tabulon::OutputSink out = tabulon::descriptor_sink(out_descriptor);
  tabulon::OutputSink err = tabulon::descriptor_sink(err_descriptor);
  const int status = tabulon::run_graph(argc, argv, out, err);
  if (status != tabulon::EXIT_OUTPUT_CLOSED) return status;
  if (inherited.sa_handler != SIG_IGN) {
    ::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
  }
  const std::string message =
      std::string("tabulon-graph: write error: ") + std::strerror(EPIPE) + "\n";
  (void)tabulon::write_to_sink(err, message);
  return tabulon::EXIT_NOT_READ;
}
