/*
 * Turns the words of a USAGE or PICTURE clause into facts about storage. usage_word maps the many
 * spellings of a usage to one Usage, and read_picture walks a picture symbol by symbol, adding up
 * positions and digits and using number_text for the repeat counts in parentheses. Nothing is kept
 * between calls, and a picture that cannot be read comes back as a fresh Picture, without the
 * counts gathered so far.
 */
#include "dataflow/picture.h"

#include "dataflow/word_text.h"

namespace tabulon::data_entries {

bool usage_word(std::string_view w, Usage& usage) {
  if (is_one_of(w, {"DISPLAY", "DISPLAY-1"})) {
    // DISPLAY-1 holds two-byte characters, so it is sized like NATIONAL.
    usage = same_word(w, "DISPLAY") ? Usage::display : Usage::national;
  } else if (same_word(w, "NATIONAL")) {
    usage = Usage::national;
  } else if (is_one_of(w, {"BINARY", "COMP", "COMP-4", "COMP-5",
                           "COMPUTATIONAL", "COMPUTATIONAL-4",
                           "COMPUTATIONAL-5", "COMP-X", "COMP-N"})) {
    usage = Usage::binary;
  } else if (is_one_of(w, {"COMP-3", "COMPUTATIONAL-3", "PACKED-DECIMAL"})) {
    usage = Usage::packed;
  } else if (is_one_of(w, {"COMP-1", "COMPUTATIONAL-1", "FLOAT-SHORT"})) {
    usage = Usage::float_short;
  } else if (is_one_of(w, {"COMP-2", "COMPUTATIONAL-2", "FLOAT-LONG"})) {
    usage = Usage::float_long;
  } else if (same_word(w, "INDEX")) {
    usage = Usage::index;
  } else if (is_one_of(w, {"POINTER", "PROCEDURE-POINTER", "FUNCTION-POINTER",
                           "OBJECT", "POINTER-32"})) {
    usage = Usage::pointer;
  } else {
    return false;
  }
  return true;
}

bool number_text(std::string_view text, std::uint64_t& value) {
  // The limit is on length, not value, so leading zeros count towards the 12.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// Reads a picture string given as its pieces ("X", "(", "8", ")"...).
Picture read_picture(std::string_view text) {
  // S9(7)V99 reads as follows: S sets sign, the first 9 counts one, (7) adds six more, V takes no
  // position, and 99 adds two, which makes 9 positions and 9 digits.
  Picture p;
  char last = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = upper_byte(text[i]);
    if (c == '(') {
      const std::size_t close = text.find(')', i);
      std::uint64_t repeat = 0;
      // A repeat needs a symbol before it and a count of at least 1; refusing 0 also keeps repeat
      // - 1 from wrapping.
      if (close == std::string_view::npos || last == 0 ||
          !number_text(text.substr(i + 1, close - i - 1), repeat) ||
          repeat == 0) {
        return Picture{};
      }
      // The symbol before was counted once already.
      const std::uint64_t more = repeat - 1;
      if (last == '9' || last == 'P') p.digits += more;
      if (last != 'S' && last != 'V' && last != 'P') p.positions += more;
      // National characters take two positions each, so the repeat is added a second time: N(5) is
      // 2 + 4 + 4 = 10.
      if (last == 'N' || last == 'G') p.positions += more;
      i = close + 1;
      continue;
    }
    // CR and DB are single symbols of two letters and must be tried before the switch, where a
    // lone C or D makes the picture unreadable.
    if (c == 'C' && i + 1 < text.size() && upper_byte(text[i + 1]) == 'R') {
      p.positions += 2, p.plain_digits = false, i += 2, last = 'R';
      continue;
    }
    if (c == 'D' && i + 1 < text.size() && upper_byte(text[i + 1]) == 'B') {
      p.positions += 2, p.plain_digits = false, i += 2, last = 'B';
      continue;
    }
    switch (c) {
      case '9':
        ++p.positions, ++p.digits;
        break;
      case 'S':
        p.sign = true;
        p.plain_digits = false;
        break;
      case 'V':
        p.plain_digits = false;
        break;
      case 'P':
        // P scales the number without being stored, so 999PP has 5 digits but 3 positions.
        ++p.digits;
        p.plain_digits = false;
        break;
      case 'X':
      case 'A':
        ++p.positions;
        p.alphanumeric = true;
        p.plain_digits = false;
        break;
      case 'N':
      case 'G':
        p.positions += 2;
        p.national = true;
        p.alphanumeric = true;
        p.plain_digits = false;
        break;
      case 'Z':
      case '*':
      case '+':
      case '-':
      case '$':
      case ',':
      case '.':
      case 'B':
      case '0':
      case '/':
      case 'E':
        ++p.positions;
        p.alphanumeric = true;  // edited: its bytes are text
        p.plain_digits = false;
        break;
      default:
        return Picture{};
    }
    last = c;
    ++i;
  }
  // An empty text, or one of only S and V, describes no storage and stays unread.
  p.read = p.positions > 0 || p.digits > 0;
  return p;
}

}  // namespace tabulon::data_entries
