// bench/generate_graph_tree.cc: writes the seeded COBOL tree of the graph
// benchmark.
//
// Writes the programs, copybooks and jobs of bench/graph_tree.h under a
// directory, several files at a time; the bytes depend on the options
// alone, never on --jobs. Prints one line: the files, programs,
// copybooks, bytes and lines written.
//
// Usage: generate_graph_tree [--programs N] [--lines N] [--seed S]
//                            [--jobs N] --output DIR
// --lines is the average line count of a program (copybooks not
// counted). Defaults: 5000 programs of 4000 lines, seed 1, jobs = cores.
// DIR is created when missing; files already there are replaced.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/graph_tree.h"

namespace {

struct Options {
  tabulon::TreeShape shape;
  unsigned jobs = 0;
  std::string output;
};

[[noreturn]] void usage(const char* problem) {
  if (problem != nullptr) {
    std::fprintf(stderr, "generate_graph_tree: %s\n", problem);
  }
  std::fprintf(stderr,
               "usage: generate_graph_tree [--programs N] [--lines N] "
               "[--seed S] [--jobs N] --output DIR\n");
  std::exit(2);
}

bool parse_number(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") usage(nullptr);
    if (i + 1 >= argc) usage("an option lacks its value");
    const char* value = argv[++i];
    std::uint64_t number = 0;
    if (arg == "--output") {
      options.output = value;
    } else if (!parse_number(value, number) || number > 10'000'000) {
      usage("not a number, or too big");
    } else if (arg == "--programs") {
      options.shape.programs = static_cast<unsigned>(number);
    } else if (arg == "--lines") {
      options.shape.average_lines = static_cast<unsigned>(number);
    } else if (arg == "--seed") {
      options.shape.seed = number;
    } else if (arg == "--jobs") {
      options.jobs = static_cast<unsigned>(number);
    } else {
      usage("unknown option");
    }
  }
  if (options.output.empty()) usage("--output is required");
  // Program numbers have six digits, and the directories three.
  if (options.shape.programs == 0 || options.shape.programs > 999'999) {
    usage("--programs: 1 to 999999");
  }
  if (options.shape.average_lines < 20) usage("--lines: at least 20");
  if (options.jobs == 0) {
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
  }
  return options;
}

bool make_directory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  std::perror(path.c_str());
  return false;
}

bool write_file(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::perror(path.c_str());
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  if (!make_directory(options.output)) return 1;
  for (const std::string& directory :
       tabulon::tree_directories(options.shape)) {
    if (!make_directory(options.output + "/" + directory)) return 1;
  }

  const std::size_t files = tabulon::tree_file_count(options.shape);
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> lines{0};
  std::atomic<std::uint64_t> program_lines{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    std::string path;
    std::string text;
    for (std::size_t index = next++; index < files && !failed; index = next++) {
      const std::size_t count =
          tabulon::generate_tree_file(options.shape, index, path, text);
      if (!write_file(options.output + "/" + path, text)) failed = true;
      bytes += text.size();
      lines += count;
      if (index < options.shape.programs) program_lines += count;
    }
  };
  std::vector<std::thread> threads;
  for (unsigned j = 1; j < options.jobs; ++j) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  if (failed) return 1;

  std::printf("%zu files (%u programs, %zu copybooks, JCL and CSD), %" PRIu64
              " bytes, %" PRIu64 " lines (%" PRIu64 " in programs), in %s\n",
              files, options.shape.programs, files - options.shape.programs,
              bytes.load(), lines.load(), program_lines.load(),
              options.output.c_str());
  return 0;
}
