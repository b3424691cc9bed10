#include "textio/file_replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tabulon {
namespace {

constexpr std::size_t RANDOM_LENGTH = 6;
constexpr int CREATE_ATTEMPTS = 100;
constexpr unsigned PERMISSION_BITS = 0777;
// Longest part of the target's name that goes into the temporary name, so
// that "." + part + "." + RANDOM_LENGTH letters stays within NAME_MAX.
constexpr std::size_t NAME_PART_LIMIT = 200;
static_assert(NAME_PART_LIMIT + 2 + RANDOM_LENGTH <= NAME_MAX);

// Every signal whose default action ends the process and that a handler
// may catch, apart from the real-time ones (added where they are used:
// SIGRTMIN is not a constant).
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int SIGNAL_SLOTS = 65;  // signal numbers 1 to 64

// What the handler removes: the temporary file's directory and name,
// valid while `pending` is set. Written only while the ending signals
// are blocked.
volatile sig_atomic_t pending = 0;
int pending_directory = -1;
std::array<char, NAME_MAX + 1> pending_name{};
// Set by ignore_own_broken_pipes.
volatile sig_atomic_t own_pipes_ignored = 0;
struct sigaction previous_actions[SIGNAL_SLOTS];
bool handler_installed[SIGNAL_SLOTS];

template <typename Each>
void for_each_ending_signal(Each each) {
  for (const int signal_number : ENDING_SIGNALS) each(signal_number);
  for (int signal_number = SIGRTMIN;
       signal_number <= SIGRTMAX && signal_number < SIGNAL_SLOTS;
       ++signal_number) {
    each(signal_number);
  }
}

sigset_t ending_signal_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for_each_ending_signal([&](int signal_number) {
    // SIGPIPE is not in it: the handlers leave it deliverable (a write
    // of the process to a closed pipe raises it at once all the same),
    // and SignalsHeld, under which nothing is written, adds it.
    if (signal_number != SIGPIPE) ::sigaddset(&set, signal_number);
  });
  return set;
}

// A SIGPIPE raised by a write of this process to a closed pipe: the
// kernel sends it as from the process itself.
bool from_own_write(int signal_number, const siginfo_t* info) {
  return signal_number == SIGPIPE && own_pipes_ignored != 0 &&
         info != nullptr && info->si_code == SI_USER &&
         info->si_pid == ::getpid();
}

void remove_pending_file() {
  if (pending != 0) {
    ::unlinkat(pending_directory, pending_name.data(), 0);
    pending = 0;
  }
}

// Removes the temporary file, then lets the signal do what it would have
// done: its earlier action is put back and the signal raised again, which
// stays blocked until this handler returns and then takes that action
// (the default one ends the process with the status the signal gives).
extern "C" void remove_and_end(int signal_number, siginfo_t* info, void*) {
  if (from_own_write(signal_number, info)) return;
  const int saved_errno = errno;
  remove_pending_file();
  if (signal_number > 0 && signal_number < SIGNAL_SLOTS) {
    if (signal_number == SIGPIPE && !handler_installed[SIGPIPE]) {
      // The handler of ignore_own_broken_pipes: SIGPIPE's default action.
      struct sigaction default_action {};
      default_action.sa_handler = SIG_DFL;
      ::sigaction(SIGPIPE, &default_action, nullptr);
    } else {
      ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
    }
  }
  ::raise(signal_number);
  errno = saved_errno;
}

struct sigaction removing_action() {
  struct sigaction action {};
  action.sa_sigaction = remove_and_end;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  action.sa_mask = ending_signal_set();
  return action;
}

// The handlers go in while the temporary file exists; a signal that the
// process ignores (nohup, a background job) keeps being ignored, and one
// that already has this handler keeps it.
void install_handlers() {
  const struct sigaction action = removing_action();
  for_each_ending_signal([&](int signal_number) {
    handler_installed[signal_number] = false;
    struct sigaction& previous = previous_actions[signal_number];
    if (::sigaction(signal_number, nullptr, &previous) != 0 ||
        previous.sa_handler == SIG_IGN ||
        ((previous.sa_flags & SA_SIGINFO) != 0 &&
         previous.sa_sigaction == remove_and_end)) {
      return;
    }
    handler_installed[signal_number] =
        ::sigaction(signal_number, &action, nullptr) == 0;
  });
}

void restore_handlers() {
  for_each_ending_signal([&](int signal_number) {
    if (handler_installed[signal_number]) {
      ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
    }
    handler_installed[signal_number] = false;
  });
}

// Blocks the ending signals for as long as it lives, so that the handler
// never sees a temporary file that exists but is not recorded yet, or one
// that is recorded but already renamed. SIGPIPE is held too: nothing is
// written while they are held, and a SIGPIPE that another process sends
// between the create and the record would end the process at once and
// leave the file behind.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set = ending_signal_set();
    ::sigaddset(&set, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous;
};

