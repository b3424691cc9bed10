/*
 * Gives the tests scratch directories, file helpers, builders for source lines and expected
 * console text, and ways to run the tool. run_in_process calls main_sequence inside the test,
 * while run_process forks a child, feeds it the wanted conditions and collects its output;
 * run_tool and run_shell are thin layers over it. Most helpers report trouble as a googletest
 * failure and carry on, so a caller must be ready for an empty result.
 */
#include "tests/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "scan/call_scanner.h"

namespace tabulon::testing {

ScratchDirectory::ScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") +
                        "/tabulon-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a zero
  // byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  created_path = buffer.data();
  ::chmod(created_path.c_str(), 0777);  // reachable by an unprivileged child
}

ScratchDirectory::~ScratchDirectory() { remove_tree(created_path); }

std::string ScratchDirectory::operator/(std::string_view name) const {
  return created_path + "/" + std::string(name);
}

InDirectory::InDirectory(const std::string& path) {
  // With a null buffer, glibc's getcwd allocates one of the right size, which has to be freed
  // here.
  char* here = ::getcwd(nullptr, 0);
  previous_directory = here != nullptr ? here : "";
  std::free(here);
  // The working directory belongs to the whole process, so relative paths change for every thread.
  // Objects of this class must nest: the last one made goes first.
  EXPECT_EQ(0, ::chdir(path.c_str())) << path;
}

InDirectory::~InDirectory() {
  EXPECT_EQ(0, ::chdir(previous_directory.c_str()));
}

std::vector<std::string> directory_entries(const std::string& path) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) {
    ADD_FAILURE() << "cannot list " << path;
    return names;
  }
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    // Without this test a recursive walk such as copy_tree would enter "." again and again. The
    // names come in whatever order the file system gives, so callers must not rely on it.
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  return names;
}

