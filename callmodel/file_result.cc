/*
 * Turns a call kind into the word that outputs show for it.
 */
#include "callmodel/file_result.h"

namespace tabulon {

std::string_view call_kind_name(CallKind kind) {
  switch (kind) {
    case CallKind::call:
      return "call";
    case CallKind::dynamic:
      return "dynamic";
    case CallKind::unresolved:
      return "unresolved";
    case CallKind::link:
      return "link";
    case CallKind::xctl:
      return "xctl";
    case CallKind::malformed:
      return "malformed";
  }
  // Reached only by a value outside the enum, as each enumerator returns above.
  return "malformed";
}

}  // namespace tabulon
