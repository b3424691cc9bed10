// dataflow/word_text.h: COBOL words compared as COBOL compares them.
//
// The analysis reads reserved words and names whatever the case of their
// letters; these functions hold that rule for it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "model/cobol_name.h"

namespace tabulon {

// As COBOL names compare (model/cobol_name.h).
constexpr char upper_byte(char c) { return fold_name_byte(c); }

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

// `a` before `b` as upper-cased bytes: the order of a sorted word list.
constexpr bool word_less(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char x = upper_byte(a[i]);
    const char y = upper_byte(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The word upper-cased, as a key of tables of names.
inline std::string word_key(std::string_view word) {
  std::string key(word);
  for (char& c : key) c = upper_byte(c);
  return key;
}

constexpr bool starts_with_word(std::string_view word, std::string_view start) {
  return word.size() >= start.size() &&
         same_word(word.substr(0, start.size()), start);
}

}  // namespace tabulon
