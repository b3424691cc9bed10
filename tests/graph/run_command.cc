/*
 * Starts a command as a child process, drains its two output pipes side by side until both close
 * or a deadline passes, then reaps it and folds the wait status into one number. A pipe or fork
 * that fails is recorded as a test failure and leaves the status at -1. A PATH search and a
 * recursive copy, built on the file helpers of the test support code, complete the set.
 */
#include "tests/graph/run_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tests/test_support.h"

namespace tabulon::testing {

CommandRun run_command(const std::string& directory,
                       const std::vector<std::string>& arguments,
                       int timeout_seconds) {
  CommandRun result;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec drops the child's spare pipe ends at exec, leaving it just the copies that dup2
  // puts on descriptors 1 and 2.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  std::vector<std::string> argv_text = arguments;
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must not change before the exec.
  for (std::string& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    // Ignored signals and the signal mask both survive an exec, so each is reset here.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      ::signal(signal_number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null_input = ::open("/dev/null", O_RDONLY);
    if (null_input >= 0) ::dup2(null_input, STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent's write ends are closed by now; while one stayed open, the read loop would never
  // meet end of file.
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  std::vector<pollfd> open_ends{{out_pipe[0], POLLIN, 0},
                                {err_pipe[0], POLLIN, 0}};
  char buffer[65536];
  while (!open_ends.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      result.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    const int ready =
        ::poll(open_ends.data(), open_ends.size(), static_cast<int>(left));
    if (ready <= 0) continue;
    for (std::size_t i = 0; i < open_ends.size(); ++i) {
      if (open_ends[i].revents == 0) continue;
      const ssize_t got = ::read(open_ends[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // Erasing shifts the later entries, so this pass stops and the next poll reports what is
        // still waiting.
        open_ends.erase(open_ends.begin() + static_cast<long>(i));
        break;
      }
      (open_ends[i].fd == out_pipe[0] ? result.out : result.err)
          .append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool command_exists(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path == nullptr ? "/usr/bin:/bin" : path;
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    // The last directory has no colon after it. "/usr/bin:/bin" gives turns that start at 0 and 9,
    // then start becomes 14, past the size of 13, and the loop ends.
    if (end == std::string::npos) end = directories.size();
    const std::string candidate =
        directories.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

void copy_tree(const std::string& from, const std::string& to) {
  for (const std::string& name : directory_entries(from)) {
    struct stat info {};
    // lstat describes the entry itself, so a symbolic link never counts as a directory and cannot
    // lead the recursion in a circle.
    ASSERT_EQ(0, ::lstat((from + "/" + name).c_str(), &info)) << name;
    if (S_ISDIR(info.st_mode)) {
      ASSERT_EQ(0, ::mkdir((to + "/" + name).c_str(), 0755)) << name;
      copy_tree(from + "/" + name, to + "/" + name);
    } else {
      write_file(to + "/" + name, read_file(from + "/" + name));
    }
  }
}

}  // namespace tabulon::testing
