// fuzz/fuzz_scanner.cc: arbitrary bytes scanned as one program's source.
//
// The bytes follow a PROCEDURE DIVISION header line in a source file that
// scan_source_file reads for one program. Afterwards the tables must keep
// their invariants: name_count at most NAME_TABLE_CAPACITY; every
// program's range empty (0, 0) or 1 <= first_entry <= last_entry <=
// name_count, the ranges one after the other in scan order, and only an
// overflowed program left with an open range (last_entry 0); every used
// entry with a non-blank name that its program holds once, a call_count
// of at least 1 and a first_line below 100000; every entry after
// name_count free. The program's entries are also compared with a second
// reading of the file through split_line_words and extract_call_operand,
// which reads every record where the scan skips the plain lines.
// Then number_called_names must number the names densely 1 to
// column_count in byte order, and sort_programs must order the programs.
//
// An input whose first byte has its high bit set is a mode byte, not data:
// earlier programs then fill the name table up to (first byte & 0x7F) free
// entries, so that the scan meets a full table and an index full of other
// programs' names.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scan/call_scanner.h"
#include "scan/source_reader.h"
#include "tables/name_table.h"
#include "tables/ordering.h"
#include "textio/text_file.h"

namespace {

using namespace tabulon;

[[noreturn]] void fail(const char* what) {
  fuzzing::fail("fuzz_scanner", what);
}

constexpr std::string_view HEADER_LINE{"       PROCEDURE DIVISION.\r\n"};
constexpr std::size_t EARLIER_PROGRAM_NAMES = 16;
constexpr std::size_t NAME_POOL_SIZE = 24;
// The width of a found file name, as the search hands it to add_program.
constexpr std::size_t FOUND_NAME_WIDTH = 32;

std::array<char, FOUND_NAME_WIDTH> found_name(std::string_view name) {
  std::array<char, FOUND_NAME_WIDTH> field = blank_field<FOUND_NAME_WIDTH>();
  std::memcpy(field.data(), name.data(), name.size());
  return field;
}

// A called word of the pool: mostly plain names, some with bytes above
// 0x7F, so that the byte order of the numbering is tried on both.
std::array<char, WORD_LENGTH> pool_word(std::size_t i) {
  std::array<char, WORD_LENGTH> word = blank_field<WORD_LENGTH>();
  const std::size_t length = 1 + i % CALLED_NAME_LENGTH;
  std::uint32_t state = static_cast<std::uint32_t>(i) * 2654435761u + 1;
  for (std::size_t c = 0; c < length; ++c) {
    state = state * 1103515245u + 12345u;
    const unsigned pick = (state >> 16) % 40;
    word[c] = pick < 26   ? static_cast<char>('A' + pick)
              : pick < 36 ? static_cast<char>('0' + pick - 26)
              : pick < 38 ? '-'
                          : static_cast<char>(0xF0 + pick);
  }
  // The index in the last characters keeps the pool's words distinct.
  word[0] = static_cast<char>('A' + i % 26);
  if (length > 1) word[1] = static_cast<char>('A' + i / 26 % 26);
  return word;
}

// The 8 characters of a name as one number whose order is their unsigned
// byte order. (The checks compare names often; memcmp would be slow under
// the fuzzer's comparison hooks.)
std::uint64_t name_key(const char* name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < CALLED_NAME_LENGTH; ++i) {
    key = key << 8 | static_cast<unsigned char>(name[i]);
  }
  return key;
}

struct Capture {
  std::string text;
  static void sink(void* context, const char* bytes, std::size_t size) {
    static_cast<Capture*>(context)->text.append(bytes, size);
  }
};

