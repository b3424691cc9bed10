// bench/micro_bench.cc: the record reader and the line scan, one by one.
//
// Each benchmark works on programs of the benchmark corpus (bench/
// corpus.h) written once to a scratch directory under $TMPDIR (or /tmp),
// which stay in the page cache, so the figures are the reader's and the
// scanner's and not the disk's. The directory is removed at exit.
//
//   ReadTextRecord     every record of a file through read_text_record
//   SkipPlainRecords   every record through skip_plain_records and
//                      read_text_record, as the scan reads after its
//                      header, for each search of the skip
//   ReadNextSourceLine the same through the source reader (comments
//                      skipped, lines counted)
//   SplitLineWords     the word split of records already in memory
//   ScanSourceFile     a whole file: read, split, recognise, record
//
// The first argument of each benchmark is 0 for an LF file, 1 for a CR LF
// file; the second of SkipPlainRecords the search (0 portable, 1 SSE2,
// 2 AVX2).
// Bytes per second count the file's bytes; items are records.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "scan/call_scanner.h"
#include "scan/source_reader.h"
#include "tables/name_table.h"
#include "textio/console.h"
#include "textio/fixed_text.h"
#include "textio/text_file.h"

namespace tabulon {
namespace {

constexpr std::uint64_t FILE_SIZE = 8'000'000;
constexpr std::size_t NAME_FIELD_LENGTH = 33;

struct CorpusFile {
  std::string path;
  std::size_t bytes = 0;
};

class Corpus {
 public:
  Corpus() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
        "/tabulon-micro.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    directory_ = pattern;
    // Files are opened by their bare names, as the driver opens them: a
    // scratch path would not fit the 33-character name field.
    if (chdir(directory_.c_str()) != 0) {
      std::perror(directory_.c_str());
      std::exit(1);
    }
    const std::vector<std::string> names =
        make_name_pool(DEFAULT_NAME_POOL_SIZE, 1);
    std::string text;
    // Program 2 has LF line ends, program 1 CR LF (bench/corpus.h).
    for (const unsigned index : {2u, 1u}) {
      const std::string id = "BENCH0" + std::to_string(index);
      generate_program(text, id, index, FILE_SIZE, 1, names);
      CorpusFile file{id + ".CBL", text.size()};
      std::FILE* out = std::fopen(file.path.c_str(), "wb");
      if (out == nullptr ||
          std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
          std::fclose(out) != 0) {
        std::perror(file.path.c_str());
        std::exit(1);
      }
      files_.push_back(file);
    }
  }
  ~Corpus() {
    for (const CorpusFile& file : files_) {
      unlink((directory_ + "/" + file.path).c_str());
    }
    rmdir(directory_.c_str());
  }
  Corpus(const Corpus&) = delete;
  Corpus& operator=(const Corpus&) = delete;

  const CorpusFile& file(std::int64_t crlf) const {
    return files_[crlf != 0 ? 1 : 0];
  }

 private:
  std::string directory_;
  std::vector<CorpusFile> files_;
};

const Corpus& corpus() {
  static const Corpus instance;
  return instance;
}

void discard(void*, const char*, std::size_t) {}

// A source TextFile bound as the driver binds it, to a 33-character name
// field and an 80-character record.
struct Source {
  std::array<char, NAME_FIELD_LENGTH> name = blank_field<NAME_FIELD_LENGTH>();
  std::array<char, SOURCE_LINE_LENGTH> record =
      blank_field<SOURCE_LINE_LENGTH>();
  TextFile file;

  explicit Source(const std::string& path) {
    move_text(name, std::span<const char>(path.data(), path.size()));
    bind_text_file(file, name, record);
  }
  // The file's spans point into the object itself.
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  void open(benchmark::State& state) {
    open_text_input(file);
    if (file.status != STATUS_OK) state.SkipWithError("cannot open");
  }
};

void finish(benchmark::State& state, const CorpusFile& file,
            std::size_t records) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(records));
}

