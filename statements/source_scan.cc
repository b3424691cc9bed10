#include "statements/source_scan.h"

#include <array>
#include <cstddef>
#include <utility>


namespace tabulon {
namespace {

constexpr std::size_t TOKEN_BATCH = 64;

// Moves the reader's warnings found since the last call into the result,
// so that its warnings and the scanner's stay in the order they arose.
void take_reader_warnings(TokenReader& reader, FileResult& result) {
  for (Warning& warning : reader.warnings) {
    result.warnings.push_back(std::move(warning));
  }
  reader.warnings.clear();
}

// Once the warnings pile up past what the run shows, only those it shows
// stay (keep_shown_warnings), so that a hostile file's warnings cost
// bounded memory.
void bound_kept_warnings(FileResult& result) {
  if (result.warnings.size() >= 4 * FILE_WARNING_LIMIT) {
    keep_shown_warnings(result, FILE_WARNING_LIMIT);
  }
}

}  // namespace

FileResult scan_source_file(const std::string& path,
                            const std::string& display_path,
                            const ReadOptions& options, CopybookCache& cache,
                            ScanWorkspace& workspace) {
  FileResult result;
  result.path = display_path;
  TokenReader reader;
  // The reader classifies each word as the scanner reads it, once: the
  // words of a cached copybook are not classified again at each COPY.
  ReadOptions classifying = options;
  classifying.word_class = scanner_word_class;
  if (open_source(reader, path, display_path, classifying, cache,
                  workspace.reader)) {
    StatementScanner scanner(workspace.statements);
    start_scan(scanner, result, reader.files, reader.chains);
    // Tokens come in batches where the reader replays a copybook; the
    // reader's warnings all belong before the first token of a batch.
    std::array<Token, TOKEN_BATCH> tokens;
    for (;;) {
      const std::size_t count = next_tokens(reader, tokens);
      if (count == 0) break;
      if (!reader.warnings.empty()) take_reader_warnings(reader, result);
      for (std::size_t i = 0; i < count; ++i) scan_token(scanner, tokens[i]);
      bound_kept_warnings(result);
    }
    take_reader_warnings(reader, result);
    finish_scan(scanner);
  }
  take_reader_warnings(reader, result);
  result.line_count = reader.line_count;
  result.read_failed = reader.read_failed;
  result.binary = reader.binary;
  return result;
}

}  // namespace tabulon
