// statements/name_text.h: COBOL names compared as COBOL compares them.
//
// A data name or program name matches another whatever the case of its
// letters; a literal that names a program ends at its last non-blank.
// These helpers hold that rule for the scanner's tables, so that a lookup
// takes a token's text as it stands, with nothing copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tabulon {

inline char upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // A name is mostly spelled the same way each time it is written.
  if (a == b) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_char(a[i]) != upper_char(b[i])) return false;
  }
  return true;
}

inline std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

inline void assign_upper(std::string& out, std::string_view text) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = upper_char(text[i]);
}

// Data names as table keys, spelled as first written and matched in any
// case, so that a lookup takes the token's text as it stands.
struct NameHash {
  using is_transparent = void;
  // Eight bytes at a time, each OR-ed with 0x20: names equal in any case
  // hash alike (other bytes that differ only in that bit collide, which
  // the equality test sorts out).
  std::size_t operator()(std::string_view name) const {
    constexpr std::uint64_t MIX = 0x9E3779B97F4A7C15U;
    constexpr std::uint64_t LOWER_CASE_BITS = 0x2020202020202020U;
    std::uint64_t hash = name.size() * MIX;
    const char* text = name.data();
    std::size_t left = name.size();
    for (; left >= 8; left -= 8, text += 8) {
      std::uint64_t word;
      std::memcpy(&word, text, sizeof word);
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
};

struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return same_name(a, b);
  }
};

template <typename Value>
using NameMap = std::unordered_map<std::string, Value, NameHash, NameEqual>;

}  // namespace tabulon
