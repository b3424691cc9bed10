#include "dataflow/unit_tokens.h"

#include <algorithm>

namespace tabulon {
namespace {

// How far ahead of the texts their store is made valid (and zeroed).
constexpr std::size_t BYTES_STEP = std::size_t{1} << 16;

}  // namespace

bool make_room_for_token(UnitTokens& unit, std::size_t size,
                         const SourcePosition& at) {
  if (unit.cut) return false;
  if (unit.byte_count + size >= UNIT_TOKEN_BYTE_LIMIT ||
      at.file > UNIT_PLACE_LIMIT || at.chain > UNIT_PLACE_LIMIT) {
    unit.cut = true;
    unit.byte_room = 0;
    return false;
  }
  // The room left stays more than the text, so that an empty text with no
  // room left still comes here, where a cut record keeps nothing.
  if (size >= unit.byte_room) {
    const std::size_t wanted =
        std::max(unit.byte_count + size + 1, unit.bytes.size() + BYTES_STEP);
    if (wanted > unit.bytes.capacity()) {
      unit.bytes.reserve(
          std::max({wanted, UNIT_BYTES_RESERVED,
                    unit.bytes.capacity() + unit.bytes.capacity() / 2}));
    }
    unit.bytes.resize(wanted);
    // The store may be made valid past the limit, the room never is: a
    // text that would reach the limit always comes here, so that every
    // offset fits in UnitToken::offset.
    unit.byte_room =
        std::min(unit.bytes.size(), UNIT_TOKEN_BYTE_LIMIT) - unit.byte_count;
  }
  if (unit.tokens.size() == unit.tokens.capacity()) {
    unit.tokens.reserve(std::max(UNIT_TOKENS_RESERVED,
                                 unit.tokens.size() + unit.tokens.size() / 2));
  }
  return true;
}

}  // namespace tabulon
