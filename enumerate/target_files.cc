#include "enumerate/target_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

namespace tabulon {
namespace {

constexpr bool is_separator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

constexpr char fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One field (base or extension) by the DOS rules: "?" takes one character
// or the end of the field, "*" takes the rest of the field and ends the
// pattern field, and a pattern field without "*" needs the name's field to
// end with it.
bool matches_field(std::string_view pattern, std::string_view name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char p = pattern[i];
    if (p == '*') return true;
    if (p == '?') continue;
    if (i >= name.size() || fold(name[i]) != fold(p)) return false;
  }
  return name.size() <= pattern.size();
}

void split_at_last_dot(std::string_view text, std::string_view& base,
                       std::string_view& extension) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    base = text;
    extension = {};
  } else {
    // Built from pointers: substr checks its bounds with a throw, and the
    // tool runs without exceptions.
    base = std::string_view(text.data(), dot);
    extension = std::string_view(text.data() + dot + 1, text.size() - dot - 1);
  }
}

// The extension of the tool's own output: a run that read the file an
// earlier run wrote would take its lines for COBOL and, with ten other
// files, leave a real program out.
bool is_output_extension(std::string_view extension) {
  constexpr std::string_view OUTPUT{"XRF"};
  if (extension.size() != OUTPUT.size()) return false;
  for (std::size_t i = 0; i < OUTPUT.size(); ++i) {
    if (fold(extension[i]) != OUTPUT[i]) return false;
  }
  return true;
}

// A name is delivered only if the fixed fields can hold it whole and no
// space could cut it short on its way to the open. A "\" is a directory
// separator to the text files, so a name holding one would open some
// other file.
bool is_deliverable_name(const char* name) {
  if (name[0] == '.') return false;  // hidden on this system
  std::size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    const unsigned char c = static_cast<unsigned char>(name[length]);
    if (length == FOUND_NAME_LIMIT || c <= ' ' || c == 0x7F || c == '\\') {
      return false;
    }
  }
  return length > 0;
}

// The one search of the program, kept from call to call.
struct SearchRecord {
  DIR* directory = nullptr;
  std::array<char, SEARCH_PATTERN_LENGTH> name_pattern{};  // NUL terminated
};
SearchRecord search_record;

void end_search() {
  if (search_record.directory != nullptr) ::closedir(search_record.directory);
  search_record.directory = nullptr;
}

// Starts a search in the pattern's directory. False when the pattern has
// no name part, a wildcard in its directory part, or a directory that
// cannot be read.
bool start_search(std::string_view pattern) {
  end_search();
  const std::size_t split =
      group_directory_length(std::span<const char>(pattern));
  const std::string_view directory(pattern.data(), split);
  const std::string_view name_part(pattern.data() + split,
                                   pattern.size() - split);
  if (name_part.empty() ||
      directory.find_first_of("*?") != std::string_view::npos) {
    return false;
  }
  std::array<char, SEARCH_PATTERN_LENGTH + 1> path{};
  if (directory.empty()) {
    path[0] = '.';
  } else {
    for (std::size_t i = 0; i < directory.size(); ++i) {
      path[i] = directory[i] == '\\' ? '/' : directory[i];
    }
  }
  search_record.directory = ::opendir(path.data());
  if (search_record.directory == nullptr) return false;
  std::memcpy(search_record.name_pattern.data(), name_part.data(),
              name_part.size());
  search_record.name_pattern[name_part.size()] = '\0';
  return true;
}

// The next qualifying entry of the open search, or nullptr.
const char* continue_search() {
  if (search_record.directory == nullptr) return nullptr;
  const std::string_view pattern(search_record.name_pattern.data());
  std::string_view pattern_base;
  std::string_view pattern_extension;
  split_at_last_dot(pattern, pattern_base, pattern_extension);
  const int directory_descriptor = ::dirfd(search_record.directory);
  while (const dirent* entry = ::readdir(search_record.directory)) {
    if (!is_deliverable_name(entry->d_name)) continue;
    std::string_view base;
    std::string_view extension;
    split_at_last_dot(entry->d_name, base, extension);
    if (is_output_extension(extension) || !matches_field(pattern_base, base) ||
        !matches_field(pattern_extension, extension)) {
      continue;
    }
    if (entry->d_type == DT_REG) return entry->d_name;
    // Links are followed: what counts is the file that an open would read.
    // Only a link, or an entry whose type the directory does not record,
    // needs the stat; every other type is not a regular file.
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    struct stat info {};
    if (::fstatat(directory_descriptor, entry->d_name, &info, 0) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    return entry->d_name;
  }
  return nullptr;
}

}  // namespace

