/*
 * Turns the tokens of COBOL data description entries into DataItems, each with an Entry and a
 * usage at the same index. Both entry readers take the cursor r.i just after the level number and
 * leave it past the period, so calls can follow one another on one Reader. read_entry closes the
 * groups the new level ends, reads the clauses, looks up a REDEFINES object among earlier
 * siblings, and only then appends. read_condition ties a level 88 name to last_item, so it depends
 * on the entry read before it.
 */
#include "dataflow/data_entries.h"

#include <utility>

namespace tabulon::data_entries {
namespace {

// Two tokens with no separator between them: one character-string.
bool adjacent(const UnitTokens& unit, std::size_t a, std::size_t b) {
  const UnitToken& x = unit.tokens[a];
  const UnitToken& y = unit.tokens[b];
  return x.position.file == y.position.file &&
         x.position.line == y.position.line &&
         x.position.chain == y.position.chain &&
         x.position.column + unit.text(a).size() == y.position.column;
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
  // The cursor stays put: if this token is the period, read_clauses still has to find it to end
  // the entry.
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
      // A picture may span several tokens, so touching ones are joined until a gap. The entry's
      // period may touch the last one too and is kept out by its kind.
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
        // OCCURS 1 TO 20 gives 20. OCCURS 1 TO UNBOUNDED keeps the 1 and sets occurs_unbounded, so
        // occurs alone does not tell the size.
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
      // The list has no closing mark, so it runs until a period, a non-word or one of these clause
      // words, which is left for the outer loop.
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

// The key of last_named: the parent's four bytes, the level's byte, the
// name upper-cased.
std::string sibling_key(std::uint32_t parent, int level,
                        std::string_view name) {
  // The parent and level take a fixed five bytes, so no separator is needed before the name.
  // Upper-casing makes the look-up ignore case.
  std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
  key += static_cast<char>(level);
  for (const char c : name) key += upper_byte(c);
  return key;
}

// The last item before this one with `name` at `level` under `parent`. A
// level-1 item has no parent, so for level 1 that is the last level-1
// item of that name.
std::uint32_t find_sibling(const Reader& r, std::uint32_t parent,
                           std::string_view name, int level) {
  const auto found = r.last_named.find(sibling_key(parent, level, name));
  return found == r.last_named.end() ? NO_ITEM : found->second;
}

}  // namespace

bool is_level(std::string_view text, int& level) {
  if (text.empty() || text.size() > 2) return false;
  // Written even when the answer is false: `4A` leaves 4. `07` gives 7, and 0 or 99 pass too,
  // since no range is checked here.
  level = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    level = level * 10 + (c - '0');
  }
  return true;
}

void skip_to_period(Reader& r) {
  while (r.i < r.end && !r.is_period(r.i)) ++r.i;
  if (r.i < r.end) ++r.i;
}

void skip_exec(Reader& r) {
  while (r.i < r.end && !r.word_at(r.i, "END-EXEC")) ++r.i;
  if (r.i < r.end) ++r.i;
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
    // In an unnamed entry such as `05 PIC X` the clause word follows the level at once; it must
    // stay unread for read_clauses and not become the name.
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
  // 77 and 78 are higher than the levels 1 to 49, so the loop below would leave them as children
  // of an open group.
  if (level == 1 || level == 77 || level == 78) r.open.clear();
  // With 01, 05 and 10 open, a new 05 closes 10 and 05 and becomes a child of 01.
  while (!r.open.empty() && r.layout.items[r.open.back()].level >= level) {
    r.open.pop_back();
  }
  item.parent = r.open.empty() ? NO_ITEM : r.open.back();
  Entry e;
  read_clauses(r, e, item);
  const auto index = static_cast<std::uint32_t>(r.layout.items.size());
  if (!e.redefines.empty()) {
    // Looked up before this item's own name is recorded below, so an item can find an earlier
    // sibling of the same name but not itself.
    item.redefines = find_sibling(r, item.parent, e.redefines, level);
  }
  // usages holds the settled usage of each item, so one step up is enough to inherit from any
  // depth.
  const Usage inherited =
      item.parent == NO_ITEM ? Usage::display : r.usages[item.parent];
  r.usages.push_back(e.usage_given ? e.usage : inherited);
  if (item.parent != NO_ITEM) r.layout.items[item.parent].group = true;
  if (!item.name.empty()) {
    r.last_named[sibling_key(item.parent, level, item.name)] = index;
  }
  // items, usages and entries grow together, so index is valid in all three. item must not be read
  // after this move.
  r.layout.items.push_back(std::move(item));
  r.entries.push_back(std::move(e));
  // Elementary items are opened too: whether one is a group is known only when a deeper entry
  // follows.
  r.open.push_back(index);
  r.last_item = index;
}

}  // namespace tabulon::data_entries