// Every record of the file, each read after a skip of the plain lines
// when `key` is given.
void read_every_record(benchmark::State& state, const CorpusFile& corpus_file,
                       Source& source,
                       const std::array<char, PLAIN_KEY_LENGTH>* key) {
  std::size_t records = 0;
  for (auto _ : state) {
    source.open(state);
    for (;;) {
      if (key != nullptr) records += skip_plain_records(source.file, *key);
      read_text_record(source.file);
      if (source.file.status != STATUS_OK) break;
      ++records;
    }
    benchmark::DoNotOptimize(source.record);
    close_text_file(source.file);
  }
  finish(state, corpus_file, records);
}

void ReadTextRecord(benchmark::State& state) {
  const CorpusFile& corpus_file = corpus().file(state.range(0));
  Source source(corpus_file.path);
  read_every_record(state, corpus_file, source, nullptr);
}
BENCHMARK(ReadTextRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void SkipPlainRecords(benchmark::State& state) {
  const CorpusFile& corpus_file = corpus().file(state.range(0));
  const auto search = static_cast<PlainLineSearch>(state.range(1));
  if (!can_run(search)) {
    state.SkipWithError("the processor lacks this search");
    return;
  }
  Source source(corpus_file.path);
  source.file.plain_line_search = search;
  constexpr std::array<char, PLAIN_KEY_LENGTH> key{'C', 'A', 'L', 'L'};
  read_every_record(state, corpus_file, source, &key);
}
BENCHMARK(SkipPlainRecords)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

void ReadNextSourceLine(benchmark::State& state) {
  const CorpusFile& corpus_file = corpus().file(state.range(0));
  Source source(corpus_file.path);
  Console console;
  console.sink = discard;
  std::size_t lines = 0;
  for (auto _ : state) {
    source.open(state);
    SourceReader reader;
    reader.source = &source.file;
    for (;;) {
      read_next_source_line(reader, console);
      if (reader.at_end) break;
      ++lines;
    }
    benchmark::DoNotOptimize(reader.line_number);
    close_text_file(source.file);
  }
  finish(state, corpus_file, lines);
}
BENCHMARK(ReadNextSourceLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The records of the file as the reader delivers them, comment lines
// included, read once outside the timing.
std::vector<std::array<char, SOURCE_LINE_LENGTH>> load_records(
    const std::string& path) {
  Source source(path);
  std::vector<std::array<char, SOURCE_LINE_LENGTH>> records;
  open_text_input(source.file);
  for (;;) {
    read_text_record(source.file);
    if (source.file.status != STATUS_OK) break;
    records.push_back(source.record);
  }
  close_text_file(source.file);
  return records;
}

void SplitLineWords(benchmark::State& state) {
  const CorpusFile& corpus_file = corpus().file(state.range(0));
  const auto records = load_records(corpus_file.path);
  LineWords words;
  for (auto _ : state) {
    for (const auto& record : records) {
      split_line_words(record, words);
      benchmark::DoNotOptimize(words);
    }
  }
  finish(state, corpus_file, records.size() * state.iterations());
}
BENCHMARK(SplitLineWords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ScanSourceFile(benchmark::State& state) {
  const CorpusFile& corpus_file = corpus().file(state.range(0));
  Source source(corpus_file.path);
  static ProgramTable programs;
  static NameTable names;
  Console console;
  console.sink = discard;
  std::array<char, 32> file_name = blank_field<32>();
  move_text(file_name, std::string_view{"BENCH01.CBL"});
  std::size_t lines = 0;
  for (auto _ : state) {
    reset_tables(programs, names);
    add_program(programs, file_name);
    source.open(state);
    SourceReader reader;
    reader.source = &source.file;
    scan_source_file(reader, programs, names, console);
    lines += reader.line_number;
    benchmark::DoNotOptimize(names.name_count);
    close_text_file(source.file);
  }
  finish(state, corpus_file, lines);
}
BENCHMARK(ScanSourceFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabulon

BENCHMARK_MAIN();
