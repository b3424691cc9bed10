#include "dataflow/unit_tokens.h"

#include <algorithm>

namespace tabulon {

bool make_room_for_token(UnitTokens& unit, std::size_t size,
                         const SourcePosition& at) {
  if (unit.cut) return false;
  if (unit.byte_count + size > UNIT_TOKEN_BYTE_LIMIT ||
      at.file > UNIT_PLACE_LIMIT || at.chain > UNIT_PLACE_LIMIT) {
    unit.cut = true;
    unit.byte_room = 0;
    return false;
  }
  // The room left stays more than the text, so that an empty text with no
  // room left still comes here, where a cut record keeps nothing.
  if (size >= unit.byte_room) {
    unit.bytes.resize(std::max({unit.bytes.size() + unit.bytes.size() / 2,
                                unit.byte_count + size + 1,
                                std::size_t{4096}}));
    unit.byte_room = unit.bytes.size() - unit.byte_count;
  }
  if (unit.tokens.size() == unit.tokens.capacity()) {
    unit.tokens.reserve(unit.tokens.size() + unit.tokens.size() / 2 + 1024);
  }
  return true;
}

}  // namespace tabulon
