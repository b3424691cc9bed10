// lsp/workspace/name_key.h: the form in which program names match.
//
// COBOL names match ignoring case: a key is the name with ASCII letters
// upper-cased and trailing blanks dropped, as the graph matches them.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

inline std::string name_key(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

// The part of `path` after its last '/' up to its first '.', or the whole
// last part when that would be empty: a copybook's name from its path.
inline std::string file_base_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find('.');
  if (dot != 0 && dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace tabulon
