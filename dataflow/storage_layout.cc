#include "dataflow/storage_layout.h"

#include <algorithm>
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
