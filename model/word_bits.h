// model/word_bits.h: a short COBOL word as two integers, for comparing
// it with listed reserved words in any case of its letters.
//
// A word of up to 16 bytes becomes two integers, byte i at bits 8i, each
// byte OR-ed with 0x20. That lower-cases an ASCII letter and leaves '-'
// and the digits as they are, so a word's bits equal a listed word's
// exactly when the texts are the same word in any case, but for a CR
// (0x0D) read as '-' (0x2D): a caller whose list holds a hyphen checks
// such a match by text. No other byte takes a listed word's letters or
// hyphen. keyword_bits is the plain reference, for tables built at
// compile time; word_bits gives the same bits by whole loads, for a
// word read from a source. Nothing here allocates or reads past a text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tabulon {

struct WordBits {
  std::uint64_t low = 0;   // bytes 0-7
  std::uint64_t high = 0;  // bytes 8-15
  constexpr bool operator==(const WordBits&) const = default;
};

inline constexpr std::uint64_t LOWER_CASE_BITS = 0x2020202020202020U;

// The bits of `word`, byte by byte. Needs at most 16 bytes.
constexpr WordBits keyword_bits(std::string_view word) {
  WordBits bits;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const std::uint64_t c = static_cast<unsigned char>(word[i]) | 0x20U;
    if (i < 8) {
      bits.low |= c << (8 * i);
    } else {
      bits.high |= c << (8 * (i - 8));
    }
  }
  return bits;
}

namespace word_bits_detail {

template <typename Unsigned>
std::uint64_t load(const char* text) {
  Unsigned value;
  std::memcpy(&value, text, sizeof value);
  return value;
}

}  // namespace word_bits_detail

// keyword_bits of `word`, which must hold 2 to 16 bytes. On a
// little-endian machine the bytes come in by whole, overlapping loads
// (the overlap holds the same bytes twice), which cost no more than one
// load each and never read past the word.
[[gnu::always_inline]] inline WordBits word_bits(std::string_view word) {
  if constexpr (std::endian::native != std::endian::little) {
    return keyword_bits(word);
  } else {
    using word_bits_detail::load;
    const char* text = word.data();
    const std::size_t size = word.size();
    WordBits bits;
    if (size >= 8) {
      bits.low = load<std::uint64_t>(text);
      if (size > 8) {
        bits.high = load<std::uint64_t>(text + size - 8) >> (8 * (16 - size));
      }
    } else if (size >= 4) {
      bits.low = load<std::uint32_t>(text) |
                 load<std::uint32_t>(text + size - 4) << (8 * (size - 4));
    } else {
      bits.low = load<std::uint16_t>(text) |
                 load<std::uint16_t>(text + size - 2) << (8 * (size - 2));
    }
    bits.low |=
        size >= 8 ? LOWER_CASE_BITS : LOWER_CASE_BITS >> (8 * (8 - size));
    if (size > 8) bits.high |= LOWER_CASE_BITS >> (8 * (16 - size));
    return bits;
  }
}

}  // namespace tabulon
