#include "textio/file_replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tabulon {
namespace {

constexpr int REMOVING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t SIGNAL_COUNT = std::size(REMOVING_SIGNALS);
constexpr std::size_t RANDOM_LENGTH = 6;
constexpr int CREATE_ATTEMPTS = 100;
constexpr unsigned PERMISSION_BITS = 0777;

// What the signal handler removes: a copy of the temporary file's name,
// valid while temporary_pending is set. Only one replacement is under way
// at a time in a process.
FilePath pending_name;
volatile sig_atomic_t temporary_pending = 0;
struct sigaction previous_actions[SIGNAL_COUNT];
bool handler_installed[SIGNAL_COUNT];

void remove_temporary_and_end(int signal_number) {
  if (temporary_pending) ::unlink(pending_name.data());
  // SA_RESETHAND has put the default action back; the signal raised again
  // stays blocked until this handler returns and then ends the process
  // with the status that the signal gives.
  ::raise(signal_number);
}

sigset_t removing_signal_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal_number : REMOVING_SIGNALS) {
    ::sigaddset(&set, signal_number);
  }
  return set;
}

// The handlers go in while the temporary file exists; a signal that the
// process ignores (nohup, a background job) keeps being ignored.
void install_handlers() {
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_end;
  action.sa_mask = removing_signal_set();
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
    handler_installed[i] = false;
    if (::sigaction(REMOVING_SIGNALS[i], nullptr, &previous_actions[i]) != 0 ||
        previous_actions[i].sa_handler == SIG_IGN) {
      continue;
    }
    handler_installed[i] =
        ::sigaction(REMOVING_SIGNALS[i], &action, nullptr) == 0;
  }
}

void restore_handlers() {
  for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
    if (handler_installed[i]) {
      ::sigaction(REMOVING_SIGNALS[i], &previous_actions[i], nullptr);
    }
    handler_installed[i] = false;
  }
}

// Blocks the three signals for as long as it lives, so that the handler
// never sees a temporary file that exists but is not recorded yet, or one
// that is recorded but already renamed.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = removing_signal_set();
    ::sigprocmask(SIG_BLOCK, &set, &previous);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous;
};

// Looks at what the target's name holds now. False, with the status, when
// it may not be replaced; otherwise notes the permission bits of a regular
// file behind the name.
[[nodiscard]] bool check_target(FileReplacement& replacement,
                                FileStatus& status) {
  const char* const path = replacement.target_path.data();
  replacement.keeps_target_permissions = false;
  struct stat info {};
  if (::lstat(path, &info) != 0) {
    if (errno == ENOENT) return true;  // the create tells a missing directory
    status = status_of_system_error(errno);
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    // A link is replaced, never followed; what it leads to only decides
    // whether the name may be replaced and which bits the new file takes.
    if (::stat(path, &info) != 0) return true;  // dangling or a loop
  }
  if (!S_ISREG(info.st_mode)) {
    status = STATUS_NOT_A_FILE;
    return false;
  }
  replacement.keeps_target_permissions = true;
  replacement.permissions =
      static_cast<unsigned>(info.st_mode) & PERMISSION_BITS;
  return true;
}

// A new state for each name tried, so that two runs started at the same
// moment do not try the same names.
std::uint64_t next_random(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Creates the temporary file: the target's directory, ".", the target's
// name, "." and six random letters or digits. O_EXCL makes the create fail
// on any existing entry, a link included, so no other file is written.
// While it is written, a file that replaces another is readable by its
// owner alone: the target's bits, which may be narrower than the umask
// gives, go on just before the rename.
[[nodiscard]] int create_temporary(FileReplacement& replacement,
                                   FileStatus& status) {
  constexpr std::string_view LETTERS{
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"};
  const char* const target = replacement.target_path.data();
  const char* const slash = std::strrchr(target, '/');
  const std::size_t directory_length =
      slash == nullptr ? 0 : static_cast<std::size_t>(slash - target) + 1;
  const std::size_t name_length = std::strlen(target) - directory_length;
  const std::size_t length =
      directory_length + 1 + name_length + 1 + RANDOM_LENGTH;
  if (length > FILE_NAME_LIMIT) {
    status = STATUS_BAD_NAME;
    return -1;
  }
  char* const name = replacement.temporary_name.data();
  std::memcpy(name, target, directory_length);
  name[directory_length] = '.';
  std::memcpy(name + directory_length + 1, target + directory_length,
              name_length);
  name[directory_length + 1 + name_length] = '.';
  char* const random = name + length - RANDOM_LENGTH;
  name[length] = '\0';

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
    const int descriptor =
        ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
               replacement.keeps_target_permissions ? 0600 : 0666);
    if (descriptor >= 0) return descriptor;
    if (errno != EEXIST) break;
  }
  status = status_of_system_error(errno);
  return -1;
}

// Ends the replacement: the temporary file removed unless it was renamed,
// the handlers given back.
void end_replacement(FileReplacement& replacement, bool remove_temporary) {
  const SignalsHeld held;
  if (remove_temporary) ::unlink(replacement.temporary_name.data());
  temporary_pending = 0;
  restore_handlers();
}

}  // namespace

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
  if (!check_target(replacement, file.status)) return;
  int descriptor = -1;
  {
    const SignalsHeld held;
    descriptor = create_temporary(replacement, file.status);
    if (descriptor < 0) return;
    std::memcpy(pending_name.data(), replacement.temporary_name.data(),
                pending_name.size());
    temporary_pending = 1;
    install_handlers();
  }

  // The file is written through the descriptor of its create, never
  // opened again by its name: another entry put under that name in the
  // meantime is never written.
  bind_text_file(file, replacement.temporary_name, file.record);
  open_text_output_descriptor(file, descriptor);
  if (file.status != STATUS_OK) end_replacement(replacement, true);
}

void close_replacing_output(FileReplacement& replacement, TextFile& file,
                            bool writes_succeeded) {
  // The bits go on while the descriptor is still open: a descriptor open
  // for writing writes on whatever bits its file takes, even read-only
  // ones, and the last output is written by the close below.
  FileStatus permissions_status = STATUS_OK;
  if (writes_succeeded && file.mode == OpenMode::output &&
      replacement.keeps_target_permissions &&
      ::fchmod(file.descriptor, replacement.permissions) != 0) {
    permissions_status = status_of_system_error(errno);
  }
  close_text_file(file);
  if (file.status == STATUS_OK) file.status = permissions_status;
  if (!writes_succeeded || file.status != STATUS_OK) {
    end_replacement(replacement, true);
    return;
  }
  bool renamed = false;
  {
    const SignalsHeld held;
    renamed = std::rename(replacement.temporary_name.data(),
                          replacement.target_path.data()) == 0;
    if (renamed) {
      temporary_pending = 0;
    } else {
      file.status = status_of_system_error(errno);
    }
  }
  end_replacement(replacement, !renamed);
}

}  // namespace tabulon
