#include "command/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "command/message_text.h"

namespace tabulon {
namespace {

// Longest part of the file's name that goes into the temporary name, so
// that "." + part + ".XXXXXX" stays within NAME_MAX.
constexpr std::size_t NAME_PART_LIMIT = 200;
constexpr int NAME_ATTEMPTS = 100;

constexpr std::array<int, 3> CLEANUP_SIGNALS{SIGINT, SIGTERM, SIGHUP};

// What the signal handler removes. Written only while `armed` is 0.
volatile sig_atomic_t armed = 0;
int armed_directory = -1;
char armed_name[NAME_MAX + 1];
std::array<struct sigaction, CLEANUP_SIGNALS.size()> previous_actions;
std::array<bool, CLEANUP_SIGNALS.size()> handler_installed{};

// Removes the temporary file, then lets the signal do what it would have
// done: SA_RESETHAND has put back the default action, and the signal
// raised again ends the process as soon as the handler returns.
extern "C" void remove_temporary_file(int signal_number) {
  if (armed != 0) ::unlinkat(armed_directory, armed_name, 0);
  ::raise(signal_number);
}

void arm_cleanup(int directory, const std::string& name) {
  assert(armed == 0 && name.size() <= NAME_MAX);
  armed_directory = directory;
  std::memcpy(armed_name, name.c_str(), name.size() + 1);
  armed = 1;
  for (std::size_t i = 0; i < CLEANUP_SIGNALS.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = remove_temporary_file;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    handler_installed[i] = false;
    if (::sigaction(CLEANUP_SIGNALS[i], nullptr, &previous_actions[i]) != 0 ||
        previous_actions[i].sa_handler == SIG_IGN) {
      continue;  // nohup and background jobs keep their signals ignored
    }
    handler_installed[i] =
        ::sigaction(CLEANUP_SIGNALS[i], &action, nullptr) == 0;
  }
}

void disarm_cleanup() {
  for (std::size_t i = 0; i < CLEANUP_SIGNALS.size(); ++i) {
    if (handler_installed[i]) {
      ::sigaction(CLEANUP_SIGNALS[i], &previous_actions[i], nullptr);
      handler_installed[i] = false;
    }
  }
  armed = 0;
}

std::string failure(const std::string& path, int error) {
  return "cannot write " + quoted_for_message(path) + ": " +
         std::strerror(error);
}

// A name no other run picks at the same moment: the process id, the
// clock and a counter, in letters and digits.
std::string temporary_name(std::string_view final_name, int attempt) {
  static unsigned counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long mixed =
      (static_cast<unsigned long long>(::getpid()) << 32) ^
      static_cast<unsigned long long>(now.tv_nsec) ^
      (static_cast<unsigned long long>(++counter) << 20) ^
      static_cast<unsigned long long>(attempt);
  mixed *= 0x9E3779B97F4A7C15ull;
  constexpr std::string_view DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = ".";
  name += final_name.substr(0, NAME_PART_LIMIT);
  name += '.';
  for (int i = 0; i < 6; ++i) {
    name += DIGITS[(mixed >> 40) % DIGITS.size()];
    mixed *= 0x9E3779B97F4A7C15ull;
    mixed ^= mixed >> 29;
  }
  return name;
}

// Whether the link at `path` leads to something that cannot be replaced
// and must be written through: a device, a FIFO, or a descriptor of this
// process (/dev/stdout is a link to /proc/self/fd/1, and replacing that
// link would take the name from every other program).
bool written_through(const std::string& path) {
  std::array<char, 16> target{};
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length >= 6 && std::string_view(target.data(), 6) == "/proc/") {
    return true;
  }
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
         !S_ISDIR(status.st_mode);
}

bool start_direct(OutputReplacement& replacement, std::string& message) {
  replacement.descriptor = ::open(replacement.path.c_str(),
                                  O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (replacement.descriptor < 0) {
    message = failure(replacement.path, errno);
    return false;
  }
  return true;
}

}  // namespace

bool start_replacement(OutputReplacement& replacement, const std::string& path,
                       std::string& message) {
  replacement = OutputReplacement{};
  replacement.path = path;
  struct stat status;
  const bool exists = ::lstat(path.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) {
    message = failure(path, errno);
    return false;
  }
  if (exists && S_ISDIR(status.st_mode)) {
    message = failure(path, EISDIR);
    return false;
  }
  if (exists && !S_ISREG(status.st_mode) &&
      (!S_ISLNK(status.st_mode) || written_through(path))) {
    return start_direct(replacement, message);
  }
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                             : path.substr(0, slash);
  replacement.final_name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  if (replacement.final_name.empty()) {
    message = failure(path, EISDIR);
    return false;
  }
  replacement.directory =
      ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (replacement.directory < 0) {
    message = failure(path, errno);
    return false;
  }
  // Held back from the moment the temporary file may exist until the
  // handlers that remove it are in place: a signal in between would end
  // the process and leave the file behind.
  sigset_t cleanup_signals;
  sigset_t previous_mask;
  sigemptyset(&cleanup_signals);
  for (const int signal_number : CLEANUP_SIGNALS) {
    sigaddset(&cleanup_signals, signal_number);
  }
  ::pthread_sigmask(SIG_BLOCK, &cleanup_signals, &previous_mask);
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    std::string name = temporary_name(replacement.final_name, attempt);
    // 0666 lets the umask decide, as for any file a program creates.
    replacement.descriptor =
        ::openat(replacement.directory, name.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (replacement.descriptor >= 0) {
      replacement.temporary_name = std::move(name);
      break;
    }
    if (errno != EEXIST) break;
  }
  if (replacement.descriptor < 0) {
    message = failure(path, errno);
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ::close(replacement.directory);
    replacement.directory = -1;
    return false;
  }
  arm_cleanup(replacement.directory, replacement.temporary_name);
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  if (exists && S_ISREG(status.st_mode)) {
    // Best effort: a file that this user may not chmod or chown keeps the
    // new file's own permissions rather than failing the run.
    if (::fchown(replacement.descriptor, status.st_uid, status.st_gid) != 0) {
      errno = 0;
    }
    if (::fchmod(replacement.descriptor, status.st_mode & 07777) != 0) {
      errno = 0;
    }
  }
  return true;
}

bool write_replacement(OutputReplacement& replacement, std::string_view bytes,
                       std::string& message) {
  while (!bytes.empty()) {
    const ssize_t written =
        ::write(replacement.descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      message = failure(replacement.path, written < 0 ? errno : EIO);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool finish_replacement(OutputReplacement& replacement, std::string& message) {
  if (replacement.descriptor < 0) return false;
  const int closed = ::close(replacement.descriptor);
  const int close_error = errno;
  replacement.descriptor = -1;
  if (replacement.temporary_name.empty()) {
    if (closed != 0) message = failure(replacement.path, close_error);
    return closed == 0;
  }
  if (closed != 0) {
    message = failure(replacement.path, close_error);
    abandon_replacement(replacement);
    return false;
  }
  if (::renameat(replacement.directory, replacement.temporary_name.c_str(),
                 replacement.directory, replacement.final_name.c_str()) != 0) {
    message = failure(replacement.path, errno);
    abandon_replacement(replacement);
    return false;
  }
  disarm_cleanup();
  ::close(replacement.directory);
  replacement = OutputReplacement{};
  return true;
}

void abandon_replacement(OutputReplacement& replacement) {
  if (replacement.descriptor >= 0) ::close(replacement.descriptor);
  if (!replacement.temporary_name.empty()) {
    ::unlinkat(replacement.directory, replacement.temporary_name.c_str(), 0);
    disarm_cleanup();
  }
  if (replacement.directory >= 0) ::close(replacement.directory);
  replacement = OutputReplacement{};
}

bool replace_file(const std::string& path, std::string_view bytes,
                  std::string& message) {
  OutputReplacement replacement;
  if (!start_replacement(replacement, path, message)) return false;
  if (!write_replacement(replacement, bytes, message)) {
    abandon_replacement(replacement);
    return false;
  }
  return finish_replacement(replacement, message);
}

}  // namespace tabulon
