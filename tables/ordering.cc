#include "tables/ordering.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tabulon {
namespace {

// Names compare as unsigned bytes, which is what memcmp does.
int compare_names(const char* left, const char* right, std::size_t width) {
  return std::memcmp(left, right, width);
}

// A called name as one number that orders as memcmp orders its bytes:
// the first byte the most significant. The numbering compares every
// unnumbered entry with the least one once for each column, so a
// comparison is one compare of two registers rather than a call.
std::uint64_t name_key(const std::array<char, CALLED_NAME_LENGTH>& name) {
  static_assert(CALLED_NAME_LENGTH == sizeof(std::uint64_t));
  std::uint64_t key = 0;
  std::memcpy(&key, name.data(), sizeof key);
  if constexpr (std::endian::native == std::endian::little) {
    key = __builtin_bswap64(key);
  }
  return key;
}

}  // namespace

void number_called_names(NameTable& names, Console& console) {
  std::size_t numbered_count = 0;
  std::uint32_t current_number = 0;
  while (numbered_count < names.name_count) {
    // The cycle starts from its first unnumbered entry rather than from a
    // sentinel of eight 0xFF bytes, so that such a name is numbered too.
    std::size_t first_index = 0;
    std::size_t duplicate_count = 0;
    std::uint64_t minimum = 0;
    for (std::size_t i = 1; i <= names.name_count; ++i) {
      const NameEntry& entry = names.entries[i];
      if (entry.order_number != 0) continue;
      const std::uint64_t key = name_key(entry.name);
      if (first_index == 0 || key < minimum) {
        first_index = i;
        duplicate_count = 1;
        minimum = key;
      } else if (key == minimum) {
        ++duplicate_count;
      }
    }
    if (first_index == 0) break;  // every used entry already had a number

    ++current_number;
    std::size_t position = first_index;
    for (std::size_t found = 0; found < duplicate_count; ++found) {
      while (position <= NAME_TABLE_CAPACITY &&
             name_key(names.entries[position].name) != minimum) {
        ++position;
      }
      if (position > NAME_TABLE_CAPACITY) {
        show_line(console, ORDERING_ERROR_MESSAGE);
        continue;
      }
      names.entries[position].order_number = current_number;
      ++position;
    }
    // Counting the cycle's entries whether or not they were found again
    // keeps the loop finite.
    numbered_count += duplicate_count;
  }
  names.column_count = static_cast<std::uint16_t>(current_number);
}

void sort_programs(ProgramTable& programs) {
  const std::size_t count = programs.program_count;
  for (std::size_t i = 1; i <= count; ++i) {
    for (std::size_t j = i; j <= count; ++j) {
      if (compare_names(programs.entries[j].base_name.data(),
                        programs.entries[i].base_name.data(),
                        BASE_NAME_LENGTH) < 0) {
        const ProgramEntry held = programs.entries[i];
        programs.entries[i] = programs.entries[j];
        programs.entries[j] = held;
      }
    }
  }
}

}  // namespace tabulon
