// source/text_bytes.h: what single bytes of COBOL text are, as the line
// rules (source/source_format.h) and the lexer (lexer/lexer.h) both read
// them.
//
// Separating blanks, the characters of a name, ASCII case. Inline and
// free of state: these run on every byte of every source.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "model/cobol_name.h"

namespace tabulon {

// Space, tab, comma, semicolon, DEL and the control characters: the bytes
// that separate words (and that a line of blanks holds).
constexpr std::array<bool, 256> make_blank_bytes() {
  std::array<bool, 256> blank{};
  for (int c = 0; c < 0x20; ++c) blank[c] = true;
  blank[' '] = true;
  blank[','] = true;
  blank[';'] = true;
  blank[0x7f] = true;
  return blank;
}

inline constexpr std::array<bool, 256> BLANK_BYTES = make_blank_bytes();

inline bool is_blank(char c) {
  return BLANK_BYTES[static_cast<unsigned char>(c)];
}
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// As COBOL names compare (model/cobol_name.h).
inline char upper(char c) { return fold_name_byte(c); }
// Letters, digits, hyphen and underscore: the characters of a COBOL word
// as the format rules and directives look at them.
inline bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The word at `s` (name characters only), up to `e`.
inline std::string_view name_at(const char* s, const char* e) {
  const char* q = s;
  while (q < e && is_name_char(*q)) ++q;
  return {s, static_cast<std::size_t>(q - s)};
}

// Past a run of blanks; spaces go eight bytes at a time: the first byte
// that is not a space is the lowest non-zero byte of the word XOR eight
// spaces.
inline const char* skip_long_spaces(const char* s, const char* e) {
  constexpr std::uint64_t SPACES = 0x2020202020202020ULL;
  if constexpr (std::endian::native == std::endian::little) {
    while (e - s >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s, 8);
      const std::uint64_t other = word ^ SPACES;
      if (other != 0) {
        s += std::countr_zero(other) / 8;
        break;
      }
      s += 8;
    }
  }
  while (s < e && is_blank(*s)) ++s;
  return s;
}

// Past the blanks at `s`. Most runs are one or two bytes; longer ones are
// the indentation of fixed-format code.
[[gnu::always_inline]] inline const char* skip_spaces(const char* s,
                                                      const char* e) {
  if (s == e || !is_blank(*s)) return s;
  ++s;
  if (s == e || !is_blank(*s)) return s;
  return skip_long_spaces(s + 1, e);
}

// True when `text` equals `upper_word` (an upper-case ASCII keyword)
// ignoring ASCII case.
inline bool same_word(std::string_view text, std::string_view upper_word) {
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upper(text[i]) != upper_word[i]) return false;
  }
  return true;
}

// True when `a` and `b` are the same bytes but for ASCII case.
inline bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace tabulon
