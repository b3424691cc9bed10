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

#include "scan/call_scanner.h"

namespace tabulon::testing {

ScratchDirectory::ScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") +
                        "/tabulon-test-XXXXXX";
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
  char* here = ::getcwd(nullptr, 0);
  previous_directory = here != nullptr ? here : "";
  std::free(here);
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
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  return names;
}

void write_file(const std::string& path, std::string_view bytes) {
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
  bytes << in.rdbuf();
  return bytes.str();
}

bool file_exists(const std::string& path) {
  struct stat info {};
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
        return ::remove(name) == 0 ? 0 : 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

std::string fixed_format_line(std::string_view text, char indicator,
                              std::string_view sequence) {
  std::string line(sequence.substr(0, 6));
  line.resize(6, ' ');
  line += indicator;
  line += text;
  return line;
}

std::string fixed_format_record(std::string_view text, char indicator) {
  std::string line = fixed_format_line(text, indicator);
  line.resize(SOURCE_LINE_LENGTH, ' ');
  return line;
}

std::string called_name(std::string_view record) {
  std::string line(record);
  line.resize(SOURCE_LINE_LENGTH, ' ');
  LineWords words;
  split_line_words(line, words);
  if (std::string_view(words.word1.data(), words.word1.size()).substr(0, 5) !=
      "CALL ") {
    return "";
  }
  extract_call_operand(words.word2);
  std::string name(words.word2.data(), words.word2.size());
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

void show_into(Console& console, std::string& text) {
  console.sink = [](void* context, const char* bytes, std::size_t size) {
    static_cast<std::string*>(context)->append(bytes, size);
  };
  console.sink_context = &text;
}

CapturedConsole::CapturedConsole() {
  console.sink = [](void* context, const char* bytes, std::size_t size) {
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
  put_decimal(std::span<char>(digits).subspan(0, 2),
              static_cast<unsigned long>(local.tm_year % 100));
  put_decimal(std::span<char>(digits).subspan(2, 2),
              static_cast<unsigned long>(local.tm_mon + 1));
  put_decimal(std::span<char>(digits).subspan(4, 2),
              static_cast<unsigned long>(local.tm_mday));
  return digits;
}

std::string with_date(std::string text, const std::string& date) {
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
  std::snprintf(counts, sizeof counts, ",%03d,%03d", programs % 1000,
                columns % 1000);
  return std::string(output_name) + ",20" + today_yymmdd() + counts;
}

ToolResult run_in_process(const std::vector<std::string>& arguments,
                          const std::string& date) {
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  ToolResult result;
  Console console;
  show_into(console, result.console);
  console.arguments = pointers.data();
  console.argument_count = static_cast<int>(pointers.size());
  console.fixed_date = date.empty() ? nullptr : date.c_str();
  auto run = std::make_unique<Run>();
  result.exit_status = main_sequence(console, *run);
  return result;
}

namespace {

// What a child needs before exec to start as a shell starts a command.
void reset_signals() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::sigaction(signal_number, &default_action, nullptr);  // KILL, STOP fail
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs argv in `directory`, with the options' limits, user and output,
// and collects what it writes to its standard output.
ToolResult run_child(const std::string& directory,
                     std::vector<std::string> argv_text,
                     const ToolOptions& options,
                     const std::vector<std::string>& environment = {}) {
  ToolResult result;
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  if (options.output == ToolOutput::reader_gone) {
    ::close(pipe_ends[0]);
    pipe_ends[0] = -1;
  }
  std::vector<char*> argv;
  for (std::string& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment_text = environment;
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
    reset_signals();
    if (options.output == ToolOutput::closed) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(pipe_ends[1], STDOUT_FILENO);
    }
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    if (options.file_size_limit > 0) {
      rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                   static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.group != static_cast<gid_t>(-1)) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(options.group) != 0) {
        ::_exit(121);
      }
    }
    if (options.user != static_cast<uid_t>(-1) && ::setuid(options.user) != 0) {
      ::_exit(122);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  if (child < 0) {
    if (pipe_ends[0] >= 0) ::close(pipe_ends[0]);
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(options.timeout_seconds);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      result.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    if (pipe_ends[0] < 0) {
      // Nothing to read: poll the child until it ends.
      int status = 0;
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      if (done == child) {
        result.exit_status =
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
      }
      ::usleep(2000);
      continue;
    }
    pollfd wait_for{pipe_ends[0], POLLIN, 0};
    const int ready = ::poll(&wait_for, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.console.append(buffer, static_cast<std::size_t>(got));
  }
  if (pipe_ends[0] >= 0) ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

ToolResult run_tool(const std::string& directory,
                    const std::vector<std::string>& arguments,
                    const ToolOptions& options) {
  std::vector<std::string> argv_text{TABULON_BINARY};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  return run_child(directory, argv_text, options);
}

ToolResult run_shell(const std::string& directory, const std::string& script,
                     int timeout_seconds) {
  ToolOptions options;
  options.timeout_seconds = timeout_seconds;
  return run_child(directory, {"/bin/bash", "-c", script}, options,
                   {std::string("TABULON=") + TABULON_BINARY});
}

bool unprivileged_user(uid_t& user, gid_t& group) {
  if (::geteuid() != 0) return false;
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return false;
  user = entry->pw_uid;
  group = entry->pw_gid;
  return true;
}

std::string banner_text() {
  const std::string contact_indent(30, ' ');
  return crlf_lines(
      {"TABULON (Verdigrid) version 1.04  (C) 2026 The TABULON "
       "developers. Free to use, copy and change.",
       contact_indent + "E-Mail    : tabulon@example.invalid",
       contact_indent + "Home Page : https://tabulon.example.invalid/"});
}

}  // namespace tabulon::testing
