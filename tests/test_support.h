// tests/test_support.h: what the tests of every component share.
//
// Scratch directories and fixture trees, whole files as strings,
// fixed-format source lines, the tool run in-process with a console that
// the test reads, and real processes (the built binaries, a shell, other
// commands) run in a directory of the test's choosing.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_sequence.h"

namespace tabulon::testing {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return created_path; }
  // path() + "/" + name
  std::string operator/(std::string_view name) const;

 private:
  std::string created_path;
};

// Makes `path` the current directory for as long as the object lives.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string previous_directory;
};

// The names in a directory, without "." and "..", in the order readdir
// yields them (the order the tool's search sees them in).
std::vector<std::string> directory_entries(const std::string& path);

void write_file(const std::string& path, std::string_view bytes);
// The whole file; an empty optional-like flag is avoided: a missing file
// fails the current test and gives "".
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void remove_tree(const std::string& path);

// One source line in fixed reference format: columns 1-6 from `sequence`
// (blank by default), column 7 the indicator, the text from column 8.
std::string fixed_format_line(std::string_view text, char indicator = ' ',
                              std::string_view sequence = "");
// The same, space padded to 80 characters, as the reader delivers it.
std::string fixed_format_record(std::string_view text, char indicator = ' ');

// The called name that the scanner takes from an 80-character record: word
// 2 after its quotes are removed, without trailing spaces; "" when word 1
// is not CALL.
std::string called_name(std::string_view record);

// Points the console's sink at `text`: everything shown is appended to it.
void show_into(Console& console, std::string& text);

// A console whose output collects in `pieces`, one per sink call, so that
// a test sees both the bytes and how they were split.
struct CapturedConsole {
  std::vector<std::string> pieces;
  Console console;

  CapturedConsole();
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;
  // Every piece, in order.
  std::string shown() const;
};

// Today's date as YYMMDD, as the tool forms it.
std::string today_yymmdd();
// `text` with every "YYMMDD" replaced by `date`.
std::string with_date(std::string text, const std::string& date);

// Joins lines with CR LF after each.
std::string crlf_lines(const std::vector<std::string>& lines);

// `text` cut or padded with spaces to `width`.
std::string padded(std::string_view text, std::size_t width);

// The console lines of a run, as the tool shows them, without their line
// end: a file read to its end, a file that did not open (`status` is its
// two characters), the final line.
std::string progress_line(std::string_view file);
std::string not_open_line(std::string_view file, std::string_view status);
std::string final_line(std::string_view output_name);

// The XRF file's summary line for today: NAME,20YYMMDD,ppp,ccc.
std::string summary_line(std::string_view output_name, int programs,
                         int columns);

// The console and exit status of one run.
struct ToolResult {
  int exit_status = -1;
  std::string console;
  bool timed_out = false;
};

// Runs main_sequence in this process with the given arguments, the current
// directory unchanged, and the date fixed when `date` is not empty.
ToolResult run_in_process(const std::vector<std::string>& arguments,
                          const std::string& date = "");

// Where a child's standard output goes.
enum class ChildOutput {
  captured,     // a pipe that the test reads to the end
  closed,       // descriptor 1 closed, as `>&-` leaves it
  reader_gone,  // a pipe whose reading end is closed before the start
};

// How run_process starts its child; the defaults start it as a user's
// shell starts a command.
struct ProcessOptions {
  ChildOutput output = ChildOutput::captured;
  // Standard error on a fresh pseudo-terminal (the child's controlling
  // terminal, in a session of its own) instead of a pipe; what it shows
  // there is collected in `err` all the same.
  bool err_on_terminal = false;
  // RLIMIT_FSIZE in bytes for the child, as `ulimit -f` sets it; 0: none.
  long file_size_limit = 0;
  // Signals the child starts with ignored; every other one is at its
  // default disposition and none is blocked.
  std::vector<int> ignored_signals;
  // Run as this user and group (for tests that need the checks of an
  // unprivileged user); -1: unchanged.
  uid_t user = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
  // NAME=value entries put before this process's environment.
  std::vector<std::string> environment;
  // The child is killed after this many seconds.
  int timeout_seconds = 60;
};

// What a child did.
struct ProcessRun {
  // The exit status; 128 + N for a death by signal N; -2 when no
  // pseudo-terminal could be had for err_on_terminal (the caller skips).
  int status = -1;
  std::string out;
  std::string err;
  bool timed_out = false;
};

// Runs `arguments[0]` (a path, or a name looked up in PATH) with the rest
// as its arguments (no shell, so wildcards reach it) in `directory`, stdin
// from /dev/null, and collects its standard output and standard error
// apart until both are closed or the timeout kills it.
ProcessRun run_process(const std::string& directory,
                       const std::vector<std::string>& arguments,
                       const ProcessOptions& options = {});

// Runs the built tabulon binary in `directory` with the arguments, as
// run_process runs it; the console is its standard output.
ToolResult run_tool(const std::string& directory,
                    const std::vector<std::string>& arguments,
                    const ProcessOptions& options = {});

// Runs `script` with bash in `directory`, started as run_tool starts the
// tool, with $TABULON naming the built binary. The console is bash's
// output; the exit status is bash's.
ToolResult run_shell(const std::string& directory, const std::string& script,
                     int timeout_seconds = 60);

// True when `name` is an executable file in one of PATH's directories.
bool command_exists(const std::string& name);

// Copies the files and directories under `from` (hidden entries included)
// into the existing directory `to`, keeping every byte.
void copy_tree(const std::string& from, const std::string& to);

// An unprivileged user to run as ("nobody"), when this process is root and
// such a user exists and can reach the built tools; false otherwise.
bool unprivileged_user(uid_t& user, gid_t& group);

// The banner lines the tool shows first, with CR LF, written out here so
// that a fault in show_banner cannot pass by building the expectation.
std::string banner_text();

}  // namespace tabulon::testing
