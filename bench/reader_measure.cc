// bench/reader_measure.cc: how fast the token reader is, against reading
// the same files' bytes and counting their lines.
//
// Usage: reader_measure [--rounds N] [-I DIR]... FILE...
// Each round reads every file three ways, alternating: raw reads into a
// 64 KiB buffer (the floor that cat sets), the same with a count of the
// line ends (what wc -l does), and the token reader to its last token.
// Prints the median of each and the reader's time as a ratio of the
// other two. Measures only; asserts nothing.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "copy/reader_workspace.h"
#include "copy/token_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

std::size_t read_bytes(const std::vector<std::string>& files,
                       bool count_lines) {
  static char buffer[64 * 1024];
  std::size_t total = 0;
  for (const std::string& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) continue;
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      if (count_lines) {
        const char* p = buffer;
        const char* end = buffer + got;
        while ((p = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
          ++total;
          ++p;
        }
      } else {
        total += static_cast<std::size_t>(got);
      }
    }
    ::close(fd);
  }
  return total;
}

std::size_t read_tokens(const std::vector<std::string>& files,
                        const tabulon::ReadOptions& options) {
  auto cache = tabulon::make_copybook_cache();
  tabulon::ReaderWorkspace workspace;
  std::size_t tokens = 0;
  tabulon::Token token;
  for (const std::string& file : files) {
    tabulon::TokenReader reader;
    if (!tabulon::open_source(reader, file, file, options, *cache,
                              workspace)) {
      continue;
    }
    while (tabulon::next_token(reader, token)) ++tokens;
  }
  return tokens;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  tabulon::ReadOptions options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "-I" && i + 1 < argc) {
      options.copy_directories.emplace_back(argv[++i]);
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: reader_measure [--rounds N] "
                 "[-I DIR]... FILE...\n");
    return 2;
  }
  std::vector<double> cat_times, wc_times, reader_times;
  std::size_t bytes = 0, lines = 0, tokens = 0;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    bytes = read_bytes(files, false);
    cat_times.push_back(
        std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    lines = read_bytes(files, true);
    wc_times.push_back(
        std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    tokens = read_tokens(files, options);
    reader_times.push_back(
        std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double cat = median(cat_times);
  const double wc = median(wc_times);
  const double reader = median(reader_times);
  std::printf("%zu files, %zu bytes, %zu lines, %zu tokens, %d rounds\n",
              files.size(), bytes, lines, tokens, rounds);
  std::printf(
      "read %.3f s, count lines %.3f s, token reader %.3f s "
      "(%.0f MB/s)\n",
      cat, wc, reader, static_cast<double>(bytes) / reader / 1e6);
  std::printf("token reader / read = %.2f, token reader / count lines = %.2f\n",
              reader / cat, reader / wc);
  return 0;
}