void write_file(const std::string& path, std::string_view bytes) {
  // Binary mode keeps line ends as given, and trunc replaces a file that is already there.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << "cannot write " << path;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.good()) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  std::ostringstream bytes;
  // An empty file inserts nothing and sets the stream's fail bit, yet str() still gives the
  // correct empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

bool file_exists(const std::string& path) {
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link counts as present even when its target is
  // gone.
  return ::lstat(path.c_str(), &info) == 0;
}

void remove_tree(const std::string& path) {
  if (path.empty()) return;
  ::nftw(
      path.c_str(),
      [](const char* name, const struct stat*, int type, FTW*) {
        // Only a directory needs its bits back for its entries to go; a
        // chmod of anything else would follow a symbolic link out of the
        // tree (a test's link to /dev/null would make it root's alone).
        if (type == FTW_DP || type == FTW_DNR) ::chmod(name, 0700);
        // Zero tells nftw to go on, so one entry that will not go does not stop the rest.
        // FTW_DEPTH brings a directory after its entries, when it can be empty, and FTW_PHYS keeps
        // the walk from following links.
        return ::remove(name) == 0 ? 0 : 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

std::string fixed_format_line(std::string_view text, char indicator,
                              std::string_view sequence) {
  // The sequence is cut or padded to columns 1 to 6, the indicator takes column 7 and the text
  // starts in column 8. The text is not cut here.
  std::string line(sequence.substr(0, 6));
  line.resize(6, ' ');
  line += indicator;
  line += text;
  return line;
}

std::string fixed_format_record(std::string_view text, char indicator) {
  std::string line = fixed_format_line(text, indicator);
  // resize cuts as well as pads, so the record has exactly SOURCE_LINE_LENGTH characters and a
  // longer text loses its tail.
  line.resize(SOURCE_LINE_LENGTH, ' ');
  return line;
}

std::string called_name(std::string_view record) {
  std::string line(record);
  line.resize(SOURCE_LINE_LENGTH, ' ');
  LineWords words;
  split_line_words(line, words);
  // The space is part of the comparison: a first word such as CALLER gives "CALLE" and does not
  // match.
  if (std::string_view(words.word1.data(), words.word1.size()).substr(0, 5) !=
      "CALL ") {
    return "";
  }
  extract_call_operand(words.word2);
  std::string name(words.word2.data(), words.word2.size());
  // For a name of spaces only, find_last_not_of gives npos; npos + 1 wraps to 0 and the whole name
  // is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

void show_into(Console& console, std::string& text) {
  // The lambda captures nothing and finds its string again through sink_context, so the text must
  // outlive the console's use.
  console.sink = [](void* context, const char* bytes, std::size_t size) {
    static_cast<std::string*>(context)->append(bytes, size);
  };
  console.sink_context = &text;
}

CapturedConsole::CapturedConsole() {
  console.sink = [](void* context, const char* bytes, std::size_t size) {
    // Each write stays a piece of its own, so a test can see how the output was divided; shown()
    // joins them. The context is this object's address, so it must stay in place while the console
    // is in use.
    static_cast<CapturedConsole*>(context)->pieces.emplace_back(bytes, size);
  };
  console.sink_context = this;
}

std::string CapturedConsole::shown() const {
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  return all;
}

std::string today_yymmdd() {
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  std::string digits(DATE_LENGTH, '0');
  // tm_year counts from 1900 and tm_mon from 0. For 5 March 2026 the three values are 126 % 100 =
  // 26, 2 + 1 = 3, and 5.
  put_decimal(std::span<char>(digits).subspan(0, 2),
              static_cast<unsigned long>(local.tm_year % 100));
  put_decimal(std::span<char>(digits).subspan(2, 2),
              static_cast<unsigned long>(local.tm_mon + 1));
  put_decimal(std::span<char>(digits).subspan(4, 2),
              static_cast<unsigned long>(local.tm_mday));
  return digits;
}

std::string with_date(std::string text, const std::string& date) {
  // The search goes on behind the inserted date, so a replacement that itself held the mark could
  // not make the loop endless.
  for (std::size_t at = text.find("YYMMDD"); at != std::string::npos;
       at = text.find("YYMMDD", at + date.size())) {
    text.replace(at, 6, date);
  }
  return text;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

std::string progress_line(std::string_view file) {
  return ">> " + padded(file, SOURCE_NAME_LENGTH) +
         " is processing. << complete.";
}

std::string not_open_line(std::string_view file, std::string_view status) {
  return " >>> Terget File(" + padded(file, SOURCE_NAME_LENGTH) +
         ") is not OPEN (" + std::string(status) + ")-";
}

std::string final_line(std::string_view output_name) {
  return ">>>>> Output File Name :" + std::string(output_name);
}

std::string summary_line(std::string_view output_name, int programs,
                         int columns) {
  char counts[16];
  // Each count keeps its last three digits: 7 programs and 1234 columns give ",007,234". The date
  // before them is that of the call, with "20" put in front of its two-digit year.
  std::snprintf(counts, sizeof counts, ",%03d,%03d", programs % 1000,
                columns % 1000);
  return std::string(output_name) + ",20" + today_yymmdd() + counts;
}

ToolResult run_in_process(const std::vector<std::string>& arguments,
                          const std::string& date) {
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) {
    // The pointers lead into the caller's strings, which stay alive for the whole run. No program
    // name goes first, whereas run_tool puts the binary's path there.
    pointers.push_back(argument.c_str());
  }
  ToolResult result;
  Console console;
  show_into(console, result.console);
  console.arguments = pointers.data();
  console.argument_count = static_cast<int>(pointers.size());
  // An empty date is passed on as a null pointer, so main_sequence gets no fixed date.
  console.fixed_date = date.empty() ? nullptr : date.c_str();
  auto run = std::make_unique<Run>();
  result.exit_status = main_sequence(console, *run);
  return result;
}

namespace {

// What a child needs before exec to start as a shell starts a command,
// then the ignored signals the test asks for.
void reset_signals(const std::vector<int>& ignored) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::sigaction(signal_number, &default_action, nullptr);  // KILL, STOP fail
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // This comes last because the loop above would undo it. An ignored signal stays ignored across
  // exec, which is how the tool comes to start with it.
  for (const int signal_number : ignored) ::signal(signal_number, SIG_IGN);
}

// The master side of a new pseudo-terminal and the name of its slave; -1
// when there is none to be had.
int open_terminal(std::string& slave_name) {
  // O_NOCTTY keeps the terminal from becoming the test program's own controlling terminal, and
  // O_CLOEXEC keeps the master out of the command.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return -1;
  // Both calls must succeed before the slave can be opened.
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ::close(master);
    return -1;
  }
  // ptsname may return a static buffer that its next call overwrites, so the name is copied at
  // once.
  slave_name = ::ptsname(master);
  return master;
}

int exit_status(int wait_status) {
  // An exit with 3 gives 3, and a death by SIGKILL, signal 9, gives 128 + 9 = 137.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                : 128 + WTERMSIG(wait_status);
}

// Takes the run by value so that its output can be moved. Standard error is not carried over: the
// console text is standard output alone.
ToolResult as_tool_result(ProcessRun run) {
  ToolResult result;
  result.exit_status = run.status;
  result.console = std::move(run.out);
  result.timed_out = run.timed_out;
  return result;
}

}  // namespace

// Prepares pipes, arguments and environment, forks, and reads both outputs together, so that a
// child that fills one cannot block while the parent waits on the other. In the child, exit codes
// 119 to 122 name the step that failed before the exec, and 127 a failed exec. A timeout sets
// timed_out and kills the child.
ProcessRun run_process(const std::string& directory,
                       const std::vector<std::string>& arguments,
                       const ProcessOptions& options) {
  ProcessRun result;
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  // -1 marks an end that is not open. With a terminal err_pipe[1] keeps that value, since the
  // child opens the slave by name.
  int err_pipe[2] = {-1, -1};
  std::string terminal_name;
  if (options.err_on_terminal) {
    err_pipe[0] = open_terminal(terminal_name);
    if (err_pipe[0] < 0) {
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      // -2 sets the lack of a terminal apart from the -1 of a failed setup, and no test failure is
      // recorded, so the caller can decide what it means.
      result.status = -2;
      return result;
    }
  } else if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  // Closed before the fork, so the child's first write already finds no reader. It then meets
  // SIGPIPE, or EPIPE if the test had that signal ignored.
  if (options.output == ChildOutput::reader_gone) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  std::vector<std::string> argv_text = arguments;
  std::vector<char*> argv;
  for (std::string& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The extra variables go before the inherited ones, so a lookup that takes the first match, as
  // getenv does, finds the test's value. The list is built before the fork, leaving the child less
  // to do.
  std::vector<std::string> environment_text = options.environment;
  std::vector<char*> envp;
  for (std::string& variable : environment_text) {
    envp.push_back(variable.data());
  }
  for (char** variable = environ; *variable != nullptr; ++variable) {
    envp.push_back(*variable);
  }
  envp.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    reset_signals(options.ignored_signals);
    const int null_input = ::open("/dev/null", O_RDONLY);
    if (null_input >= 0) ::dup2(null_input, STDIN_FILENO);
    if (options.output == ChildOutput::closed) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(out_pipe[1], STDOUT_FILENO);
    }
    if (options.err_on_terminal) {
      ::setsid();
      // The setsid above left the child without a controlling terminal, so on Linux this open
      // without O_NOCTTY makes the slave its controlling terminal.
      const int slave = ::open(terminal_name.c_str(), O_RDWR);
      if (slave < 0) ::_exit(119);
      ::dup2(slave, STDERR_FILENO);
    } else {
      ::dup2(err_pipe[1], STDERR_FILENO);
    }
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    if (options.file_size_limit > 0) {
      // Soft and hard limit are the same, and both last through the exec. A write past them brings
      // SIGXFSZ, or the error EFBIG when that signal is ignored.
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // -1, cast to the id's type, means leave it as it is. The groups have to change before the
    // user does, because a process that has given up root may no longer drop them.
    if (options.group != static_cast<gid_t>(-1)) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(options.group) != 0) {
        ::_exit(121);
      }
    }
    if (options.user != static_cast<uid_t>(-1) && ::setuid(options.user) != 0) {
      ::_exit(122);
    }
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  // The parent must let go of its write ends, or the loop below would wait until the deadline for
  // an end of file.
  if (err_pipe[1] >= 0) ::close(err_pipe[1]);
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(options.timeout_seconds);
  std::vector<pollfd> open_ends;
  // With the reader gone there is nothing to poll here. out_pipe[0] is then -1, which equals no
  // open descriptor, so all that is read goes to err.
  if (out_pipe[0] >= 0) open_ends.push_back({out_pipe[0], POLLIN, 0});
  open_ends.push_back({err_pipe[0], POLLIN, 0});
  char buffer[65536];
  while (!open_ends.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // Leaves without waiting for end of file, because a process started by the child may still
    // hold the pipes open after the kill. Less than one millisecond counts as none left, as the
    // cast rounds down.
    if (left <= 0) {
      result.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    const int ready =
        ::poll(open_ends.data(), open_ends.size(), static_cast<int>(left));
    if (ready <= 0) continue;
    for (std::size_t i = 0; i < open_ends.size(); ++i) {
      // revents can hold POLLHUP although only POLLIN was asked for. Such an end is read as well,
      // and the result of 0 or less takes it off the list.
      if (open_ends[i].revents == 0) continue;
      const ssize_t got = ::read(open_ends[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {  // a terminal says EIO once its last writer is gone
        open_ends.erase(open_ends.begin() + static_cast<long>(i));
        break;
      }
      (open_ends[i].fd == out_pipe[0] ? result.out : result.err)
          .append(buffer, static_cast<std::size_t>(got));
    }
  }
  // Closed before the wait, so a child that is still writing gets an error instead of blocking on
  // a full pipe.
  if (out_pipe[0] >= 0) ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  // A signal can interrupt the wait. Without the repeat, status would keep its 0 and read as a
  // clean exit, and the child would be left unreaped.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = exit_status(status);
  return result;
}

ToolResult run_tool(const std::string& directory,
                    const std::vector<std::string>& arguments,
                    const ProcessOptions& options) {
  std::vector<std::string> argv_text{TABULON_BINARY};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  return as_tool_result(run_process(directory, argv_text, options));
}

ToolResult run_shell(const std::string& directory, const std::string& script,
                     int timeout_seconds) {
  ProcessOptions options;
  options.timeout_seconds = timeout_seconds;
  // The script can start the tool as $TABULON, whatever directory the build put it in.
  options.environment = {std::string("TABULON=") + TABULON_BINARY};
  return as_tool_result(
      run_process(directory, {"/bin/bash", "-c", script}, options));
}

bool command_exists(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path == nullptr ? "/usr/bin:/bin" : path;
  std::size_t start = 0;
  // start may equal the size, which gives a last empty entry its turn; after the final entry it is
  // one past the size and the loop ends.
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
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
    ASSERT_EQ(0, ::lstat((from + "/" + name).c_str(), &info)) << name;
    if (S_ISDIR(info.st_mode)) {
      // Directories get mode 0755 less the umask, and files are written anew, so the modes of the
      // source are not kept. The directory must exist before the recursion writes into it.
      ASSERT_EQ(0, ::mkdir((to + "/" + name).c_str(), 0755)) << name;
      copy_tree(from + "/" + name, to + "/" + name);
    } else {
      write_file(to + "/" + name, read_file(from + "/" + name));
    }
  }
}

namespace {

// True when every directory above `path` lets other users pass, so that
// a process of another user can reach the file.
bool reachable_by_others(const std::string& path) {
  // Starts at 1 to pass over the root's slash. For /a/b/tool it checks /a and then /a/b, but not
  // the file itself.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    struct stat status {};
    if (::stat(path.substr(0, slash).c_str(), &status) != 0 ||
        (status.st_mode & S_IXOTH) == 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

// True only when the test runs as root, since changing to another user needs that right. The two
// ids are set just in that case, so callers must look at the result first.
bool unprivileged_user(uid_t& user, gid_t& group) {
  if (::geteuid() != 0) return false;
  // A build tree under a private directory (a clone made by mktemp -d)
  // keeps the tools out of that user's reach: every run would fail to
  // start rather than show what the test is about.
  if (!reachable_by_others(TABULON_BINARY)) return false;
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return false;
  user = entry->pw_uid;
  group = entry->pw_gid;
  return true;
}

std::string banner_text() {
  // The contact lines are indented by 30 spaces, and crlf_lines ends all three lines with CR LF.
  const std::string contact_indent(30, ' ');
  return crlf_lines(
      {"TABULON (Verdigrid) version 1.04  (C) 2026 The TABULON "
       "developers. Free to use, copy and change.",
       contact_indent + "E-Mail    : tabulon@example.invalid",
       contact_indent + "Home Page : https://tabulon.example.invalid/"});
}

}  // namespace tabulon::testing
