// dataflow/storage_layout.h: the storage of a unit's data descriptions.
//
// Reads the entries of a unit's DATA DIVISION (level numbers, names and
// FILLER, PICTURE in every USAGE, OCCURS, REDEFINES, VALUE, 88 levels,
// groups) and lays them out: where each item's bytes lie in the storage
// it shares with the items that redefine or contain it, and which bytes
// its VALUE clauses give at the start of the run. Where a size cannot be
// computed (a PICTURE it cannot read, a pointer, SYNCHRONIZED, an OCCURS
// without a bound, a size past any real storage) the item, and every item
// whose place depends on it, says so with the reason instead of holding a
// guess. Reads tokens only; never allocates per byte of storage, so a
// table of any size costs the entries that describe it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "dataflow/unit_tokens.h"
#include "model/cobol_name.h"

namespace tabulon {

inline constexpr std::uint32_t NO_ITEM = 0xFFFFFFFFU;

enum class StorageSection : std::uint8_t {
  working,  // WORKING-STORAGE, and entries before any section header
  local,    // LOCAL-STORAGE: its VALUEs hold at every entry
  linkage,  // the caller's storage: nothing known at entry
  file,     // record areas, filled by I/O: nothing known at entry
  other,    // SCREEN, REPORT, COMMUNICATION: nothing known
};

// What a VALUE clause puts in an item's bytes.
enum class InitialKind : std::uint8_t {
  none,     // no VALUE
  text,     // `image` and `image_fill` give the item's bytes
  unknown,  // a VALUE whose bytes are not worked out (ALL, LOW-VALUE...)
};

struct DataItem {
  std::string_view name;  // "" for FILLER or no name
  int level = 0;
  std::uint32_t parent = NO_ITEM;     // the group holding it
  std::uint32_t redefines = NO_ITEM;  // the item it redefines
  std::uint32_t end = 0;  // one past its last subordinate (items are in order)
  std::uint32_t area = 0;  // the record whose storage it shares
  StorageSection section = StorageSection::working;
  bool external = false;  // EXTERNAL: shared with other programs
  bool global = false;    // GLOBAL: nested programs may change it
  bool group = false;
  bool alphanumeric = true;  // its bytes are text (PIC X/A, a group)
  SourcePosition at;         // its level number
  // Layout. `size` is one occurrence's; `offset` is from the start of its
  // area, in the first occurrence of every table around it.
  bool laid_out = false;  // size and offset known
  std::string reason;     // why not, when not
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t occurs = 1;  // its own OCCURS (the upper bound)
  // VALUE.
  InitialKind initial = InitialKind::none;
  // The item's first bytes; those past them to its size are image_fill,
  // so that a VALUE costs its literal, not the item's size.
  std::string image;
  char image_fill = ' ';
  SourcePosition value_at;
};

// An 88-level condition name: SET name TO TRUE moves its first VALUE into
// the item it belongs to.
struct ConditionName {
  std::string_view name;
  std::uint32_t item = NO_ITEM;
  bool has_literal = false;  // its first VALUE is a literal we can move
  std::string literal;
  SourcePosition at;
};

// A 66-level RENAMES name: it may stand for any bytes of `record`.
struct StorageAlias {
  std::string_view name;
  std::uint32_t record = NO_ITEM;
};

struct StorageLayout {
  std::vector<DataItem> items;  // in source order
  std::vector<ConditionName> conditions;
  std::vector<StorageAlias> aliases;
  std::vector<std::string_view> index_names;  // INDEXED BY: no storage
};

// Most occurrences of one reference the analysis enumerates; a table of
// more makes its references unknown, with that reason.
inline constexpr std::uint64_t OCCURRENCE_LIMIT = 1U << 16;

// Reads the entries among `unit`'s tokens [begin, end) (a DATA DIVISION
// without its header) into a layout. Bad entries make their items
// unknown, never stop the read. With `relevant`, only the records (level
// 01, 77 and 78 entries with what they hold) that describe one of those
// names, and the records they redefine or that redefine them, are laid
// out; the others are skipped, as storage no write to those names can
// reach.
//
// With `starts` (index_entry_starts of the same tokens), the records not
// laid out cost only their entries, not their tokens: the reader skips to
// the next entry start instead of stepping through the tokens between.
StorageLayout read_storage_layout(
    const UnitTokens& unit, std::size_t begin, std::size_t end,
    const NameSet* relevant = nullptr,
    const std::vector<std::uint32_t>* starts = nullptr);

// Where entries may start among `unit`'s tokens [begin, end): the index
// of each word with no word between it and the period before it (or
// `begin`), ascending, into `starts` (its storage reused).
void index_entry_starts(const UnitTokens& unit, std::size_t begin,
                        std::size_t end, std::vector<std::uint32_t>& starts);

// One stride of a table around an item: each of `count` occurrences
// `stride` bytes after the one before.
struct TableDimension {
  std::uint64_t stride = 0;
  std::uint64_t count = 1;
};

// The dimensions of the tables around `item` (its own OCCURS included),
// outermost first.
std::vector<TableDimension> table_dimensions(const StorageLayout& layout,
                                             std::uint32_t item);

// The bytes that VALUE clauses give an area at the start of the run, as
// pieces in offset order: every occurrence of a VALUE inside a table is a
// piece of its own.
struct InitialPiece {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t item = NO_ITEM;  // whose VALUE
  bool known = true;             // its bytes are the item's image
};

struct InitialStorage {
  // By area (an item index), in offset order; areas whose VALUEs cannot
  // be laid out, or hold more pieces than OCCURRENCE_LIMIT, are `broken`
  // with the reason.
  std::vector<std::vector<InitialPiece>> pieces;
  std::vector<std::string> broken;
};

InitialStorage index_initial_storage(const StorageLayout& layout);

// The bytes [offset, offset + size) of area `area` at the start of the
// run, into `out`, and the item whose VALUE gave the first of them into
// `from`. False, with `why`, when some byte has no VALUE, or a VALUE whose
// bytes are not worked out, or VALUEs overlap there. Appends `size` bytes
// at most: the caller bounds it.
bool initial_bytes(const StorageLayout& layout, const InitialStorage& initial,
                   std::uint32_t area, std::uint64_t offset,
                   std::uint64_t size, std::string& out, std::uint32_t& from,
                   std::string& why);

}  // namespace tabulon
