// dataflow/picture.h: what the USAGE and PICTURE clauses of a data
// description say of an elementary item's storage.
//
// These functions read one clause's words and nothing else: the entry
// that holds the clause, the group it inherits a USAGE from and the
// layout are the data entry reader's (dataflow/data_entries.h). None of
// them allocates beyond its result, prints or fails: text they do not
// recognise reads as "not given" or as a picture with `read` false.
#pragma once

#include <cstdint>
#include <string_view>

namespace tabulon::data_entries {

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

// Whether `w` is a USAGE word; if so `usage` is set to what it names and
// is left alone otherwise.
bool usage_word(std::string_view w, Usage& usage);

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

// An unsigned decimal integer of at most 12 digits, so that it never
// wraps; false for any other text, with `value` then unspecified.
bool number_text(std::string_view text, std::uint64_t& value);

// Reads a picture string given as its pieces ("X", "(", "8", ")"...).
// A string it cannot make out leaves `read` false.
Picture read_picture(std::string_view text);

}  // namespace tabulon::data_entries