bool matches_wildcard(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base;
  std::string_view pattern_extension;
  std::string_view base;
  std::string_view extension;
  split_at_last_dot(pattern, pattern_base, pattern_extension);
  split_at_last_dot(name, base, extension);
  return matches_field(pattern_base, base) &&
         matches_field(pattern_extension, extension);
}

extern "C" int c_GETFNAME(char* pattern, char* mode, char* name, char* status) {
  const char* found = nullptr;
  if (mode[0] == SEARCH_FIRST) {
    // A pattern longer than a group is refused rather than searched cut.
    const std::size_t length = ::strnlen(pattern, SEARCH_PATTERN_LENGTH);
    const std::string_view text(pattern, length);
    if (length < SEARCH_PATTERN_LENGTH && start_search(text)) {
      found = continue_search();
    }
    if (found == nullptr) {
      end_search();
      *status = SEARCH_NONE_AT_ALL;
      return 0;
    }
  } else {
    found = continue_search();
    if (found == nullptr) {
      *status = SEARCH_NO_MORE;
      return 0;
    }
  }
  const std::size_t length = std::strlen(found);  // at most FOUND_NAME_LIMIT
  std::memcpy(name, found, length + 1);
  *status = SEARCH_FOUND;
  return 0;
}

void next_target_file(TargetSearch& search, std::span<const char> target_group,
                      bool& more_files, Console& console) {
  const std::span<const char> group = text_before_space(
      target_group.first(std::min(target_group.size(), TARGET_GROUP_LENGTH)));
  std::memcpy(search.search_pattern.data(), group.data(), group.size());
  search.search_pattern[group.size()] = '\0';
  search.search_mode[0] = search.searching ? SEARCH_NEXT : SEARCH_FIRST;
  search.searching = true;

  c_GETFNAME(search.search_pattern.data(), search.search_mode.data(),
             search.search_result_name.data(), &search.search_status);

  switch (search.search_status) {
    case SEARCH_FOUND: {
      const std::span<const char> result(search.search_result_name);
      move_text(
          search.found_file_name,
          result.first(length_before(result, std::string_view{"\0 ", 2})));
      return;
    }
    case SEARCH_NO_MORE:
      more_files = false;
      return;
    case SEARCH_NONE_AT_ALL:
      show_line(console, NOT_FOUND_MESSAGE);
      stop_run(console, 1);
      return;
    default:
      show_line(console, SEARCH_ERROR_MESSAGE);
      stop_run(console, 1);
      return;
  }
}

std::size_t group_directory_length(std::span<const char> group) {
  for (std::size_t i = group.size(); i > 0; --i) {
    if (is_separator(group[i - 1])) return i;
  }
  return 0;
}

bool form_found_file_path(std::span<const char> group_directory,
                          std::span<const char> found_file_name,
                          std::span<char> path) {
  const std::span<const char> directory = text_before_space(group_directory);
  const std::span<const char> name = text_before_space(found_file_name);
  const bool needs_slash =
      !directory.empty() && directory.back() != '/' && directory.back() != '\\';
  const std::size_t length =
      directory.size() + (needs_slash ? 1 : 0) + name.size();
  std::memset(path.data(), ' ', path.size());
  if (length > path.size()) return false;
  std::memcpy(path.data(), directory.data(), directory.size());
  if (needs_slash) path[directory.size()] = '/';
  std::memcpy(path.data() + directory.size() + (needs_slash ? 1 : 0),
              name.data(), name.size());
  return true;
}

}  // namespace tabulon
