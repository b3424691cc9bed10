// cobol/token_reader.h: COBOL source text as one stream of tokens.
//
// Owns everything below the statement level: fixed and free source format
// (and the switches between them), comment lines and `*>` comments,
// debugging lines, continuation lines, comment-entries of the
// IDENTIFICATION DIVISION, words and literals, COPY and EXEC SQL INCLUDE
// with the copybook search, nesting and REPLACING, and the shared cache in
// which each copybook is read once per run. Leaves statements, program
// units and calls to callmodel/.
//
// A source is read through a fixed buffer and never kept whole; only
// copybooks are kept, in the cache. No function throws, prints or ends
// the process: problems become warnings in the reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cobol/token.h"

namespace tabulon {

enum class SourceFormat : std::uint8_t { automatic, fixed, free };

struct ReadOptions {
  SourceFormat format = SourceFormat::automatic;
  bool debug_lines = false;  // `D` lines and `>>D` lines are code
  // -I directories, in the order given; searched after the including
  // file's own directory.
  std::vector<std::string> copy_directories;
};

// One problem found while reading, for a line on stderr. `file` is the
// display path of the file it stands in ("" when it concerns no file).
struct Warning {
  std::string file;
  std::uint32_t line = 0;  // 0: the warning names no line
  std::string message;     // without "FILE:LINE: " in front
  // The copybook name, for "copybook NAME not found", which the run shows
  // once per name; empty for every other warning.
  std::string missing_copybook;
};

// One COPY statement of a chain: the file that holds it and its line.
struct CopySite {
  std::uint32_t file = 0;
  std::uint32_t line = 0;
};

struct CopybookCacheState;

// The copybooks of a run, each read from disk once and shared, read-only,
// by every thread. Safe to use from several threads at once. One cache
// serves readers that share the same `copy_directories`.
class CopybookCache {
 public:
  CopybookCache();
  ~CopybookCache();
  CopybookCache(const CopybookCache&) = delete;
  CopybookCache& operator=(const CopybookCache&) = delete;

  std::unique_ptr<CopybookCacheState> state;
};
std::unique_ptr<CopybookCache> make_copybook_cache();

struct TokenReaderState;

// Reads one source. Not shared between threads; one per file being read.
struct TokenReader {
  TokenReader();
  ~TokenReader();
  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // Display paths of the files read so far; index 0 is the source.
  std::vector<std::string> files;
  // COPY chains, outermost COPY first; index 0 is the empty chain.
  std::vector<std::vector<CopySite>> chains;
  std::vector<Warning> warnings;
  std::uint64_t line_count = 0;  // physical lines of the source itself
  bool read_failed = false;      // the source could not be read to its end
  bool binary = false;           // NUL bytes in its first block: not read

  std::unique_ptr<TokenReaderState> state;
};

// Opens `path` (the name to open) for reading; `display_path` is how
// warnings and positions name it. False when it cannot be opened or is
// binary, with `read_failed` or `binary` set and a warning added.
[[nodiscard]] bool open_source(TokenReader& reader, const std::string& path,
                               const std::string& display_path,
                               const ReadOptions& options,
                               CopybookCache& cache);

// The next token, with COPY expanded. False at the end of the source
// (and from then on), or when a read fails (`read_failed` set).
[[nodiscard]] bool next_token(TokenReader& reader, Token& token);

// `path` as the outputs show it: relative to the current directory when
// it lies below it, without a leading "./"; otherwise as given.
std::string display_path(std::string_view path);

}  // namespace tabulon
