// tabulon-lsp: the language server for COBOL call graphs, on stdio.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string_view>

#include "lsp/server/stdio_loop.h"

namespace {

constexpr std::string_view USAGE{
    "Usage: tabulon-lsp [--stdio]\n"
    "The tabulon language server: speaks the Language Server Protocol on\n"
    "standard input and output. See tabulon-lsp(1).\n"};

void out_of_memory() {
  static constexpr char MESSAGE[] = "tabulon-lsp: out of memory\n";
  (void)!::write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1);
  ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--stdio") continue;
    if (argument == "--help") {
      (void)!::write(STDOUT_FILENO, USAGE.data(), USAGE.size());
      return 0;
    }
    if (argument == "--version") {
      static constexpr std::string_view VERSION{"tabulon-lsp " TABULON_VERSION "\n"};
      (void)!::write(STDOUT_FILENO, VERSION.data(), VERSION.size());
      return 0;
    }
    const std::string message = "tabulon-lsp: unknown argument '" + std::string(argument) +
                                "'\n" + std::string(USAGE);
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    return 2;
  }
  std::set_new_handler(out_of_memory);
  ::signal(SIGPIPE, SIG_IGN);
  // The protocol owns standard output: the messages go to a descriptor of
  // their own, and descriptor 1 becomes standard error, so that nothing
  // else written there can ever break a message.
  const int protocol = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (protocol < 0) {
    static constexpr char MESSAGE[] = "tabulon-lsp: standard output is not open\n";
    (void)!::write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1);
    return 1;
  }
  (void)::dup2(STDERR_FILENO, STDOUT_FILENO);
  tabulon::LoopOptions options;
  options.input = STDIN_FILENO;
  options.output = protocol;
  options.log = STDERR_FILENO;
  options.version = TABULON_VERSION;
  return tabulon::run_stdio_loop(options);
}
