/*
 * Filters the walk's copybooks against the run's loads and sources, then sorts what is left so
 * that the paths of one file stand together and only the first is kept. The kept paths are sorted
 * again for the result.
 */
#include "command/tree_copybooks.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "filesystem/display_path.h"

namespace tabulon {

std::vector<std::string> unread_copybooks(
    std::vector<WalkedCopybook> copybooks,
    const std::vector<std::string>& directories,
    const std::vector<RunSource>& sources, const LoadedFilesRecord& loaded) {
  std::vector<FileIdentity> source_files;
  source_files.reserve(sources.size());
  for (const RunSource& source : sources) {
    source_files.push_back(source.identity);
  }
  std::sort(source_files.begin(), source_files.end());
  std::vector<std::string> unopened;
  for (const std::string& path : loaded.unopened()) {
    // Put in the same display form as the candidates, so that a load of copy/A.cpy matches A.cpy
    // found in ./copy.
    unopened.push_back(display_path(path));
  }
  std::sort(unopened.begin(), unopened.end());
  struct Candidate {
    // Points into the `copybooks` parameter, which must not change while candidates exist.
    const WalkedCopybook* copybook = nullptr;
    std::string display;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(copybooks.size());
  std::string path;
  for (const WalkedCopybook& copybook : copybooks) {
    // An identity of inode 0 is not known (a test's made-up file).
    const bool known = copybook.identity.inode != 0;
    if (known && (loaded.loaded_as(copybook.identity) != nullptr ||
                  std::binary_search(source_files.begin(), source_files.end(),
                                     copybook.identity))) {
      continue;
    }
    path = directories[copybook.directory];
    // An empty directory gets no slash, which would make the path absolute.
    if (!path.empty() && path.back() != '/') path += '/';
    path += copybook.name;
    std::string display = display_path(path);
    if (std::binary_search(unopened.begin(), unopened.end(), display)) {
      continue;
    }
    candidates.push_back({&copybook, std::move(display)});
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
    // Unknown identities compare equal without being one file, so they are never merged here.
    if (last != nullptr && identity.inode != 0 && *last == identity) continue;
    last = &identity;
    paths.push_back(std::move(candidate.display));
  }
  // The order so far is by identity; sorting by path also brings equal paths together, as unique
  // needs.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace tabulon
