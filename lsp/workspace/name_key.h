// lsp/workspace/name_key.h: the form in which names match.
//
// COBOL names match as model/cobol_name.h says (name_key); a copybook's
// name is taken from its path as below.
#pragma once

#include <string>
#include <string_view>

#include "model/cobol_name.h"

namespace tabulon {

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
