/*
 * Finds a call kind by exact name in KIND_ROWS, leaving `kind` untouched on failure.
 */
#include "model/kinds.h"

namespace tabulon {

bool call_kind_named(std::string_view name, CallKind& kind) {
  for (const KindRow& row : KIND_ROWS) {
    if (row.name == name) {
      kind = row.kind;
      return true;
    }
  }
  return false;
}

}  // namespace tabulon
