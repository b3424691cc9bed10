// tables/name_table.h: the program table and the name table of a run.
//
// Owns the two fixed tables that the scan fills: one ProgramEntry per
// source file that was opened, and one NameEntry per distinct called name
// within each program. Entries are numbered from 1; slot 0 is never used.
// Each program's entries form one range, first_entry to last_entry, in the
// order in which the files were scanned. The ordering of names and
// programs is tables/ordering.h's; reading the files and showing progress
// is left to the scanner and the driver. Nothing here allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "textio/console.h"
#include "textio/fixed_text.h"

namespace tabulon {

inline constexpr std::size_t PROGRAM_TABLE_CAPACITY = 300;
inline constexpr std::size_t NAME_TABLE_CAPACITY = 4000;
inline constexpr std::size_t BASE_NAME_LENGTH = 8;
inline constexpr std::size_t PROGRAM_FILE_NAME_LENGTH = 15;
inline constexpr std::size_t CALLED_NAME_LENGTH = 8;
// A word of a source line, as the scanner hands the called name over.
inline constexpr std::size_t WORD_LENGTH = 32;
// The widest value of first_line, call_count and order_number.
inline constexpr std::uint32_t COUNTER_LIMIT = 0xFFFFFF;
inline constexpr std::uint32_t LINE_NUMBER_MODULUS = 100000;

inline constexpr std::string_view TABLE_OVERFLOW_MESSAGE{
    ">>>>> Internal Table Overflow"};

struct ProgramEntry {
  std::array<char, BASE_NAME_LENGTH> base_name =
      blank_field<BASE_NAME_LENGTH>();
  std::array<char, PROGRAM_FILE_NAME_LENGTH> file_name =
      blank_field<PROGRAM_FILE_NAME_LENGTH>();
  std::uint16_t first_entry = 0;  // 0 while the program has no entry
  std::uint16_t last_entry = 0;   // 0 while not set: the range is empty
};

struct ProgramTable {
  std::array<ProgramEntry, PROGRAM_TABLE_CAPACITY + 1> entries{};
  // Entries 1 to program_count are in use; entry program_count is the
  // current program while its file is scanned.
  std::uint16_t program_count = 0;
};

struct NameEntry {
  std::array<char, CALLED_NAME_LENGTH> name =
      blank_field<CALLED_NAME_LENGTH>();  // all blanks: a free entry
  std::uint32_t first_line = 0;           // 0 to 99999
  std::uint32_t call_count = 0;
  std::uint32_t order_number = 0;  // the matrix column, 0 until numbered
};

// Slots of the hash index over the current program's names: a power of
// two, at least twice the table, so that probe runs stay short.
inline constexpr std::size_t NAME_INDEX_SIZE = 8192;

struct NameTable {
  std::array<NameEntry, NAME_TABLE_CAPACITY + 1> entries{};
  std::uint16_t name_count = 0;    // entries 1 to name_count are in use
  std::uint16_t column_count = 0;  // set by number_called_names
  // Entry numbers by hash of the name, for the current program only. A
  // slot whose entry lies before the current program's range is free, so
  // a new program starts with an empty index without clearing it.
  std::array<std::uint16_t, NAME_INDEX_SIZE> index{};
};

enum class CallOutcome : std::uint8_t {
  recorded,  // counted in a new or an existing entry of the program
  blank,     // a blank name: nothing recorded, nothing shown
  overflow,  // the table is full; the overflow line was shown
};

// Empties both tables: every entry blank and zero, both counts zero.
void reset_tables(ProgramTable& programs, NameTable& names);

// Makes a new current program for a file that was opened: base_name is the
// file name up to its first period or blank, cut to 8; file_name its first
// 15 characters. The range stays empty. The caller never adds more than
// PROGRAM_TABLE_CAPACITY programs.
void add_program(ProgramTable& programs, std::span<const char> found_file_name);

// Records one CALL of `word` (WORD_LENGTH characters, space padded) on
// `line_number` for the current program. The name is the word's first 8
// characters; a program's calls of one name are counted in one entry,
// which keeps the line of the first of them (modulo 100000). A blank name
// records nothing. When the call needs a new entry and the table already
// holds NAME_TABLE_CAPACITY, the overflow line is shown and nothing
// changes; a call of a name that the program already has is still counted.
[[nodiscard]] CallOutcome record_call(ProgramTable& programs, NameTable& names,
                                      std::span<const char> word,
                                      std::uint32_t line_number,
                                      Console& console);

// Closes the current program's range at the last entry made so far. A
// program that has no entry keeps its empty range (last_entry 0).
void close_program(ProgramTable& programs, const NameTable& names);

}  // namespace tabulon
