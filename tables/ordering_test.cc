/*
 * Checks the numbering of called names and the sorting of programs on tables that are filled
 * directly, without record_call. That way equal names can be placed in chosen entries, as several
 * programs calling the same name would leave them. Numbering must change nothing but order_number
 * and column_count, while sorting must move complete program entries. Each table is therefore
 * given values that reveal an entry that was moved or only partly copied.
 */
#include "tables/ordering.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "textio/fixed_text.h"

namespace tabulon {
namespace {

// Fills entries 1..n of a fresh name table with the names, as record_call
// leaves them: numbers 0, counts 1.
std::unique_ptr<NameTable> names_table(const std::vector<std::string>& names) {
  // The hash index stays zero, since numbering does not read it. first_line is set to the entry's
  // own number, which later shows whether an entry has moved.
  auto table = std::make_unique<NameTable>();
  for (const std::string& name : names) {
    NameEntry& entry = table->entries[++table->name_count];
    move_text(entry.name, name);
    entry.first_line = table->name_count;
    entry.call_count = 1;
  }
  return table;
}

// The result is in entry order and not in name order, so it lines up with the list of names that
// was given.
std::vector<std::uint32_t> numbers(const NameTable& table) {
  std::vector<std::uint32_t> found;
  for (std::size_t i = 1; i <= table.name_count; ++i) {
    found.push_back(table.entries[i].order_number);
  }
  return found;
}

TEST(NumberCalledNames, DenseRankInByteOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::uint32_t> numbers;
    std::uint16_t column_count;
  };
  // In the "two files" case the first cycle finds SUBA twice and gives both entries 1; SUBC then
  // gets 2 and SUBX 3, which reads 3, 1, 1, 2 in entry order. SUB comes before SUB-1 and SUB1
  // because its padding blank is 0x20, below the hyphen 0x2D and the digit 0x31.
  const Case cases[] = {
      {"no names", {}, {}, 0},
      {"blank, hyphen, digit", {"SUB1", "SUB", "SUB-1"}, {3, 1, 2}, 3},
      {"upper before lower case", {"sub1", "SUB1"}, {2, 1}, 2},
      {"two files", {"SUBX", "SUBA", "SUBA", "SUBC"}, {3, 1, 1, 2}, 3},
      {"all the same", {"SUBX", "SUBX", "SUBX"}, {1, 1, 1}, 1},
      {"one name", {"ONLY"}, {1}, 1},
      {"digits before letters", {"A", "9", "0"}, {3, 2, 1}, 3},
      // Bytes above 0x7F sort after every ASCII name, as unsigned bytes.
      {"high bytes", {"\xC4X", "ZZZZZZZZ", "\x80"}, {3, 1, 2}, 3},
      {"eight 0xFF bytes",
       {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "SUBA"},
       {2, 1},
       2},
      {"only eight 0xFF bytes",
       {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"},
       {1, 1},
       1},
      {"a prefix first", {"SUBPROGR", "SUBPROG", "SUB"}, {3, 2, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = names_table(c.names);
    // A leftover value that no case expects: with no names the numbering loop never runs, and
    // column_count must still be set to 0.
    table->column_count = 99;
    std::string shown;
    Console console;
    testing::show_into(console, shown);
    number_called_names(*table, console);
    EXPECT_EQ(c.numbers, numbers(*table));
    EXPECT_EQ(c.column_count, table->column_count);
    EXPECT_EQ("", shown);
    // Only the numbers change.
    for (std::size_t i = 1; i <= table->name_count; ++i) {
      EXPECT_EQ(i, table->entries[i].first_line);
      EXPECT_EQ(1u, table->entries[i].call_count);
    }
  }
}

TEST(NumberCalledNames, AFullTableOfDistinctNames) {
  // Names given in descending order: every cycle's minimum is the last
  // entry, and the numbers must still run 1 to 4000 without a gap.
  std::vector<std::string> names;
  // The counter is unsigned, so the loop has to end on reaching 0; a condition of i >= 0 would
  // always hold.
  for (std::size_t i = NAME_TABLE_CAPACITY; i >= 1; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%05zu", i);
    names.push_back(name);
  }
  auto table = names_table(names);
  Console console;
  std::string shown;
  testing::show_into(console, shown);
  number_called_names(*table, console);
  EXPECT_EQ(NAME_TABLE_CAPACITY, table->column_count);
  for (std::size_t i = 1; i <= NAME_TABLE_CAPACITY; ++i) {
    // Entry 1 holds N04000 and gets number 4000, while entry 4000 holds N00001 and gets 1; the two
    // always add up to 4001.
    ASSERT_EQ(NAME_TABLE_CAPACITY + 1 - i, table->entries[i].order_number);
  }
  EXPECT_EQ("", shown);
}

// A program entry in short form, with base_name written without its padding.
struct Program {
  std::string base_name;
  std::uint16_t first_entry;
  std::uint16_t last_entry;
  bool operator==(const Program&) const = default;
};

// Failure messages show a program as PAYROLL(1-2).
std::ostream& operator<<(std::ostream& out, const Program& program) {
  return out << program.base_name << "(" << program.first_entry << "-"
             << program.last_entry << ")";
}

TEST(SortPrograms, ExchangeSortMovesWholeEntries) {
  struct Case {
    const char* what;
    std::vector<Program> before;
    std::vector<Program> after;
  };
  // In the "equal names" case A in place 3 is smaller than B in place 1, so these two are swapped.
  // That carries the first B behind the second, and as equal names are not swapped they stay that
  // way.
  const Case cases[] = {
      {"one program", {{"PAYROLL", 1, 2}}, {{"PAYROLL", 1, 2}}},
      {"three names",
       {{"PAYROLL", 1, 2}, {"ACCOUNT", 3, 3}, {"BILLING", 0, 0}},
       {{"ACCOUNT", 3, 3}, {"BILLING", 0, 0}, {"PAYROLL", 1, 2}}},
      // Equal names are not kept in their order.
      {"equal names",
       {{"B", 1, 1}, {"B", 2, 2}, {"A", 3, 3}},
       {{"A", 3, 3}, {"B", 2, 2}, {"B", 1, 1}}},
      {"byte order",
       {{"SUB1", 1, 1},
        {"sub", 2, 2},
        {"SUB", 3, 3},
        {"SUB-1", 4, 4},
        {"", 5, 5}},
       {{"", 5, 5},
        {"SUB", 3, 3},
        {"SUB-1", 4, 4},
        {"SUB1", 1, 1},
        {"sub", 2, 2}}},
      // Only a strictly smaller name is swapped: with "<=" the two would
      // change places, which the case above does not show.
      {"two equal names",
       {{"B", 1, 1}, {"B", 2, 2}},
       {{"B", 1, 1}, {"B", 2, 2}}},
      {"already sorted",
       {{"A", 1, 1}, {"B", 2, 2}, {"C", 3, 3}},
       {{"A", 1, 1}, {"B", 2, 2}, {"C", 3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto programs = std::make_unique<ProgramTable>();
    for (const Program& p : c.before) {
      ProgramEntry& entry = programs->entries[++programs->program_count];
      move_text(entry.base_name, p.base_name);
      // The file name is derived from the base name, so after sorting each pair can be checked for
      // still belonging together.
      move_text(entry.file_name, p.base_name + ".CBL");
      entry.first_entry = p.first_entry;
      entry.last_entry = p.last_entry;
    }
    sort_programs(*programs);
    ASSERT_EQ(c.after.size(), programs->program_count);
    std::vector<Program> after;
    for (std::size_t i = 1; i <= programs->program_count; ++i) {
      const ProgramEntry& entry = programs->entries[i];
      std::string base(entry.base_name.data(), entry.base_name.size());
      // For an all-blank name find_last_not_of returns npos, and adding 1 wraps it to 0, so the
      // whole string is erased. The case with the empty name relies on this.
      base.erase(base.find_last_not_of(' ') + 1);
      std::string file(entry.file_name.data(), entry.file_name.size());
      file.erase(file.find_last_not_of(' ') + 1);
      EXPECT_EQ(base + ".CBL", file);  // the file name travels too
      after.push_back({base, entry.first_entry, entry.last_entry});
    }
    // The ranges differ within each case, so this comparison also tells apart programs of equal
    // name.
    EXPECT_EQ(c.after, after);
    // Entries past program_count are not touched.
    EXPECT_TRUE(
        is_blank(programs->entries[programs->program_count + 1].base_name));
  }
}

}  // namespace
}  // namespace tabulon
