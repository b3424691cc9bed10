/*
 * Turns the enum values and copybook indices kept in the index records back into text: names for
 * kinds, paths for COPY statements.
 */
#include "lsp/workspace/file_index.h"

#include <array>

namespace tabulon {

std::string_view site_kind_name(SiteKind kind) {
  // Must follow the order of SiteKind, whose value is the index: transid is 5.
  static constexpr std::array<std::string_view, 8> NAMES{
      "call", "link", "xctl", "malformed", "function", "transid", "exec", "starts"};
  return NAMES[static_cast<std::size_t>(kind)];
}

std::string_view site_known_name(SiteKnown known) {
  static constexpr std::array<std::string_view, 4> NAMES{"literal", "resolved",
                                                          "open", "unknown"};
  return NAMES[static_cast<std::size_t>(known)];
}

const std::string& copy_path(const FileIndex& file, const IndexedCopy& copy) {
  static const std::string NONE;
  // The bounds test also catches NO_COPYBOOK_READ; NONE is static, so the returned reference
  // outlives the call.
  return copy.copybook < file.copybooks.size() ? *file.copybooks[copy.copybook] : NONE;
}

const std::string& copy_at_path(const FileIndex& file, const IndexedCopy& copy) {
  return copy.at_copybook < file.copybooks.size() ? *file.copybooks[copy.at_copybook]
                                                  : file.path;
}

}  // namespace tabulon
