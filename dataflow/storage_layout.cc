#include "dataflow/storage_layout.h"

#include <algorithm>
#include <utility>

#include "dataflow/word_text.h"

namespace tabulon {
namespace {

// Past this a size is no real storage: an item that claims more is read
// as one of unknown size rather than as a number that wraps.
constexpr std::uint64_t SIZE_LIMIT = std::uint64_t{1} << 40;

enum class Usage : std::uint8_t {
  display,
  national,  // two bytes a character
  binary,    // BINARY, COMP, COMP-4, COMP-5, COMPUTATIONAL...
  packed,    // COMP-3, PACKED-DECIMAL
  float_short,
  float_long,
  index,
  pointer,  // POINTER, PROCEDURE-POINTER, FUNCTION-POINTER, OBJECT REFERENCE
};

bool usage_word(std::string_view w, Usage& usage) {
  if (is_one_of(w, {"DISPLAY", "DISPLAY-1"})) {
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

// What a PICTURE string says of an elementary item.
struct Picture {
  bool read = false;
  std::uint64_t positions = 0;  // character positions, S V P not counted
  std::uint64_t digits = 0;     // 9 and P, for binary and packed sizes
  bool sign = false;
  bool alphanumeric = false;  // holds X, A or N, or editing
  bool national = false;      // N or G
  bool plain_digits = true;   // only 9s (and S): an unsigned integer image
};

bool number_text(std::string_view text, std::uint64_t& value) {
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
  Picture p;
  char last = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = upper_byte(text[i]);
    if (c == '(') {
      const std::size_t close = text.find(')', i);
      std::uint64_t repeat = 0;
      if (close == std::string_view::npos || last == 0 ||
          !number_text(text.substr(i + 1, close - i - 1), repeat) ||
          repeat == 0) {
        return Picture{};
      }
      // The symbol before was counted once already.
      const std::uint64_t more = repeat - 1;
      if (last == '9' || last == 'P') p.digits += more;
      if (last != 'S' && last != 'V' && last != 'P') p.positions += more;
      if (last == 'N' || last == 'G') p.positions += more;
      i = close + 1;
      continue;
    }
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
  p.read = p.positions > 0 || p.digits > 0;
  return p;
}

// One entry as it is read, before the layout.
struct Entry {
  std::string picture;
  bool has_picture = false;
  bool usage_given = false;
  Usage usage = Usage::display;
  bool sign_separate = false;
  bool synchronized = false;
  bool occurs_unbounded = false;
  bool occurs_dynamic = false;  // OCCURS DYNAMIC
  std::string_view redefines;
  bool has_value = false;
  bool value_literal = false;   // an alphanumeric literal
  bool value_number = false;    // a numeric literal
  char value_fill = 0;          // SPACE ' ', ZERO '0'; 0 otherwise
  bool value_unknown = false;   // ALL, LOW-VALUE, HIGH-VALUE, NULL, ...
  std::string value_text;
  SourcePosition value_at;  // the VALUE word
};

struct Reader {
  Reader(const UnitTokens& u, std::size_t from, std::size_t to)
      : unit(u), i(from), end(to) {}
  const UnitTokens& unit;
  std::size_t i;
  std::size_t end;
  StorageLayout layout;
  std::vector<Entry> entries;  // beside layout.items
  std::vector<Usage> usages;   // inherited from the groups, by item
  std::vector<std::uint32_t> open;  // the groups open, innermost last
  StorageSection section = StorageSection::working;
  std::uint32_t last_item = NO_ITEM;

  std::string_view text(std::size_t at) const { return unit.text(at); }
  const UnitToken& token(std::size_t at) const { return unit.tokens[at]; }
  bool is_period(std::size_t at) const {
    return at < end && token(at).kind == TokenKind::period;
  }
  bool is_word(std::size_t at) const {
    return at < end && token(at).kind == TokenKind::word;
  }
  bool word_at(std::size_t at, std::string_view word) const {
    return at < end && token(at).kind == TokenKind::word &&
           same_word(text(at), word);
  }
};

bool is_level(std::string_view text, int& level) {
  if (text.empty() || text.size() > 2) return false;
  level = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    level = level * 10 + (c - '0');
  }
  return true;
}

// Two tokens with no separator between them: one character-string.
bool adjacent(const UnitTokens& unit, std::size_t a, std::size_t b) {
  const UnitToken& x = unit.tokens[a];
  const UnitToken& y = unit.tokens[b];
  return x.position.file == y.position.file &&
         x.position.line == y.position.line &&
         x.position.chain == y.position.chain &&
         x.position.column + x.size == y.position.column;
}

void skip_to_period(Reader& r) {
  while (r.i < r.end && !r.is_period(r.i)) ++r.i;
  if (r.i < r.end) ++r.i;
}

void skip_exec(Reader& r) {
  while (r.i < r.end && !r.word_at(r.i, "END-EXEC")) ++r.i;
  if (r.i < r.end) ++r.i;
}

// The VALUE clause's first value.
void read_value(Reader& r, Entry& e) {
  e.has_value = true;
  while (r.word_at(r.i, "IS") || r.word_at(r.i, "ARE")) ++r.i;
  if (r.i >= r.end) return;
  const UnitToken& t = r.token(r.i);
  const std::string_view text = r.text(r.i);
  if (t.kind == TokenKind::literal) {
    e.value_literal = true;
    e.value_text = text;
    ++r.i;
    // Literals joined by `&` are one.
    while (r.word_at(r.i, "&") && r.i + 1 < r.end &&
           r.token(r.i + 1).kind == TokenKind::literal) {
      e.value_text += r.text(r.i + 1);
      r.i += 2;
    }
    return;
  }
  if (t.kind == TokenKind::word) {
    if (is_one_of(text, {"SPACE", "SPACES"})) {
      e.value_fill = ' ';
    } else if (is_one_of(text, {"ZERO", "ZEROS", "ZEROES"})) {
      e.value_fill = '0';
    } else if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
      e.value_number = true;
      e.value_text = text;
    } else {
      e.value_unknown = true;
    }
    ++r.i;
    return;
  }
  e.value_unknown = true;
}

// The clauses of an entry, up to and including its period.
void read_clauses(Reader& r, Entry& e, DataItem& item) {
  while (r.i < r.end && !r.is_period(r.i)) {
    const UnitToken& t = r.token(r.i);
    const std::string_view w = r.text(r.i);
    if (t.kind != TokenKind::word) {
      ++r.i;
      continue;
    }
    if (is_one_of(w, {"PIC", "PICTURE"})) {
      ++r.i;
      if (r.word_at(r.i, "IS")) ++r.i;
      if (r.i >= r.end || r.is_period(r.i)) break;
      e.has_picture = true;
      std::size_t j = r.i;
      e.picture = r.text(j);
      while (j + 1 < r.end && adjacent(r.unit, j, j + 1) &&
             !r.is_period(j + 1)) {
        ++j;
        e.picture += r.text(j);
      }
      r.i = j + 1;
      continue;
    }
    if (same_word(w, "REDEFINES")) {
      if (r.i + 1 < r.end && r.token(r.i + 1).kind == TokenKind::word) {
        e.redefines = r.text(r.i + 1);
      }
      r.i += 2;
      continue;
    }
    if (same_word(w, "OCCURS")) {
      ++r.i;
      std::uint64_t count = 0;
      if (r.i < r.end && number_text(r.text(r.i), count)) {
        ++r.i;
        std::uint64_t upper = 0;
        if (r.word_at(r.i, "TO") && r.i + 1 < r.end &&
            number_text(r.text(r.i + 1), upper)) {
          count = upper;  // OCCURS n TO m: the table's storage is m long
          r.i += 2;
        } else if (r.word_at(r.i, "TO")) {
          e.occurs_unbounded = true;  // TO UNBOUNDED, or no number
          r.i += 2;
        }
        item.occurs = count;
      } else if (r.word_at(r.i, "DYNAMIC") || r.word_at(r.i, "UNBOUNDED")) {
        e.occurs_dynamic = true;
      } else {
        e.occurs_unbounded = true;
      }
      continue;
    }
    if (same_word(w, "VALUE") || same_word(w, "VALUES")) {
      e.value_at = t.position;
      ++r.i;
      read_value(r, e);
      continue;
    }
    if (same_word(w, "USAGE")) {
      ++r.i;
      if (r.word_at(r.i, "IS")) ++r.i;
      continue;
    }
    if (usage_word(w, e.usage)) {
      e.usage_given = true;
      ++r.i;
      continue;
    }
    if (same_word(w, "SEPARATE")) e.sign_separate = true;
    if (is_one_of(w, {"SYNC", "SYNCHRONIZED"})) e.synchronized = true;
    if (same_word(w, "EXTERNAL")) item.external = true;
    if (same_word(w, "GLOBAL")) item.global = true;
    if (same_word(w, "INDEXED")) {
      ++r.i;
      if (r.word_at(r.i, "BY")) ++r.i;
      while (r.i < r.end && r.token(r.i).kind == TokenKind::word &&
             !r.is_period(r.i) &&
             !is_one_of(r.text(r.i), {"VALUE", "VALUES", "PIC", "PICTURE",
                                      "USAGE", "ASCENDING", "DESCENDING"})) {
        r.layout.index_names.push_back(r.text(r.i));
        ++r.i;
      }
      continue;
    }
    ++r.i;
  }
  if (r.i < r.end) ++r.i;  // the period
}

std::uint32_t find_sibling(const Reader& r, std::uint32_t parent,
                           std::string_view name, int level) {
  for (std::size_t k = r.layout.items.size(); k-- > 0;) {
    const DataItem& it = r.layout.items[k];
    if (it.parent == parent && it.level == level && same_word(it.name, name)) {
      return static_cast<std::uint32_t>(k);
    }
    if (level == 1 && it.level == 1 && same_word(it.name, name)) {
      return static_cast<std::uint32_t>(k);
    }
  }
  return NO_ITEM;
}

void read_condition(Reader& r, const UnitToken& level_token) {
  ConditionName c;
  c.item = r.last_item;
  c.at = level_token.position;
  if (r.i < r.end && r.token(r.i).kind == TokenKind::word) {
    c.name = r.text(r.i);
    ++r.i;
  }
  while (r.i < r.end && !r.is_period(r.i)) {
    if (r.word_at(r.i, "VALUE") || r.word_at(r.i, "VALUES")) {
      ++r.i;
      while (r.word_at(r.i, "IS") || r.word_at(r.i, "ARE")) ++r.i;
      if (r.i < r.end && r.token(r.i).kind == TokenKind::literal) {
        c.has_literal = true;
        c.literal = r.text(r.i);
      }
      break;
    }
    ++r.i;
  }
  skip_to_period(r);
  if (c.item != NO_ITEM && !c.name.empty()) r.layout.conditions.push_back(c);
}

void read_entry(Reader& r, int level, const UnitToken& level_token) {
  DataItem item;
  item.level = level;
  item.at = level_token.position;
  item.section = r.section;
  if (r.i < r.end && r.token(r.i).kind == TokenKind::word &&
      !r.is_period(r.i)) {
    const std::string_view w = r.text(r.i);
    const bool clause =
        is_one_of(w, {"PIC", "PICTURE", "VALUE", "VALUES", "REDEFINES",
                      "OCCURS", "USAGE", "REDEFINES", "EXTERNAL", "GLOBAL"});
    if (same_word(w, "FILLER")) {
      ++r.i;
    } else if (!clause) {
      item.name = w;
      ++r.i;
    }
  }
  if (level == 1 || level == 77 || level == 78) r.open.clear();
  while (!r.open.empty() && r.layout.items[r.open.back()].level >= level) {
    r.open.pop_back();
  }
  item.parent = r.open.empty() ? NO_ITEM : r.open.back();
  Entry e;
  read_clauses(r, e, item);
  const auto index = static_cast<std::uint32_t>(r.layout.items.size());
  if (!e.redefines.empty()) {
    item.redefines = find_sibling(r, item.parent, e.redefines, level);
  }
  const Usage inherited =
      item.parent == NO_ITEM ? Usage::display : r.usages[item.parent];
  r.usages.push_back(e.usage_given ? e.usage : inherited);
  if (item.parent != NO_ITEM) r.layout.items[item.parent].group = true;
  r.layout.items.push_back(std::move(item));
  r.entries.push_back(std::move(e));
  r.open.push_back(index);
  r.last_item = index;
}

// Works out each item's size, bottom-up: items are in source order, so a
// group's subordinates follow it.
void size_items(Reader& r) {
  std::vector<DataItem>& items = r.layout.items;
  for (std::size_t k = items.size(); k-- > 0;) {
    DataItem& it = items[k];
    const Entry& e = r.entries[k];
    it.end = static_cast<std::uint32_t>(k + 1);
    if (e.occurs_unbounded || e.occurs_dynamic) {
      it.reason = "OCCURS without a bound";
    } else if (e.synchronized) {
      it.reason = "SYNCHRONIZED leaves slack bytes";
    }
    if (!it.group) {
      it.alphanumeric = false;
      if (!it.reason.empty()) continue;
      const Usage usage = r.usages[k];
      if (usage == Usage::index) {
        it.size = 4;
      } else if (usage == Usage::float_short) {
        it.size = 4;
      } else if (usage == Usage::float_long) {
        it.size = 8;
      } else if (usage == Usage::pointer) {
        it.reason = "a pointer's size depends on the addressing mode";
        continue;
      } else if (!e.has_picture && e.value_literal && usage == Usage::display) {
        // No PICTURE (a level-78 constant, or an entry that leaves it
        // out): the literal is the item.
        it.size = e.value_text.size();
        it.alphanumeric = true;
      } else if (!e.has_picture) {
        it.reason = "no PICTURE";
        continue;
      } else {
        const Picture p = read_picture(e.picture);
        if (!p.read) {
          it.reason = "PICTURE " + e.picture + " not read";
          continue;
        }
        if (usage == Usage::binary) {
          it.size = p.digits <= 4 ? 2 : p.digits <= 9 ? 4 : 8;
        } else if (usage == Usage::packed) {
          it.size = p.digits / 2 + 1;
        } else {
          it.size = p.positions + (p.sign && e.sign_separate ? 1 : 0);
          if (usage == Usage::national && !p.national) it.size *= 2;
          it.alphanumeric = p.alphanumeric && usage == Usage::display;
        }
        if (usage == Usage::display && p.plain_digits && e.value_number) {
          // An unsigned integer VALUE in plain digits: its image is the
          // number with leading zeros.
          std::uint64_t n = 0;
          if (number_text(e.value_text, n) && e.value_text.size() <= it.size) {
            it.initial = InitialKind::text;
            it.image = std::string(it.size - e.value_text.size(), '0') +
                       e.value_text;
          }
        }
      }
      it.laid_out = it.size > 0;
      continue;
    }
    // A group: the sum of its subordinates that do not redefine another.
    std::uint64_t size = 0;
    std::size_t c = k + 1;
    for (; c < items.size() && items[c].parent == k; c = items[c].end) {
      if (!it.reason.empty() || items[c].redefines != NO_ITEM) continue;
      if (!items[c].laid_out) {
        it.reason = items[c].name.empty()
                        ? "a FILLER of unknown size"
                        : std::string(items[c].name) + " has no known size";
        continue;
      }
      size += items[c].size * items[c].occurs;
      if (size > SIZE_LIMIT) it.reason = "a size past any storage";
    }
    it.end = static_cast<std::uint32_t>(c);
    if (!it.reason.empty()) continue;
    it.size = size;
    it.laid_out = size > 0;
  }
  for (DataItem& it : items) {
    if (it.laid_out && (it.size > SIZE_LIMIT || it.occurs > SIZE_LIMIT ||
                        it.size * it.occurs > SIZE_LIMIT)) {
      it.laid_out = false;
      it.reason = "a size past any storage";
    }
    if (!it.laid_out && it.reason.empty()) it.reason = "no size";
  }
}

// Works out offsets and areas, top-down.
void place_items(Reader& r) {
  std::vector<DataItem>& items = r.layout.items;
  // The next free offset inside each group, and whether it is known.
  std::vector<std::uint64_t> next(items.size(), 0);
  std::vector<bool> next_known(items.size(), true);
  for (std::size_t k = 0; k < items.size(); ++k) {
    DataItem& it = items[k];
    bool known = true;
    if (it.redefines != NO_ITEM) {
      const DataItem& base = items[it.redefines];
      it.area = base.area;
      it.offset = base.offset;
      known = base.laid_out || it.parent == NO_ITEM;
      if (it.parent == NO_ITEM) it.offset = 0;
    } else if (it.parent == NO_ITEM) {
      it.area = static_cast<std::uint32_t>(k);
      it.offset = 0;
    } else {
      const std::uint32_t p = it.parent;
      it.area = items[p].area;
      it.offset = next[p];
      known = next_known[p];
      if (it.laid_out && known) {
        next[p] += it.size * it.occurs;
      } else {
        next_known[p] = false;
      }
    }
    if (it.parent != NO_ITEM && !items[it.parent].laid_out &&
        items[it.parent].reason.empty()) {
      known = false;
    }
    if (!known && it.laid_out) {
      it.laid_out = false;
      it.reason = "its place follows an item of unknown size";
    }
    next[k] = it.offset;
    next_known[k] = it.laid_out;
  }
}

// The image a VALUE clause gives an alphanumeric item.
void set_images(Reader& r) {
  for (std::size_t k = 0; k < r.layout.items.size(); ++k) {
    DataItem& it = r.layout.items[k];
    const Entry& e = r.entries[k];
    it.value_at = e.has_value ? e.value_at : it.at;
    if (!e.has_value || it.initial == InitialKind::text) continue;
    if (!it.laid_out || e.value_unknown || e.value_number ||
        (!it.alphanumeric && e.value_literal)) {
      it.initial = InitialKind::unknown;
      continue;
    }
    if (e.value_fill != 0) {
      it.initial = InitialKind::text;
      it.image.assign(it.size, e.value_fill);
    } else if (e.value_literal) {
      it.initial = InitialKind::text;
      it.image = e.value_text.substr(0, it.size);
      it.image.resize(it.size, ' ');
    }
  }
}

}  // namespace

namespace {

// The records to lay out: those that hold a relevant name, and those
// tied to them by REDEFINES. One entry per level 01, 77 or 78 entry, in
// order.
std::vector<bool> relevant_records(const UnitTokens& unit, std::size_t begin,
                                   std::size_t end, const NameSet& relevant) {
  struct Record {
    std::string_view name;
    std::string_view redefines;
    bool relevant = false;
  };
  std::vector<Record> records;
  bool entry_start = true;
  for (std::size_t i = begin; i < end; ++i) {
    const UnitToken& t = unit.tokens[i];
    if (t.kind == TokenKind::period) {
      entry_start = true;
      continue;
    }
    if (t.kind != TokenKind::word) continue;
    const std::string_view w = unit.text(i);
    int level = 0;
    if (entry_start && is_level(w, level) && i + 1 < end &&
        unit.tokens[i + 1].kind == TokenKind::word) {
      const std::string_view name = unit.text(i + 1);
      if (level == 1 || level == 77 || level == 78) {
        records.push_back(Record{name, {}, false});
        if (i + 3 < end && same_word(unit.text(i + 2), "REDEFINES")) {
          records.back().redefines = unit.text(i + 3);
        }
      }
      if (!records.empty() && relevant.find(name) != relevant.end()) {
        records.back().relevant = true;
      }
    }
    entry_start = false;
  }
  // A record that redefines another shares its storage: both or neither.
  for (bool changed = true; changed;) {
    changed = false;
    for (Record& r : records) {
      if (r.redefines.empty()) continue;
      for (Record& base : records) {
        if (!same_word(base.name, r.redefines)) continue;
        if (base.relevant != r.relevant) {
          base.relevant = r.relevant = true;
          changed = true;
        }
      }
    }
  }
  std::vector<bool> out;
  out.reserve(records.size());
  for (const Record& r : records) out.push_back(r.relevant);
  return out;
}

}  // namespace

StorageLayout read_storage_layout(const UnitTokens& unit, std::size_t begin,
                                  std::size_t end, const NameSet* relevant) {
  Reader r(unit, begin, std::min(end, unit.tokens.size()));
  std::vector<bool> records;
  if (relevant != nullptr) records = relevant_records(unit, begin, r.end, *relevant);
  std::size_t records_seen = 0;
  bool skipping = false;
  bool entry_start = true;
  while (r.i < r.end) {
    const UnitToken& t = r.token(r.i);
    const std::string_view w = r.text(r.i);
    if (t.kind == TokenKind::period) {
      entry_start = true;
      ++r.i;
      continue;
    }
    if (t.kind != TokenKind::word || (skipping && !entry_start)) {
      ++r.i;
      continue;
    }
    if (r.word_at(r.i + 1, "SECTION")) {
      if (same_word(w, "WORKING-STORAGE")) {
        r.section = StorageSection::working;
      } else if (same_word(w, "LOCAL-STORAGE")) {
        r.section = StorageSection::local;
      } else if (same_word(w, "LINKAGE")) {
        r.section = StorageSection::linkage;
      } else if (same_word(w, "FILE")) {
        r.section = StorageSection::file;
      } else {
        r.section = StorageSection::other;
      }
      r.open.clear();
      r.i += 2;
      skipping = false;
      continue;
    }
    if (is_one_of(w, {"EXEC", "EXECUTE"})) {
      skip_exec(r);
      entry_start = true;
      continue;
    }
    int level = 0;
    if (entry_start && is_level(w, level) && relevant != nullptr &&
        (level == 1 || level == 77 || level == 78) && r.is_word(r.i + 1)) {
      skipping = records_seen < records.size() && !records[records_seen];
      ++records_seen;
    }
    if (skipping) {
      entry_start = false;
      ++r.i;
      continue;
    }
    if (!entry_start || !is_level(w, level)) {
      if (is_one_of(w, {"FD", "SD", "RD", "CD"})) {
        skip_to_period(r);
        r.open.clear();
        entry_start = true;
        continue;
      }
      entry_start = false;
      ++r.i;
      continue;
    }
    ++r.i;
    if (level == 88) {
      read_condition(r, t);
    } else if ((level >= 1 && level <= 49) || level == 77 || level == 78) {
      read_entry(r, level, t);
    } else {
      // 66 RENAMES: an alias of bytes of the record before it, which
      // a write through it may change in any part.
      if (level == 66 && !r.layout.items.empty() && r.i < r.end &&
          r.token(r.i).kind == TokenKind::word) {
        std::uint32_t record = r.last_item;
        while (r.layout.items[record].parent != NO_ITEM) {
          record = r.layout.items[record].parent;
        }
        r.layout.aliases.push_back(StorageAlias{r.text(r.i), record});
      }
      skip_to_period(r);
    }
    entry_start = true;
  }
  size_items(r);
  place_items(r);
  set_images(r);
  return std::move(r.layout);
}

std::vector<TableDimension> table_dimensions(const StorageLayout& layout,
                                             std::uint32_t item) {
  std::vector<TableDimension> dims;
  for (std::uint32_t k = item; k != NO_ITEM; k = layout.items[k].parent) {
    const DataItem& it = layout.items[k];
    if (it.occurs > 1 || (k == item && it.occurs != 1)) {
      dims.push_back(TableDimension{it.size, it.occurs});
    }
  }
  std::reverse(dims.begin(), dims.end());
  return dims;
}

InitialStorage index_initial_storage(const StorageLayout& layout) {
  InitialStorage storage;
  storage.pieces.resize(layout.items.size());
  storage.broken.resize(layout.items.size());
  for (std::size_t k = 0; k < layout.items.size(); ++k) {
    const DataItem& it = layout.items[k];
    if (it.initial == InitialKind::none) continue;
    const std::uint32_t area = it.area;
    if (!storage.broken[area].empty()) continue;
    if (!it.laid_out) {
      storage.broken[area] = "a VALUE on an item of unknown place";
      continue;
    }
    const std::vector<TableDimension> dims =
        table_dimensions(layout, static_cast<std::uint32_t>(k));
    std::uint64_t count = 1;
    for (const TableDimension& d : dims) {
      count *= d.count;
      if (count > OCCURRENCE_LIMIT) break;
    }
    std::vector<InitialPiece>& pieces = storage.pieces[area];
    if (count > OCCURRENCE_LIMIT ||
        pieces.size() + count > OCCURRENCE_LIMIT) {
      storage.broken[area] = "more VALUE occurrences than are followed";
      continue;
    }
    // Every occurrence of the item: an odometer over its dimensions.
    std::vector<std::uint64_t> at(dims.size(), 0);
    for (std::uint64_t n = 0; n < count; ++n) {
      std::uint64_t offset = it.offset;
      for (std::size_t d = 0; d < dims.size(); ++d) {
        offset += at[d] * dims[d].stride;
      }
      pieces.push_back(InitialPiece{offset, it.size,
                                    static_cast<std::uint32_t>(k),
                                    it.initial == InitialKind::text});
      for (std::size_t d = dims.size(); d-- > 0;) {
        if (++at[d] < dims[d].count) break;
        at[d] = 0;
      }
    }
  }
  for (std::vector<InitialPiece>& pieces : storage.pieces) {
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const InitialPiece& a, const InitialPiece& b) {
                       return a.offset < b.offset;
                     });
  }
  return storage;
}

