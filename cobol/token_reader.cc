#include "cobol/token_reader.h"

namespace tabulon {

struct CopybookCacheState {};
struct TokenReaderState {};

CopybookCache::CopybookCache()
    : state(std::make_unique<CopybookCacheState>()) {}
CopybookCache::~CopybookCache() = default;

std::unique_ptr<CopybookCache> make_copybook_cache() {
  return std::make_unique<CopybookCache>();
}

TokenReader::TokenReader() : state(std::make_unique<TokenReaderState>()) {}
TokenReader::~TokenReader() = default;

bool open_source(TokenReader& reader, const std::string& path,
                 const std::string& display_path, const ReadOptions& options,
                 CopybookCache& cache) {
  (void)path;
  (void)options;
  (void)cache;
  reader.files.assign(1, display_path);
  reader.chains.assign(1, {});
  return true;
}

bool next_token(TokenReader& reader, Token& token) {
  (void)reader;
  (void)token;
  return false;
}

std::string display_path(std::string_view path) { return std::string(path); }

}  // namespace tabulon