std::size_t occurrences(const std::string& text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

// Earlier programs that leave `free_entries` entries of the name table.
void fill_earlier_programs(ProgramTable& programs, NameTable& names,
                           std::size_t free_entries, Console& console) {
  const std::size_t total = NAME_TABLE_CAPACITY - free_entries;
  for (std::size_t p = 0; names.name_count < total; ++p) {
    const std::string file = "EARLY" + std::to_string(p) + ".CBL";
    add_program(programs, found_name(file));
    for (std::size_t j = 0;
         j < EARLIER_PROGRAM_NAMES && names.name_count < total; ++j) {
      const auto word = pool_word((p * 7 + j) % NAME_POOL_SIZE);
      if (record_call(programs, names, word,
                      static_cast<std::uint32_t>(j * 7 + 1),
                      console) != CallOutcome::recorded) {
        fail("an earlier program's call was not recorded");
      }
    }
    close_program(programs, names);
  }
}

struct ExpectedName {
  std::uint32_t count = 0;
  std::uint32_t first_line = 0;
  std::size_t order = 0;  // the order of first appearance
};

// The program's names as a plain reading of the source gives them, up to
// the call that would need an entry beyond `free_entries`.
std::map<std::uint64_t, ExpectedName> expected_names(
    const std::array<char, 32>& name_field, std::size_t free_entries,
    bool& overflows) {
  static TextFile file;
  std::array<char, SOURCE_LINE_LENGTH> record;
  bind_text_file(file, name_field, record);
  open_text_input(file);
  if (file.status != STATUS_OK) fail("second open failed");
  Console quiet;
  quiet.sink = [](void*, const char*, std::size_t) {};
  SourceReader reader;
  reader.source = &file;
  std::map<std::uint64_t, ExpectedName> names;
  overflows = false;
  bool in_procedure_division = false;
  const auto is = [](const std::array<char, WORD_LENGTH>& word,
                     std::string_view keyword) {
    return std::memcmp(word.data(), keyword.data(), keyword.size()) == 0 &&
           is_blank(std::span<const char>(word).subspan(keyword.size()));
  };
  for (;;) {
    read_next_source_line(reader, quiet);
    if (reader.at_end) break;
    LineWords words;
    split_line_words(record, words);
    if (is(words.word1, "PROCEDURE") && is(words.word2, "DIVISION")) {
      in_procedure_division = true;
      continue;
    }
    if (!in_procedure_division || !is(words.word1, "CALL")) continue;
    extract_call_operand(words.word2);
    if (is_blank(
            std::span<const char>(words.word2).first(CALLED_NAME_LENGTH))) {
      continue;
    }
    const std::uint64_t name = name_key(words.word2.data());
    auto found = names.find(name);
    if (found == names.end()) {
      if (names.size() == free_entries) {
        overflows = true;
        break;
      }
      ExpectedName& entry = names[name];
      entry.count = 1;
      entry.first_line = reader.line_number % LINE_NUMBER_MODULUS;
      entry.order = names.size();
    } else {
      ++found->second.count;
    }
  }
  close_text_file(file);
  return names;
}

void check_ranges(const ProgramTable& programs, const NameTable& names,
                  std::size_t overflowed_program) {
  if (names.name_count > NAME_TABLE_CAPACITY) fail("name_count too large");
  std::size_t next = 1;
  for (std::size_t p = 1; p <= programs.program_count; ++p) {
    const ProgramEntry& program = programs.entries[p];
    if (program.first_entry == 0) {
      if (program.last_entry != 0) fail("an empty range has a last_entry");
      continue;
    }
    if (program.first_entry != next) fail("ranges do not follow each other");
    std::size_t last = program.last_entry;
    if (last == 0) {
      if (p != overflowed_program) fail("a range was left open");
      last = names.name_count;
    } else if (p == overflowed_program) {
      fail("an overflowed range was closed");
    }
    if (last < program.first_entry || last > names.name_count) {
      fail("range out of order");
    }
    std::vector<std::uint64_t> seen;
    for (std::size_t i = program.first_entry; i <= last; ++i) {
      const NameEntry& entry = names.entries[i];
      if (is_blank(entry.name)) fail("a used entry has a blank name");
      if (entry.call_count < 1) fail("a used entry has no call");
      if (entry.first_line >= LINE_NUMBER_MODULUS) fail("first_line too big");
      if (entry.order_number != 0) fail("numbered before the numbering");
      seen.push_back(name_key(entry.name.data()));
    }
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
      fail("a program holds one name twice");
    }
    next = last + 1;
  }
  if (next != names.name_count + 1u) fail("entries outside every range");
  for (std::size_t i = names.name_count + 1; i <= NAME_TABLE_CAPACITY; ++i) {
    const NameEntry& entry = names.entries[i];
    if (!is_blank(entry.name) || entry.first_line != 0 ||
        entry.call_count != 0 || entry.order_number != 0) {
      fail("an entry after name_count is not free");
    }
  }
}

