// textio/fixed_text.h: fixed-width, space-padded text fields.
//
// Every text value of the tool is a std::array<char, N> padded with spaces
// and never NUL terminated; these functions move text between such fields
// with the cut-and-pad rule that all of them share. They never write past
// the destination's width.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace tabulon {

template <std::size_t N>
constexpr std::array<char, N> blank_field() {
  std::array<char, N> field{};
  for (char& c : field) c = ' ';
  return field;
}

// Copies the source into the destination, cut to the destination's width
// and padded with spaces.
inline void move_text(std::span<char> destination,
                      std::span<const char> source) {
  const std::size_t count =
      source.size() < destination.size() ? source.size() : destination.size();
  if (count > 0) std::memcpy(destination.data(), source.data(), count);
  if (destination.size() > count) {
    std::memset(destination.data() + count, ' ', destination.size() - count);
  }
}

// The length of the text before the first of the stop characters, or the
// whole width when none occurs.
inline std::size_t length_before(std::span<const char> text,
                                 std::string_view stops) {
  std::size_t length = 0;
  while (length < text.size() &&
         stops.find(text[length]) == std::string_view::npos) {
    ++length;
  }
  return length;
}

// The text up to its first space.
inline std::span<const char> text_before_space(std::span<const char> text) {
  return text.first(length_before(text, " "));
}

inline bool is_blank(std::span<const char> text) {
  for (const char c : text) {
    if (c != ' ') return false;
  }
  return true;
}

// Writes `value` as `digits.size()` decimal digits with leading zeros;
// higher digits of the value are dropped.
inline void put_decimal(std::span<char> digits, unsigned long value) {
  for (std::size_t i = digits.size(); i > 0; --i) {
    digits[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace tabulon