bool initial_bytes(const StorageLayout& layout, const InitialStorage& initial,
                   std::uint32_t area, std::uint64_t offset,
                   std::uint64_t size, std::string& out, std::uint32_t& from,
                   std::string& why) {
  out.clear();
  from = NO_ITEM;
  if (!initial.broken[area].empty()) {
    why = initial.broken[area];
    return false;
  }
  const std::vector<InitialPiece>& pieces = initial.pieces[area];
  // The last piece that starts at or before `offset`, then on in order.
  auto p = std::upper_bound(
      pieces.begin(), pieces.end(), offset,
      [](std::uint64_t o, const InitialPiece& piece) { return o < piece.offset; });
  if (p != pieces.begin()) --p;
  std::uint64_t covered = offset;
  const std::uint64_t limit = offset + size;
  for (; p != pieces.end() && p->offset < limit && covered < limit; ++p) {
    if (p->offset + p->size <= covered) continue;
    if (p->offset > covered) break;
    if (!p->known) {
      why = "a VALUE whose bytes are not worked out";
      return false;
    }
    const DataItem& it = layout.items[p->item];
    const std::uint64_t start = covered - p->offset;
    const std::uint64_t take = std::min(p->size - start, limit - covered);
    out.append(it.image, static_cast<std::size_t>(start),
               static_cast<std::size_t>(take));
    if (from == NO_ITEM) from = p->item;
    covered += take;
    // A later piece that starts inside what is covered overlaps this one.
    const auto q = p + 1;
    if (q != pieces.end() && q->offset < covered && q->offset >= offset) {
      why = "VALUEs that overlap";
      return false;
    }
  }
  if (covered < limit) {
    why = "no VALUE for all of its bytes";
    return false;
  }
  return true;
}

}  // namespace tabulon
