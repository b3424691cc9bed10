#include "model/cobol_name.h"

#include <cstdint>
#include <cstring>

namespace tabulon {

std::string name_key(std::string_view name) {
  std::string key;
  assign_name_key(key, name);
  return key;
}

void assign_name_key(std::string& out, std::string_view name) {
  const std::string_view trimmed = trimmed_name(name);
  out.resize(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    out[i] = fold_name_byte(trimmed[i]);
  }
}

bool same_name(std::string_view a, std::string_view b) {
  // A name is mostly spelled the same way each time it is written, and
  // seldom with trailing blanks: the first test settles most lookups.
  if (a == b) return true;
  a = trimmed_name(a);
  b = trimmed_name(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_name_byte(a[i]) != fold_name_byte(b[i])) return false;
  }
  return true;
}

bool name_less(std::string_view a, std::string_view b) {
  a = trimmed_name(a);
  b = trimmed_name(b);
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(fold_name_byte(a[i]));
    const auto y = static_cast<unsigned char>(fold_name_byte(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Eight bytes at a time, each OR-ed with 0x20: names equal in any case
// hash alike. Other bytes that differ only in that bit collide, which the
// equality test sorts out; names are short and mostly letters, digits and
// hyphens, which the bit leaves apart.
std::size_t NameHash::operator()(std::string_view name) const {
  constexpr std::uint64_t MIX = 0x9E3779B97F4A7C15U;
  constexpr std::uint64_t LOWER_CASE_BITS = 0x2020202020202020U;
  name = trimmed_name(name);
  std::uint64_t hash = name.size() * MIX;
  const char* text = name.data();
  std::size_t left = name.size();
  for (; left >= 8; left -= 8, text += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text, 8);
    hash = (hash ^ (word | LOWER_CASE_BITS)) * MIX;
    hash ^= hash >> 29;
  }
  if (left > 0) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, text, left);
    hash = (hash ^ (tail | (LOWER_CASE_BITS >> (8 * (8 - left))))) * MIX;
    hash ^= hash >> 29;
  }
  return static_cast<std::size_t>(hash * MIX);
}

}  // namespace tabulon
