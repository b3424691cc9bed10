#include "tables/name_table.h"

#include <cassert>
#include <cstring>

namespace tabulon {
namespace {

static_assert(CALLED_NAME_LENGTH == sizeof(std::uint64_t));
static_assert((NAME_INDEX_SIZE & (NAME_INDEX_SIZE - 1)) == 0);
static_assert(NAME_INDEX_SIZE >= 2 * NAME_TABLE_CAPACITY);

std::uint64_t name_bits(const char* name) {
  std::uint64_t bits;
  std::memcpy(&bits, name, sizeof bits);
  return bits;
}

std::size_t home_slot(std::uint64_t bits) {
  constexpr int INDEX_BITS = __builtin_ctzll(NAME_INDEX_SIZE);
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >>
                                  (64 - INDEX_BITS));
}

}  // namespace

void reset_tables(ProgramTable& programs, NameTable& names) {
  for (ProgramEntry& entry : programs.entries) entry = ProgramEntry{};
  for (NameEntry& entry : names.entries) entry = NameEntry{};
  names.index.fill(0);
  programs.program_count = 0;
  names.name_count = 0;
  names.column_count = 0;
}

void add_program(ProgramTable& programs,
                 std::span<const char> found_file_name) {
  assert(programs.program_count < PROGRAM_TABLE_CAPACITY);
  ProgramEntry& entry = programs.entries[++programs.program_count];
  move_text(entry.base_name,
            found_file_name.first(length_before(found_file_name, ". ")));
  move_text(entry.file_name, found_file_name);
  entry.first_entry = 0;
  entry.last_entry = 0;
}

CallOutcome record_call(ProgramTable& programs, NameTable& names,
                        std::span<const char> word, std::uint32_t line_number,
                        Console& console) {
  assert(word.size() >= CALLED_NAME_LENGTH);
  // Only the first 8 characters are kept, so only they are compared: a
  // long name's calls are counted together instead of one entry each.
  const char* const key = word.data();
  // A blank name is also the mark of a free entry; it is not recorded.
  if (is_blank(word.first(CALLED_NAME_LENGTH))) return CallOutcome::blank;

  ProgramEntry& program = programs.entries[programs.program_count];
  // The program's names are entries first_entry to name_count; the index
  // finds one of them by its name, or the free slot where it belongs.
  const std::uint64_t bits = name_bits(key);
  const std::size_t range_start =
      program.first_entry != 0 ? program.first_entry : names.name_count + 1;
  std::size_t slot = home_slot(bits);
  for (;; slot = (slot + 1) & (NAME_INDEX_SIZE - 1)) {
    const std::size_t i = names.index[slot];
    if (i < range_start || i > names.name_count) break;  // a free slot
    NameEntry& entry = names.entries[i];
    if (name_bits(entry.name.data()) == bits) {
      if (entry.call_count < COUNTER_LIMIT) ++entry.call_count;
      return CallOutcome::recorded;
    }
  }
  if (names.name_count == NAME_TABLE_CAPACITY) {
    show_line(console, TABLE_OVERFLOW_MESSAGE);
    return CallOutcome::overflow;
  }
  NameEntry& entry = names.entries[++names.name_count];
  std::memcpy(entry.name.data(), key, CALLED_NAME_LENGTH);
  entry.first_line = line_number % LINE_NUMBER_MODULUS;
  entry.call_count = 1;
  entry.order_number = 0;
  names.index[slot] = names.name_count;
  if (program.first_entry == 0) program.first_entry = names.name_count;
  return CallOutcome::recorded;
}

void close_program(ProgramTable& programs, const NameTable& names) {
  ProgramEntry& program = programs.entries[programs.program_count];
  // A file whose CALL statements all named blanks made no entry; its range
  // stays 0 to 0 instead of ending at another program's last entry.
  if (program.first_entry != 0) program.last_entry = names.name_count;
}

}  // namespace tabulon
