// bench/run_timed.cc: wall time and peak memory of one command.
//
// Starts the command (no shell in between), waits for it and prints one
// line: the wall time in nanoseconds, the peak resident set size in KiB
// and the exit status, e.g. "1234567 1536 0". The clock runs from just
// before the spawn to just after the wait, so the figure holds the start
// and the end of the process and nothing of the calling script.
//
// The peak RSS is what the kernel reports for the child (wait4), the same
// number GNU time shows. It cannot be lower than this program's own
// resident size at the spawn, which is why it uses the C library
// only and stays small; /bin/true measured the same way shows that floor.
//
// Usage: run_timed [--stdout FILE] -- COMMAND [ARG...]
// Standard output of the command goes to FILE (default: inherited).
// Output to /dev/null is avoided on purpose by the caller: GNU grep stops
// at its first match when it sees that its output is /dev/null.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

int usage() {
  std::fputs("usage: run_timed [--stdout FILE] -- COMMAND [ARG...]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* output = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(argv[i], "--stdout") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else {
      return usage();
    }
  }
  if (i >= argc) return usage();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output != nullptr) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output,
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }

  const long long start = now_ns();
  pid_t child = 0;
  const int failure =
      posix_spawnp(&child, argv[i], &actions, nullptr, argv + i, environ);
  if (failure != 0) {
    std::fprintf(stderr, "run_timed: %s: %s\n", argv[i],
                 std::strerror(failure));
    return 127;
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("run_timed: wait4");
      return 127;
    }
  }
  const long long elapsed = now_ns() - start;
  posix_spawn_file_actions_destroy(&actions);

  const int exit_status = WIFEXITED(status)     ? WEXITSTATUS(status)
                          : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                : 255;
  std::printf("%lld %ld %d\n", elapsed, usage.ru_maxrss, exit_status);
  return 0;
}
