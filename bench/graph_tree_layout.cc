#include "bench/graph_tree_layout.h"

#include <algorithm>
#include <cstdio>

namespace tabulon::tree_gen {

// The streams of two files must not overlap: consecutive states would
// give each file the stream of its neighbour shifted by one number.
std::uint64_t file_seed(const TreeShape& shape, std::size_t index) {
  Random mix(shape.seed);
  Random mixed(mix.next() ^ (index * 0xD6E8FEB86659FD93ULL));
  return mixed.next();
}

std::string digits(unsigned value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*u", width, value);
  return buffer;
}

// The parts one after the other. The parts of a braced list are evaluated
// in order, unlike the operands of `+` or a call's arguments: a file's
// bytes must not depend on the compiler's choice of order.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

unsigned system_count(const TreeShape& shape) {
  return (shape.programs + PROGRAMS_PER_SYSTEM - 1) / PROGRAMS_PER_SYSTEM;
}

CopyKind shared_kind(unsigned number) {
  switch (number % 10) {
    case 5:
    case 6:
      return CopyKind::tagged;
    case 7:
      return CopyKind::nested;
    case 8:
      return CopyKind::procedure;
    case 9:
      return CopyKind::header;
    default:
      return CopyKind::record;
  }
}

unsigned shared_copybook_count(const TreeShape& shape) {
  const unsigned wanted = std::max(50u, shape.programs / 5);
  return (wanted + 9) / 10 * 10;
}

std::string program_name(unsigned program) {
  const std::string code =
      SYSTEM_CODES[program / PROGRAMS_PER_SYSTEM % SYSTEM_CODE_COUNT];
  if (program % 13 == 5) {
    return code + "-" + LONG_WORDS[program / 13 % std::size(LONG_WORDS)] + "-" +
           digits(program, 6);
  }
  return code + digits(program, 6);
}

std::string entry_name(unsigned program) { return "E" + digits(program, 7); }
bool has_entry(unsigned program) { return program % 97 == 3; }

std::string system_directory(unsigned system) {
  return lower(SYSTEM_CODES[system % SYSTEM_CODE_COUNT]) + digits(system, 3);
}

// Program directories are numbered 2 * system (batch) and 2 * system + 1.
std::string program_directory(unsigned directory) {
  return system_directory(directory / 2) +
         (directory % 2 == 0 ? "/batch" : "/online");
}

unsigned directory_of(unsigned program) {
  return program / PROGRAMS_PER_SYSTEM * 2 +
         (program % PROGRAMS_PER_SYSTEM >= BATCH_PER_SYSTEM ? 1 : 0);
}

std::string shared_copybook_name(unsigned number) {
  static constexpr char KIND_LETTERS[] = "RRRRRTTNPH";
  return std::string("C") + KIND_LETTERS[number % 10] + digits(number, 6);
}

std::string shared_copybook_file(unsigned number) {
  const std::string name = shared_copybook_name(number);
  switch (number % 20) {
    case 3:
      return name + ".CPY";
    case 11:
      return name + ".copy";
    case 13:  // found only by the search that ignores case
      return lower(name) + ".cpy";
    case 17:
      return name;
    default:
      return name + ".cpy";
  }
}

std::string local_copybook_name(unsigned directory, unsigned k) {
  return std::string(SYSTEM_CODES[directory / 2 % SYSTEM_CODE_COUNT]) + "L" +
         static_cast<char>('0' + k + (directory % 2) * LOCAL_COPYBOOKS) +
         digits(directory / 2, 3);
}

std::string program_file(unsigned program) {
  std::string base = program_name(program);
  if (program % 9 == 4) base = lower(base);
  const unsigned pick = program % 20;
  const char* extension = pick < 14   ? ".cbl"
                          : pick < 17 ? ".CBL"
                          : pick < 19 ? ".cob"
                                      : ".pco";
  return program_directory(directory_of(program)) + "/" + base + extension;
}

std::string comment_text(Random& rng, unsigned words) {
  std::string text;
  for (unsigned i = 0; i < words; ++i) {
    if (i > 0) text.push_back(' ');
    text.append(rng.pick(COMMENT_WORDS));
  }
  return text;
}

}  // namespace tabulon::tree_gen
