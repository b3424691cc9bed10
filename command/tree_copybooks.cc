#include "command/tree_copybooks.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "filesystem/display_path.h"

namespace tabulon {

std::vector<std::string> unread_copybooks(const WalkResult& walk,
                                          const std::vector<RunSource>& sources,
                                          const LoadedFilesRecord& loaded) {
  std::vector<FileIdentity> source_files;
  source_files.reserve(sources.size());
  for (const RunSource& source : sources) {
    source_files.push_back(source.identity);
  }
  std::sort(source_files.begin(), source_files.end());
  struct Candidate {
    const WalkedCopybook* copybook = nullptr;
    std::string display;
  };
  std::vector<Candidate> candidates;
  std::string path;
  for (const WalkedCopybook& copybook : walk.copybooks) {
    // An identity of inode 0 is not known (a test's made-up file).
    const bool known = copybook.identity.inode != 0;
    if (known && (loaded.loaded_as(copybook.identity) != nullptr ||
                  std::binary_search(source_files.begin(), source_files.end(),
                                     copybook.identity))) {
      continue;
    }
    path = walk.directories[copybook.directory];
    if (!path.empty() && path.back() != '/') path += '/';
    path += copybook.name;
    candidates.push_back({&copybook, display_path(path)});
  }
  // Each file's paths together, the one to keep first.
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) {
              return std::tie(a.copybook->identity, a.copybook->link,
                              a.display) < std::tie(b.copybook->identity,
                                                    b.copybook->link,
                                                    b.display);
            });
  std::vector<std::string> paths;
  paths.reserve(candidates.size());
  const FileIdentity* last = nullptr;
  for (Candidate& candidate : candidates) {
    const FileIdentity& identity = candidate.copybook->identity;
    if (last != nullptr && identity.inode != 0 && *last == identity) continue;
    last = &identity;
    paths.push_back(std::move(candidate.display));
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace tabulon
