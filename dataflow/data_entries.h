// dataflow/data_entries.h: reading the entries of a DATA DIVISION into
// the items of a storage layout, one entry at a time.
//
// A Reader walks a unit's tokens and appends one DataItem per entry it
// reads to its layout, with the clauses as read kept beside it (an
// Entry per item) for the sizing and placing that follow
// (dataflow/storage_placement.h). Which entries to read, section
// headers, and when to stop are read_storage_layout's
// (dataflow/storage_layout.h). Nothing here prints or fails: a clause it
// cannot make out leaves the item with a reason instead of a size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataflow/picture.h"
#include "dataflow/storage_layout.h"
#include "dataflow/unit_tokens.h"
#include "dataflow/word_text.h"

namespace tabulon::data_entries {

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
  // The last named item of each parent, level and name (upper-cased), as
  // REDEFINES looks its object up: one look-up each, so that thousands of
  // REDEFINES of one area cost their number, not its square.
  std::unordered_map<std::string, std::uint32_t> last_named;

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

// Whether `text` is a level number (one or two digits); if so `level`
// holds it.
bool is_level(std::string_view text, int& level);

// Moves r.i past the next period, or to r.end when there is none.
void skip_to_period(Reader& r);

// Moves r.i past the next END-EXEC, or to r.end when there is none.
void skip_exec(Reader& r);

// Reads a level 88 entry whose level number is `level_token`, with r.i
// just after it, and adds its condition to the last item read. r.i ends
// past the entry's period.
void read_condition(Reader& r, const UnitToken& level_token);

// Reads a data entry of `level` (1 to 49, 77 or 78) whose level number is
// `level_token`, with r.i just after it: appends its item and Entry and
// places it under the group open at a lower level. r.i ends past the
// entry's period.
void read_entry(Reader& r, int level, const UnitToken& level_token);

}  // namespace tabulon::data_entries
