// tables/ordering.h: the matrix columns and rows.
//
// After the last source file is scanned, number_called_names gives every
// used NameEntry its column and sort_programs puts the programs in row
// order. Both work in place; neither reads a file. The name table itself
// is never reordered, so every program's range stays valid.
#pragma once

#include "tables/name_table.h"
#include "textio/console.h"

namespace tabulon {

inline constexpr std::string_view ORDERING_ERROR_MESSAGE{
    ">>>>> Internal Error Occure at Serach"};

// Numbers the called names by dense rank in ascending unsigned byte order
// of their 8 blank-padded characters: entries with equal names share one
// number, the numbers run 1 to column_count without gaps. Needs every used
// order_number at 0. Sets names.column_count. Shows the internal error
// line once for each entry that a cycle counted but could not find again
// (which tables filled by record_call never cause) and still ends.
void number_called_names(NameTable& names, Console& console);

// Sorts programs 1 to program_count ascending by base_name with the
// exchange sort of the row order: entry j is swapped with entry i whenever
// its name is strictly smaller. Equal names do not keep their order
// (B first, B second, A gives A, B second, B first).
void sort_programs(ProgramTable& programs);

}  // namespace tabulon