// The process's umask, read where the system shows it without changing
// it; umask(2) itself can only be read by setting it, which for a moment
// gives any file another thread creates the wrong bits.
mode_t current_umask() {
  const int descriptor = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (descriptor >= 0) {
    char text[4096];
    const ssize_t got = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    if (got > 0) {
      text[got] = '\0';
      if (const char* line = std::strstr(text, "\nUmask:")) {
        mode_t mask = 0;
        const char* digit = line + 7;
        while (*digit == ' ' || *digit == '\t') ++digit;
        for (; *digit >= '0' && *digit <= '7'; ++digit) {
          mask = static_cast<mode_t>(mask * 8 + (*digit - '0'));
        }
        return mask & 0777;
      }
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A new state for each name tried, so that two runs started at the same
// moment do not try the same names.
std::uint64_t next_random(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Looks at what the target's name holds now: 0 when it may be replaced
// (noting its identities and permission bits), else why not.
int check_target(PendingReplacement& replacement) {
  struct stat info {};
  if (::fstatat(replacement.directory, replacement.name.data(), &info,
                AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;  // ENOENT: a new file
  }
  replacement.entry_device = info.st_dev;
  replacement.entry_inode = info.st_ino;
  if (S_ISLNK(info.st_mode)) {
    // A link is replaced, never followed; what it leads to only decides
    // whether the name may be replaced and which bits the new file takes.
    if (::fstatat(replacement.directory, replacement.name.data(), &info, 0) !=
        0) {
      return 0;  // dangling or a loop: replaced like a missing file
    }
  }
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode)) return REPLACEMENT_NOT_A_FILE;
  replacement.target_exists = true;
  replacement.target_device = info.st_dev;
  replacement.target_inode = info.st_ino;
  replacement.permissions =
      static_cast<unsigned>(info.st_mode) & PERMISSION_BITS;
  return 0;
}

// Creates the temporary file: ".", the target's name (its first
// NAME_PART_LIMIT bytes), "." and six random letters or digits. O_EXCL
// makes the create fail on any existing entry, a link included, so no
// other file is written; 0600 keeps its contents from everyone else until
// it takes its own bits.
int create_temporary(PendingReplacement& replacement) {
  constexpr std::string_view LETTERS{
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"};
  const std::size_t name_length =
      std::min(std::strlen(replacement.name.data()), NAME_PART_LIMIT);
  char* const name = replacement.temporary.data();
  name[0] = '.';
  std::memcpy(name + 1, replacement.name.data(), name_length);
  name[1 + name_length] = '.';
  char* const random = name + 2 + name_length;
  random[RANDOM_LENGTH] = '\0';
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t state = ((static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
                         static_cast<std::uint64_t>(now.tv_sec) ^
                         (static_cast<std::uint64_t>(::getpid()) << 40)) |
                        1;
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    std::uint64_t bits = next_random(state);
    for (std::size_t i = 0; i < RANDOM_LENGTH; ++i, bits /= LETTERS.size()) {
      random[i] = LETTERS[bits % LETTERS.size()];
    }
    replacement.descriptor =
        ::openat(replacement.directory, name,
                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (replacement.descriptor >= 0) return 0;
    if (errno != EEXIST) break;
  }
  return errno;
}

// Ends the replacement: the temporary file removed unless it was renamed,
// the handlers given back, the directory closed.
void end_replacement(PendingReplacement& replacement, bool remove_temporary) {
  {
    const SignalsHeld held;
    if (remove_temporary) {
      ::unlinkat(replacement.directory, replacement.temporary.data(), 0);
    }
    pending = 0;
    restore_handlers();
  }
  ::close(replacement.directory);
  replacement = PendingReplacement{};
}

}  // namespace

int begin_replacement(PendingReplacement& replacement,
                      const char* target_path) {
  replacement = PendingReplacement{};
  const char* const slash = std::strrchr(target_path, '/');
  const char* const name = slash == nullptr ? target_path : slash + 1;
  const std::size_t name_length = std::strlen(name);
  if (name_length == 0) return EISDIR;  // "dir/"
  if (name_length > NAME_MAX) return ENAMETOOLONG;
  std::memcpy(replacement.name.data(), name, name_length + 1);
  std::array<char, PATH_MAX> directory{};
  if (slash == nullptr) {
    directory[0] = '.';
  } else if (slash == target_path) {
    directory[0] = '/';
  } else {
    const auto length = static_cast<std::size_t>(slash - target_path);
    if (length >= directory.size()) return ENAMETOOLONG;
    std::memcpy(directory.data(), target_path, length);
  }
  // O_PATH: a directory that may be searched and written but not listed
  // serves as well as any.
  replacement.directory =
      ::open(directory.data(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (replacement.directory < 0) return errno;
  int error = check_target(replacement);
  if (error == 0 && !replacement.target_exists) {
    replacement.permissions = 0666 & ~current_umask();
  }
  if (error == 0) {
    const SignalsHeld held;
    error = create_temporary(replacement);
    if (error == 0) {
      pending_directory = replacement.directory;
      pending_name = replacement.temporary;
      pending = 1;
      install_handlers();
    }
  }
  if (error != 0) {
    ::close(replacement.directory);
    replacement = PendingReplacement{};
  }
  return error;
}

int set_replacement_permissions(PendingReplacement& replacement) {
  if (replacement.descriptor < 0) return EBADF;
  return ::fchmod(replacement.descriptor, replacement.permissions) == 0 ? 0
                                                                        : errno;
}

int commit_replacement(PendingReplacement& replacement) {
  if (replacement.directory < 0) return EBADF;
  int error = 0;
  {
    const SignalsHeld held;
    if (::renameat(replacement.directory, replacement.temporary.data(),
                   replacement.directory, replacement.name.data()) == 0) {
      pending = 0;
    } else {
      error = errno;
    }
  }
  end_replacement(replacement, error != 0);
  return error;
}

void cancel_replacement(PendingReplacement& replacement) {
  if (replacement.directory < 0) return;
  if (replacement.descriptor >= 0) ::close(replacement.descriptor);
  end_replacement(replacement, true);
}

void remove_pending_replacement() { remove_pending_file(); }

void ignore_own_broken_pipes() {
  own_pipes_ignored = 1;
  const struct sigaction action = removing_action();
  ::sigaction(SIGPIPE, &action, nullptr);
}

void open_replacing_output(FileReplacement& replacement, TextFile& file,
                           std::span<const char> target_field) {
  if (file.mode != OpenMode::closed) {
    file.status = STATUS_ALREADY_OPEN;
    return;
  }
  if (!form_file_path(target_field, replacement.target_path)) {
    file.status = STATUS_BAD_NAME;
    return;
  }
  // The temporary name beside the target must itself be a name the tool
  // could have been given: the target's, a "." before it and seven bytes
  // after it.
  if (std::strlen(replacement.target_path.data()) + 1 + 1 + RANDOM_LENGTH >
      FILE_NAME_LIMIT) {
    file.status = STATUS_BAD_NAME;
    return;
  }
  const int error =
      begin_replacement(replacement.pending, replacement.target_path.data());
  if (error != 0) {
    file.status = error == REPLACEMENT_NOT_A_FILE || error == EISDIR
                      ? STATUS_NOT_A_FILE
                      : status_of_system_error(error);
    return;
  }
  // The directory part of the target, then the temporary file's name:
  // within FILE_NAME_LIMIT, as checked above.
  const char* const target = replacement.target_path.data();
  const char* const slash = std::strrchr(target, '/');
  const std::size_t directory_length =
      slash == nullptr ? 0 : static_cast<std::size_t>(slash - target) + 1;
  const char* const temporary = replacement.pending.temporary.data();
  replacement.temporary_name.fill('\0');
  std::memcpy(replacement.temporary_name.data(), target, directory_length);
  std::memcpy(replacement.temporary_name.data() + directory_length, temporary,
              std::strlen(temporary));
  bind_text_file(file, replacement.temporary_name, file.record);
  // The file is written through the descriptor of its create, never
  // opened again by its name: another entry put under that name in the
  // meantime is never written.
  const int descriptor = replacement.pending.descriptor;
  open_text_output_descriptor(file, descriptor);
  if (file.status != STATUS_OK) {
    replacement.pending.descriptor = -1;  // closed by the failed open
    cancel_replacement(replacement.pending);
  }
}

void close_replacing_output(FileReplacement& replacement, TextFile& file,
                            bool writes_succeeded) {
  PendingReplacement& pending_replacement = replacement.pending;
  FileStatus permissions_status = STATUS_OK;
  if (writes_succeeded && file.mode == OpenMode::output) {
    const int error = set_replacement_permissions(pending_replacement);
    if (error != 0) permissions_status = status_of_system_error(error);
  }
  close_text_file(file);
  pending_replacement.descriptor = -1;  // closed with the file
  if (file.status == STATUS_OK) file.status = permissions_status;
  if (!writes_succeeded || file.status != STATUS_OK) {
    cancel_replacement(pending_replacement);
    return;
  }
  const int error = commit_replacement(pending_replacement);
  if (error != 0) file.status = status_of_system_error(error);
}

}  // namespace tabulon
