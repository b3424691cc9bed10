#include "dataflow/storage_layout.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "dataflow/data_entries.h"
#include "dataflow/storage_placement.h"
#include "dataflow/word_text.h"

namespace tabulon {
namespace {

using data_entries::is_level;
using data_entries::place_items;
using data_entries::read_condition;
using data_entries::read_entry;
using data_entries::Reader;
using data_entries::set_images;
using data_entries::size_items;
using data_entries::skip_exec;
using data_entries::skip_to_period;

// A bit of a 64-bit filter for a name: of its length and first letter in
// any case, as NameHash sees them (trailing blanks dropped). A name whose
// bit is not set in the filter of a set of names is none of them, which
// spares most entries a lookup.
std::uint64_t filter_bit(std::string_view name) {
  name = trimmed_name(name);
  if (name.empty()) return 1;
  const auto first = static_cast<unsigned char>(upper_byte(name.front()));
  return std::uint64_t{1} << ((first * 7 + name.size()) & 63);
}

// Records by name as same_word compares them.
struct WordHash {
  std::size_t operator()(std::string_view w) const {
    std::size_t h = w.size();
    for (char c : w) h = h * 31 + static_cast<unsigned char>(upper_byte(c));
    return h;
  }
};
struct WordEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    return same_word(a, b);
  }
};

std::uint32_t find_root(std::vector<std::uint32_t>& parent, std::uint32_t k) {
  while (parent[k] != k) {
    parent[k] = parent[parent[k]];
    k = parent[k];
  }
  return k;
}

// What a reader that lays out only some records learns from one pass
// over the entries: which records to lay out (those that hold a relevant
// name, and those tied to them by REDEFINES), by the index of their level
// 01, 77 or 78 word, ascending; and the entry starts where a reader
// skipping a record can act (a section header, EXEC, a level 01, 77 or 78
// entry), ascending. The reader finds a record by its index, not by
// counting: it passes over an EXEC block whole, entries in it too, where
// this pass sees entry starts.
struct RecordChoice {
  std::vector<std::uint32_t> starts;
  std::vector<bool> laid_out;
  std::vector<std::uint32_t> wakes;
};

// Reads the entries at the words of `starts` (index_entry_starts of
// [begin, end)), or, without, at every word that follows a period.
RecordChoice relevant_records(const UnitTokens& unit, std::size_t begin,
                              std::size_t end, const NameSet& relevant,
                              const std::vector<std::uint32_t>* starts) {
  struct Record {
    std::string_view name;
    std::string_view redefines;
    bool relevant = false;
  };
  std::vector<Record> records;
  RecordChoice choice;
  std::uint64_t filter = 0;
  for (const std::string& name : relevant) filter |= filter_bit(name);
  bool any_redefines = false;
  // The entry that starts at word i.
  const auto read_at = [&](std::size_t i) {
    const std::string_view word = unit.text(i);
    const bool word_next =
        i + 1 < end && unit.tokens[i + 1].kind == TokenKind::word;
    int level = 0;
    if (!is_level(word, level) || !word_next) {
      if ((word_next && same_word(unit.text(i + 1), "SECTION")) ||
          is_one_of(word, {"EXEC", "EXECUTE"})) {
        choice.wakes.push_back(static_cast<std::uint32_t>(i));
      }
      return;
    }
    const std::string_view name = unit.text(i + 1);
    if (level == 1 || level == 77 || level == 78) {
      choice.wakes.push_back(static_cast<std::uint32_t>(i));
      choice.starts.push_back(static_cast<std::uint32_t>(i));
      records.push_back(Record{name, {}, false});
      if (i + 3 < end && same_word(unit.text(i + 2), "REDEFINES")) {
        records.back().redefines = unit.text(i + 3);
        any_redefines = true;
      }
    } else if (same_word(name, "SECTION")) {
      choice.wakes.push_back(static_cast<std::uint32_t>(i));
    }
    if (!records.empty() && (filter_bit(name) & filter) != 0 &&
        relevant.find(name) != relevant.end()) {
      records.back().relevant = true;
    }
  };
  if (starts != nullptr) {
    for (const std::uint32_t i : *starts) {
      if (i >= begin && i < end) read_at(i);
    }
  } else {
    bool entry_start = true;
    for (std::size_t i = begin; i < end; ++i) {
      const UnitToken& t = unit.tokens[i];
      if (t.kind == TokenKind::period) {
        entry_start = true;
        continue;
      }
      if (t.kind != TokenKind::word) continue;
      if (entry_start) read_at(i);
      entry_start = false;
    }
  }
  const auto count = static_cast<std::uint32_t>(records.size());
  choice.laid_out.reserve(count);
  if (!any_redefines) {
    for (const Record& record : records) {
      choice.laid_out.push_back(record.relevant);
    }
    return choice;
  }
  // A record that redefines another shares its storage: both or neither,
  // and so on along every chain of REDEFINES, each record once.
  // The first record of each name, and each record's next of its name.
  std::unordered_map<std::string_view, std::uint32_t, WordHash, WordEqual>
      first_named;
  std::vector<std::uint32_t> next_named(count, NO_ITEM);
  {
    std::vector<std::uint32_t> last_named(count, NO_ITEM);
    for (std::uint32_t k = 0; k < count; ++k) {
      const auto [at, added] = first_named.emplace(records[k].name, k);
      if (!added) next_named[last_named[at->second]] = k;
      last_named[at->second] = k;
    }
  }
  std::vector<std::uint32_t> parent(count);
  for (std::uint32_t k = 0; k < count; ++k) parent[k] = k;
  const auto join = [&](std::uint32_t x, std::uint32_t y) {
    parent[find_root(parent, x)] = find_root(parent, y);
  };
  // A record that redefines a name is tied to every record of that name,
  // and so they all are to each other: once per name.
  std::vector<bool> name_tied(count, false);
  for (std::uint32_t k = 0; k < count; ++k) {
    if (records[k].redefines.empty()) continue;
    const auto named = first_named.find(records[k].redefines);
    if (named == first_named.end()) continue;
    const std::uint32_t first = named->second;
    join(k, first);
    if (name_tied[first]) continue;
    name_tied[first] = true;
    for (std::uint32_t j = next_named[first]; j != NO_ITEM; j = next_named[j]) {
      join(j, first);
    }
  }
  std::vector<bool> root_relevant(count, false);
  for (std::uint32_t k = 0; k < count; ++k) {
    if (records[k].relevant) root_relevant[find_root(parent, k)] = true;
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    choice.laid_out.push_back(root_relevant[find_root(parent, k)]);
  }
  return choice;
}

}  // namespace