void check_numbering(const NameTable& names) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> numbered;
  for (std::size_t i = 1; i <= names.name_count; ++i) {
    numbered.emplace_back(name_key(names.entries[i].name.data()),
                          names.entries[i].order_number);
  }
  std::sort(numbered.begin(), numbered.end());
  std::uint32_t expected = 0;
  for (std::size_t k = 0; k < numbered.size(); ++k) {
    if (k == 0 || numbered[k - 1].first != numbered[k].first) ++expected;
    if (numbered[k].second != expected) {
      fail("names are not numbered densely in byte order");
    }
  }
  if (names.column_count != expected) fail("column_count is not the count");
}

void check_program_order(const ProgramTable& before,
                         const ProgramTable& after) {
  std::vector<std::string> was;
  std::vector<std::string> now;
  for (std::size_t p = 1; p <= before.program_count; ++p) {
    const auto text = [](const ProgramEntry& e) {
      return std::string(e.base_name.data(), e.base_name.size()) +
             std::string(e.file_name.data(), e.file_name.size()) +
             std::to_string(e.first_entry) + "," + std::to_string(e.last_entry);
    };
    was.push_back(text(before.entries[p]));
    now.push_back(text(after.entries[p]));
  }
  if (!std::is_sorted(now.begin(), now.end(),
                      [](const std::string& a, const std::string& b) {
                        return std::memcmp(a.data(), b.data(),
                                           BASE_NAME_LENGTH) < 0;
                      })) {
    fail("programs are not sorted");
  }
  std::sort(was.begin(), was.end());
  std::sort(now.begin(), now.end());
  if (was != now) fail("sorting lost or changed a program");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static fuzzing::InputFile input;
  static ProgramTable programs;
  static NameTable names;
  static TextFile source;

  std::size_t free_entries = NAME_TABLE_CAPACITY;
  const char* text = reinterpret_cast<const char*>(data);
  if (size > 0 && (data[0] & 0x80) != 0) {
    free_entries = data[0] & 0x7F;
    ++text;
    --size;
  }
  std::string bytes(HEADER_LINE);
  bytes.append(text, size);
  input.put(bytes);

  Capture console_text;
  Console console;
  console.sink = &Capture::sink;
  console.sink_context = &console_text;

  reset_tables(programs, names);
  fill_earlier_programs(programs, names, free_entries, console);
  const std::size_t names_before = names.name_count;

  const std::array<char, 32> name_field = input.name_field<32>();
  std::array<char, SOURCE_LINE_LENGTH> record;
  bind_text_file(source, name_field, record);
  open_text_input(source);
  if (source.status != STATUS_OK) fail("open failed");
  SourceReader reader;
  reader.source = &source;
  add_program(programs, found_name("FUZZ.CBL"));
  const std::size_t fuzz_program = programs.program_count;
  scan_source_file(reader, programs, names, console);
  close_text_file(source);

  bool overflows = false;
  const std::map<std::uint64_t, ExpectedName> expected =
      expected_names(name_field, free_entries, overflows);
  const std::size_t overflow_lines =
      occurrences(console_text.text, TABLE_OVERFLOW_MESSAGE);
  if (overflow_lines != (overflows ? 1u : 0u)) {
    fail("the overflow line is not shown exactly when the table is full");
  }
  if (console_text.text.find(READ_ERROR_MESSAGE) != std::string::npos) {
    fail("a read error on a readable file");
  }
  check_ranges(programs, names, overflows ? fuzz_program : 0);

  const ProgramEntry& program = programs.entries[fuzz_program];
  if (names.name_count - names_before != expected.size()) {
    fail("the program's entries are not its distinct names");
  }
  for (std::size_t i = names_before + 1; i <= names.name_count; ++i) {
    const NameEntry& entry = names.entries[i];
    const auto found = expected.find(name_key(entry.name.data()));
    if (found == expected.end()) fail("an entry of a name never called");
    if (found->second.order != i - names_before) {
      fail("entries are not in the order of first appearance");
    }
    if (found->second.count != entry.call_count ||
        found->second.first_line != entry.first_line) {
      fail("a name's count or first line differs");
    }
  }
  if (expected.empty() && !overflows &&
      (program.first_entry != 0 || program.last_entry != 0)) {
    fail("a program without recorded calls has a range");
  }

  number_called_names(names, console);
  if (console_text.text.find(ORDERING_ERROR_MESSAGE) != std::string::npos) {
    fail("the ordering showed its internal error");
  }
  check_numbering(names);

  const ProgramTable unsorted = programs;
  sort_programs(programs);
  check_program_order(unsorted, programs);
  return 0;
}
