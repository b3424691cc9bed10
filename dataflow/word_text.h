// dataflow/word_text.h: COBOL words compared as COBOL compares them.
//
// The analysis reads reserved words and names whatever the case of their
// letters; these helpers hold that rule for it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace tabulon {

constexpr char upper_byte(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// `a` and `b` are the same word in any case of their letters.
constexpr bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_byte(a[i]) != upper_byte(b[i])) return false;
  }
  return true;
}

constexpr bool is_one_of(std::string_view word,
                         std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (same_word(word, w)) return true;
  }
  return false;
}

constexpr bool starts_with_word(std::string_view word, std::string_view start) {
  return word.size() >= start.size() &&
         same_word(word.substr(0, start.size()), start);
}

}  // namespace tabulon