void index_entry_starts(const UnitTokens& unit, std::size_t begin,
                        std::size_t end, std::vector<std::uint32_t>& starts) {
  starts.clear();
  end = std::min(end, unit.tokens.size());
  bool entry_start = true;
  for (std::size_t i = begin; i < end; ++i) {
    const TokenKind kind = unit.tokens[i].kind;
    if (kind == TokenKind::period) {
      entry_start = true;
    } else if (kind == TokenKind::word) {
      if (entry_start) starts.push_back(static_cast<std::uint32_t>(i));
      entry_start = false;
    }
  }
}

StorageLayout read_storage_layout(const UnitTokens& unit, std::size_t begin,
                                  std::size_t end, const NameSet* relevant,
                                  const std::vector<std::uint32_t>* starts) {
  Reader r(unit, begin, std::min(end, unit.tokens.size()));
  RecordChoice choice;
  if (relevant != nullptr) {
    choice = relevant_records(unit, begin, r.end, *relevant, starts);
  }
  std::size_t next_record = 0;  // in choice.starts
  bool skipping = false;
  bool entry_start = true;
  std::size_t next_wake = 0;  // in choice.wakes
  while (r.i < r.end) {
    if (skipping && !entry_start && starts != nullptr) {
      // Skipping a record, the reader acts at the next word that follows
      // a period and at nothing before it, and there only at a section
      // header, EXEC or the next record: the entry starts in between
      // would change nothing.
      while (next_wake < choice.wakes.size() && choice.wakes[next_wake] < r.i) {
        ++next_wake;
      }
      r.i = next_wake < choice.wakes.size() ? choice.wakes[next_wake] : r.end;
      if (r.i >= r.end) break;
      entry_start = true;
    }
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
      // A record the pass over the entries did not see as one (after an
      // EXEC block with no period) is laid out: more than needed, never
      // less.
      while (next_record < choice.starts.size() &&
             choice.starts[next_record] < r.i) {
        ++next_record;
      }
      skipping = next_record < choice.starts.size() &&
                 choice.starts[next_record] == r.i &&
                 !choice.laid_out[next_record];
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
    const std::uint64_t imaged =
        start < it.image.size() ? std::min<std::uint64_t>(
                                      take, it.image.size() - start)
                                : 0;
    if (imaged > 0) {
      out.append(it.image, static_cast<std::size_t>(start),
                 static_cast<std::size_t>(imaged));
    }
    out.append(static_cast<std::size_t>(take - imaged), it.image_fill);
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
