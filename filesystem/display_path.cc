#include "filesystem/display_path.h"

#include <vector>

namespace tabulon {
namespace {

bool holds_parent_segment(std::string_view path) {
  for (std::size_t at = path.find(".."); at != std::string_view::npos;
       at = path.find("..", at + 1)) {
    if ((at == 0 || path[at - 1] == '/') &&
        (at + 2 == path.size() || path[at + 2] == '/')) {
      return true;
    }
  }
  return false;
}

// `absolute` (normalised) relative to `cwd`, "" when it is not below it.
std::string below(std::string_view cwd, std::string_view absolute) {
  if (cwd == "/")
    return absolute == "/" ? "." : std::string(absolute.substr(1));
  if (absolute == cwd) return ".";
  if (absolute.size() > cwd.size() && absolute.starts_with(cwd) &&
      absolute[cwd.size()] == '/') {
    return std::string(absolute.substr(cwd.size() + 1));
  }
  return "";
}

std::string directory_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string normalised_path(std::string_view path, bool resolve_parents) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size()
                                                       : slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (resolve_parents && segment == "..") {
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
        continue;
      }
      if (absolute) continue;
    }
    segments.push_back(segment);
  }
  std::string joined = absolute ? "/" : "";
  for (const std::string_view segment : segments) {
    if (!joined.empty() && joined != "/") joined += '/';
    joined += segment;
  }
  return joined.empty() ? "." : joined;
}

std::string display_path(FileSystem& files, std::string_view path) {
  if (path.empty()) return std::string();
  const bool absolute = path[0] == '/';
  const bool parents = holds_parent_segment(path);
  const std::string lexical = normalised_path(path, true);
  if (!absolute && !parents) return lexical;
  // The current directory comes with its symbolic links already resolved,
  // so it compares with real_path's results as it is.
  std::string cwd;
  if (!files.current_directory(cwd)) {
    return parents ? normalised_path(path, false) : lexical;
  }
  const auto shown_lexically = [&] {
    const std::string relative = absolute ? below(cwd, lexical) : "";
    return relative.empty() ? lexical : relative;
  };
  if (!parents) return shown_lexically();
  // A ".." after a symbolic link leads to the link target's parent, not
  // to the segment written before it, so the directory is asked of the
  // system. The last segment stays as written: it may be a link itself,
  // or not exist yet.
  const std::string cleaned = normalised_path(path, false);
  const bool names_directory = cleaned == ".." || cleaned.ends_with("/..");
  const std::string directory =
      names_directory ? cleaned : directory_part(cleaned);
  std::string resolved;
  if (!files.real_path(directory, resolved)) {
    return shown_lexically();  // nothing to follow
  }
  if (!names_directory) {
    if (resolved != "/") resolved += '/';
    resolved += cleaned.substr(cleaned.rfind('/') + 1);
  }
  const std::string relative = below(cwd, resolved);
  if (!relative.empty()) return relative;
  // Outside the current directory the path stays as written, its ".."
  // taken lexically only where that names the same directory.
  const std::string lexical_directory =
      names_directory ? lexical : directory_part(lexical);
  return files.same_file(lexical_directory, directory) ? lexical : cleaned;
}

std::string display_path(std::string_view path) {
  return display_path(real_file_system(), path);
}

}  // namespace tabulon
