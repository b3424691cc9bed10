// model/cobol_name.h: how COBOL names compare, in one place.
//
// A COBOL name (a PROGRAM-ID, an ENTRY name, a data name, a copybook or
// transaction name, a call's literal target) is the same name in any case
// of its ASCII letters and with any trailing blanks: `Pay`, `PAY` and
// `'PAY  '` name one program. Bytes other than ASCII letters compare as
// they are (no locale, no Unicode folding), so that the answer never
// depends on the machine. Every stage that matches, hashes, sorts or
// dedupes names does it through this unit; nothing here allocates except
// name_key and the tables' own storage.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tabulon {

// The byte as names compare it: an ASCII lower-case letter upper-cased.
constexpr char fold_name_byte(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// `name` without its trailing blanks (spaces only: a TAB or other control
// byte is part of the name and shows in the output escaped).
constexpr std::string_view trimmed_name(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// The key under which names match: trailing blanks dropped, ASCII letters
// upper-cased. Two names are the same name exactly when their keys are
// equal, and keys sort in byte order.
std::string name_key(std::string_view name);

// name_key into `out`, reusing its storage.
void assign_name_key(std::string& out, std::string_view name);

// name_key(a) == name_key(b), without making either key.
bool same_name(std::string_view a, std::string_view b);

// name_key(a) < name_key(b), without making either key.
bool name_less(std::string_view a, std::string_view b);

// A hash under which same_name names hash alike. Transparent, so a table
// keyed by names finds a token's text as it stands, nothing copied.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const;
};

struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return same_name(a, b);
  }
};

// Tables keyed by names, each name kept as first written.
template <typename Value>
using NameMap = std::unordered_map<std::string, Value, NameHash, NameEqual>;
using NameSet = std::unordered_set<std::string, NameHash, NameEqual>;

}  // namespace tabulon
