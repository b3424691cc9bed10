#include "callmodel/source_scan.h"

#include <cstddef>
#include <utility>

#include "callmodel/statement_scanner.h"

namespace tabulon {
namespace {

// Moves the reader's warnings found since the last call into the result,
// so that its warnings and the scanner's stay in the order they arose.
void take_reader_warnings(TokenReader& reader, FileResult& result,
                          std::size_t& taken) {
  for (; taken < reader.warnings.size(); ++taken) {
    result.warnings.push_back(std::move(reader.warnings[taken]));
  }
}

}  // namespace

FileResult scan_source_file(const std::string& path,
                            const std::string& display_path,
                            const ReadOptions& options, CopybookCache& cache) {
  FileResult result;
  result.path = display_path;
  TokenReader reader;
  std::size_t taken = 0;
  if (open_source(reader, path, display_path, options, cache)) {
    StatementScanner scanner;
    start_scan(scanner, result, reader.files, reader.chains);
    Token token;
    while (next_token(reader, token)) {
      if (reader.warnings.size() != taken) {
        take_reader_warnings(reader, result, taken);
      }
      scan_token(scanner, token);
    }
    take_reader_warnings(reader, result, taken);
    finish_scan(scanner);
  }
  take_reader_warnings(reader, result, taken);
  result.line_count = reader.line_count;
  result.read_failed = reader.read_failed;
  result.binary = reader.binary;
  return result;
}

}  // namespace tabulon
