#include "callmodel/source_scan.h"

namespace tabulon {

FileResult scan_source_file(const std::string& path,
                            const std::string& display_path,
                            const ReadOptions& options, CopybookCache& cache) {
  (void)path;
  (void)options;
  (void)cache;
  FileResult result;
  result.path = display_path;
  return result;
}

}  // namespace tabulon
