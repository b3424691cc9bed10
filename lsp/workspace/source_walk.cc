/*
 * Turns a folder's root and settings into a sorted list of absolute source paths without
 * duplicates, and judges a single path by the same exclude patterns. The walk supplies candidates,
 * which are normalised and then cut down to the part below the root for matching; the single-path
 * check works on the text of the path alone. Roots are expected in normal form, with no trailing
 * slash except for "/" itself, because prefixes are cut by length.
 */
#include "lsp/workspace/source_walk.h"

#include <fnmatch.h>

#include <algorithm>

#include "filesystem/tree_walk.h"
#include "lsp/protocol/file_uri.h"

namespace tabulon {
namespace {

// True when an exclude pattern takes `relative` or a directory above it.
bool excluded(const FolderSettings& settings, const std::string& relative) {
  if (settings.exclude.empty()) return false;
  std::size_t end = 0;
  // Tries each leading directory, then the whole path: "a/b/c.cbl" is tested as "a", "a/b" and
  // "a/b/c.cbl". The last round has `end` at npos, for which substr yields everything.
  for (;;) {
    end = relative.find('/', end);
    const std::string part = relative.substr(0, end);
    for (const std::string& pattern : settings.exclude) {
      if (::fnmatch(pattern.c_str(), part.c_str(), FNM_PATHNAME) == 0) return true;
    }
    if (end == std::string::npos) return false;
    ++end;
  }
}

std::string relative_to(const std::string& root, const std::string& path) {
  if (path.size() <= root.size()) return "";
  // The root "/" already ends in the separator, so one byte goes; "/w" with "/w/a.cbl" drops three
  // and leaves "a.cbl".
  return path.substr(root == "/" ? 1 : root.size() + 1);
}

}  // namespace

bool is_under(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  // The byte after the prefix must be a slash, or "/work" would claim "/workshop/a.cbl".
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

std::vector<std::string> walk_folder_sources(const std::string& root,
                                             const FolderSettings& settings,
                                             std::vector<std::string>& messages,
                                             RunTree* tree) {
  const WalkResult walked = walk_paths({root}, settings.extensions, {}, settings.exclude);
  for (const WalkWarning& warning : walked.inaccessible) {
    messages.push_back(warning.path + ": " + warning.text);
  }
  for (const WalkWarning& warning : walked.warnings) {
    messages.push_back(warning.path + ": " + warning.text);
  }
  if (tree != nullptr) {
    for (const std::string& directory : walked.directories) {
      tree->directories.push_back(normal_path(directory));
    }
    for (const std::string& directory : walked.copybook_directories) {
      tree->copybook_directories.push_back(normal_path(directory));
    }
  }
  std::vector<std::string> sources;
  sources.reserve(walked.sources.size());
  for (const WalkedSource& source : walked.sources) {
    std::string path = normal_path(source.path);
    if (excluded(settings, relative_to(root, path))) continue;
    sources.push_back(std::move(path));
  }
  std::sort(sources.begin(), sources.end());
  // unique drops only neighbouring equals, so the sort has to come first.
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  return sources;
}

bool is_folder_source(const std::string& root, const FolderSettings& settings,
                      const std::string& path) {
  if (!is_under(root, path) || path == root) return false;
  const std::string relative = relative_to(root, path);
  if (relative.empty() || relative[0] == '.' ||
      relative.find("/.") != std::string::npos) {
    return false;
  }
  const std::size_t slash = path.rfind('/');
  if (!has_source_extension(std::string_view(path).substr(slash + 1),
                            settings.extensions)) {
    return false;
  }
  return !excluded(settings, relative);
}

}  // namespace tabulon
