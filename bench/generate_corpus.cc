// bench/generate_corpus.cc: writes a seeded corpus of fixed-format COBOL.
//
// Writes BENCH01.CBL, BENCH02.CBL, ... (the prefix is an option) into a
// directory, so that the group 'BENCH*.CBL' names them all; what each
// file holds is bench/corpus.h's. The same options always give the same
// bytes.
//
// Usage: generate_corpus [--files N] [--size BYTES] [--seed S]
//                        [--names N] [--prefix NAME] --output DIR
// BYTES takes a K (1000) or M (1000000) suffix; each file ends at the
// first line end at or after BYTES. Defaults: 10 files of 20M, seed 1,
// 300 names, prefix BENCH.

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/corpus.h"

namespace {

struct Options {
  unsigned files = 10;
  std::uint64_t size = 20'000'000;
  std::uint64_t seed = 1;
  unsigned names = tabulon::DEFAULT_NAME_POOL_SIZE;
  std::string prefix = "BENCH";
  std::string output;
};

// Converts decimal digits with an optional decimal suffix: "20M" becomes 20 * 1,000,000 and "5k"
// becomes 5000. strtoull reports a number out of range only through errno, so errno is cleared
// first. Anything after the suffix, as in "5KB", is refused, and `value` is written only on
// success.
bool parse_size(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text) return false;
  std::uint64_t factor = 1;
  if (*end == 'K' || *end == 'k') {
    factor = 1000;
    ++end;
  } else if (*end == 'M' || *end == 'm') {
    factor = 1'000'000;
    ++end;
  }
  if (*end != '\0') return false;
  value = number * factor;
  return true;
}

// Does not return, so parse_options can go on after a check without an else. The help option ends
// here too, with a null `problem`, and exits with status 2 as well.
[[noreturn]] void usage(const char* problem) {
  if (problem != nullptr)
    std::fprintf(stderr, "generate_corpus: %s\n", problem);
  std::fprintf(stderr,
               "usage: generate_corpus [--files N] [--size BYTES[K|M]] "
               "[--seed S] [--names N] [--prefix NAME] --output DIR\n");
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Help is tested before the check for a value, since it takes none and may be the last
    // argument.
    if (arg == "--help" || arg == "-h") usage(nullptr);
    if (i + 1 >= argc) usage("an option lacks its value");
    const char* value = argv[++i];
    std::uint64_t number = 0;
    // The text options are matched first because their values are no numbers. What remains goes
    // through parse_size, so --seed and --names accept a suffix too: --seed 2K means 2000. When an
    // option is repeated, the last one counts.
    if (arg == "--output") {
      options.output = value;
    } else if (arg == "--prefix") {
      options.prefix = value;
    } else if (!parse_size(value, number)) {
      usage("not a number");
    } else if (arg == "--files") {
      options.files = static_cast<unsigned>(number);
    } else if (arg == "--size") {
      options.size = number;
    } else if (arg == "--seed") {
      options.seed = number;
    } else if (arg == "--names") {
      options.names = static_cast<unsigned>(number);
    } else {
      usage("unknown option");
    }
  }
  if (options.output.empty()) usage("--output is required");
  if (options.files == 0 || options.files > 999) usage("--files: 1 to 999");
  if (options.names == 0) usage("--names: at least 1");
  // main repeats this choice of width when it builds the program name. With 99 files the prefix
  // may have 6 characters, with 100 only 5, which the default prefix just fills.
  const std::size_t digits = options.files > 99 ? 3 : 2;
  if (options.prefix.empty() || options.prefix.size() + digits > 8) {
    usage("--prefix and the file number must fit 8 characters");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  // An existing directory is fine. mkdir makes one level only, so the parent must be there
  // already.
  if (mkdir(options.output.c_str(), 0777) != 0 && errno != EEXIST) {
    std::perror(options.output.c_str());
    return 1;
  }
  const std::vector<std::string> names =
      tabulon::make_name_pool(options.names, options.seed);
  const int digits = options.files > 99 ? 3 : 2;
  std::string text;
  // One buffer serves all the files. The extra room covers the last line, which runs past the
  // requested size, so the text need not be reallocated near its end.
  text.reserve(options.size + 4096);
  std::uint64_t total_bytes = 0;
  std::uint64_t total_lines = 0;

  for (unsigned index = 1; index <= options.files; ++index) {
    char program_id[16];
    std::snprintf(program_id, sizeof program_id, "%s%0*u",
                  options.prefix.c_str(), digits, index);
    const std::size_t lines = tabulon::generate_program(
        text, program_id, index, options.size, options.seed, names);

    const std::string path =
        options.output + "/" + std::string(program_id) + ".CBL";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // stdio buffers the data, so a full disk may show up only in fclose; its result counts as much
    // as that of fwrite.
    if (file == nullptr ||
        std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
      std::perror(path.c_str());
      return 1;
    }
    total_bytes += text.size();
    total_lines += lines;
  }
  std::printf("%u files, %" PRIu64 " bytes, %" PRIu64
              " lines, %.1f bytes per line, in %s\n",
              options.files, total_bytes, total_lines,
              total_lines > 0 ? static_cast<double>(total_bytes) /
                                    static_cast<double>(total_lines)
                              : 0.0,
              options.output.c_str());
  return 0;
}
