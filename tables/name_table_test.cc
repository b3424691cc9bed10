/*
 * Runs the program table and the name table through the steps of a scan: a program is added, its
 * calls are recorded and its range is closed. record_call and close_program work on the program
 * added last, so each test keeps to that order. The Tables helper owns both tables and a console
 * whose output lands in a string, which lets a test check the entries and the shown text after the
 * same call. Expected values are mostly whole entries, compared with their padding and with their
 * numbers counted from 1.
 */
#include "tables/name_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "enumerate/target_files.h"
#include "tests/test_support.h"
#include "textio/fixed_text.h"

namespace tabulon {
namespace {

// Keeps the trailing blanks, so expected texts have to be written at full field width: SUBX is
// compared as SUBX and four blanks.
std::string text_of(std::span<const char> field) {
  return std::string(field.data(), field.size());
}

// A called word as the scanner hands it over: 32 characters, space padded.
std::array<char, WORD_LENGTH> word(std::string_view text) {
  std::array<char, WORD_LENGTH> field = blank_field<WORD_LENGTH>();
  move_text(field, text);
  return field;
}

// The fields of a NameEntry that a call sets or counts. order_number is left out because recording
// leaves it at 0; same_tables compares it instead.
struct Entry {
  std::string name;  // all 8 characters
  std::uint32_t first_line;
  std::uint32_t call_count;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << "[" << entry.name << "]@" << entry.first_line << "x"
             << entry.call_count;
}

// Both tables live on the heap because the name table alone takes roughly 96 KB and some tests
// hold two of these objects at once.
class Tables {
 public:
  Tables() {
    reset_tables(*programs, *names);
    testing::show_into(console, shown);
  }

  // Returns the number of the new program, counted from 1, which is what program() takes.
  // add_program gets the whole padded field, so a name without a period ends at its first blank.
  std::size_t add(std::string_view file_name) {
    std::array<char, FOUND_NAME_LENGTH> found =
        blank_field<FOUND_NAME_LENGTH>();
    move_text(found, file_name);
    add_program(*programs, found);
    return programs->program_count;
  }

  CallOutcome call(std::string_view name, std::uint32_t line_number) {
    // The padded word is a temporary that lives until the end of this full expression, so the span
    // made from it stays valid for the whole call.
    return record_call(*programs, *names, word(name), line_number, console);
  }

  // ASSERT_EQ returns from the function it stands in, which is why this one must be void. A
  // failure leaves only this helper; the calling test goes on.
  void record(std::string_view name, std::uint32_t line_number) {
    ASSERT_EQ(CallOutcome::recorded, call(name, line_number)) << name;
  }

  // Entries from..to of the name table.
  std::vector<Entry> entries(std::size_t from, std::size_t to) const {
    // Both ends are included and no bound is checked, so `to` may be at most NAME_TABLE_CAPACITY.
    std::vector<Entry> found;
    for (std::size_t i = from; i <= to; ++i) {
      const NameEntry& entry = names->entries[i];
      found.push_back(
          {text_of(entry.name), entry.first_line, entry.call_count});
    }
    return found;
  }

  const ProgramEntry& program(std::size_t number) const {
    return programs->entries[number];
  }

  std::unique_ptr<ProgramTable> programs = std::make_unique<ProgramTable>();
  std::unique_ptr<NameTable> names = std::make_unique<NameTable>();
  Console console;
  std::string shown;
};

TEST(RecordCall, CountsANameOnceAndKeepsItsFirstLine) {
  Tables tables;
  const std::size_t pgma = tables.add("PGMA.CBL");
  tables.record("SUBX", 20);
  // The second call raises the count to 2 but must leave first_line at 20.
  tables.record("SUBX", 35);
  tables.record("SUBY", 40);
  close_program(*tables.programs, *tables.names);

  EXPECT_EQ(2u, tables.names->name_count);
  EXPECT_EQ(1u, tables.program(pgma).first_entry);
  EXPECT_EQ(2u, tables.program(pgma).last_entry);
  EXPECT_EQ((std::vector<Entry>{{"SUBX    ", 20, 2}, {"SUBY    ", 40, 1}}),
            tables.entries(1, 2));
  EXPECT_EQ("", tables.shown);
}

TEST(RecordCall, EachProgramCountsInItsOwnRange) {
  Tables tables;
  const std::size_t pgma = tables.add("PGMA.CBL");
  tables.record("SUBX", 10);
  close_program(*tables.programs, *tables.names);
  // PGMB has no entry yet, so its range starts at name_count + 1 = 2. An index slot still holding
  // 1 from PGMA lies below that start and counts as free, which is why SUBX is entered again as
  // entry 3.
  const std::size_t pgmb = tables.add("PGMB.CBL");
  tables.record("SUBY", 3);
  tables.record("SUBX", 5);
  tables.record("SUBX", 9);
  close_program(*tables.programs, *tables.names);

  EXPECT_EQ(1u, tables.program(pgma).first_entry);
  EXPECT_EQ(1u, tables.program(pgma).last_entry);
  EXPECT_EQ(2u, tables.program(pgmb).first_entry);
  EXPECT_EQ(3u, tables.program(pgmb).last_entry);
  EXPECT_EQ((std::vector<Entry>{
                {"SUBX    ", 10, 1}, {"SUBY    ", 3, 1}, {"SUBX    ", 5, 2}}),
            tables.entries(1, 3));
}

TEST(RecordCall, TenCallsOfOneName) {
  Tables tables;
  tables.add("PGMA.CBL");
  for (std::uint32_t line = 1; line <= 10; ++line)
    tables.record("SUBPGM", line);
  EXPECT_EQ(1u, tables.names->name_count);
  EXPECT_EQ((std::vector<Entry>{{"SUBPGM  ", 1, 10}}), tables.entries(1, 1));
}

TEST(RecordCall, NamesAreTheFirstEightCharacters) {
  Tables tables;
  tables.add("PGMA.CBL");
  tables.record("SUBPROGRAM1", 5);
  tables.record("SUBPROGRAM2", 7);
  tables.record("SUBPROGRAM1", 9);
  tables.record("SUBPROGR", 11);
  tables.record("subprogram1", 13);  // no case folding
  EXPECT_EQ(2u, tables.names->name_count);
  EXPECT_EQ((std::vector<Entry>{{"SUBPROGR", 5, 4}, {"subprogr", 13, 1}}),
            tables.entries(1, 2));
}

TEST(RecordCall, BlankNameRecordsNothing) {
  Tables tables;
  const std::size_t pgma = tables.add("PGMA.CBL");
  EXPECT_EQ(CallOutcome::blank, tables.call("", 4));
  EXPECT_EQ(0u, tables.names->name_count);
  // The blank call returns before first_entry is set, so the program still counts as having no
  // entry.
  EXPECT_EQ(0u, tables.program(pgma).first_entry);

  // A blank call between two calls of one name does not split its count.
  tables.record("SUBX", 6);
  EXPECT_EQ(CallOutcome::blank, tables.call("", 7));
  tables.record("SUBX", 8);
  EXPECT_EQ(1u, tables.names->name_count);
  EXPECT_EQ((std::vector<Entry>{{"SUBX    ", 6, 2}}), tables.entries(1, 1));
  EXPECT_EQ("", tables.shown);
}

TEST(RecordCall, LineNumbersKeepFiveDigits) {
  struct Case {
    std::uint32_t line_number;
    std::uint32_t first_line;
  };
  // The line number is taken modulo 100000: 123456 leaves 23456 and 100000 leaves 0. A first_line
  // of 0 is therefore a possible value of a used entry.
  const Case cases[] = {{99999, 99999}, {100000, 0}, {123456, 23456}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_number);
    Tables tables;
    tables.add("PGMA.CBL");
    tables.record("SUBX", c.line_number);
    // A later call must not replace the first line, even where its own number wraps: after 99999
    // comes 100000, which would be stored as 0.
    tables.record("SUBX", c.line_number + 1);
    EXPECT_EQ(c.first_line, tables.names->entries[1].first_line);
  }
}

TEST(RecordCall, ManyNamesInProgramsThatShareThem) {
  // Enough names to fill any lookup structure densely, and a second
  // program whose names overlap the first's: each must get entries of its
  // own, counted apart from the first program's.
  auto name_of = [](std::size_t i) {
    char name[16];
    // Six characters for the numbers used here, such as N00001, so no two names become equal when
    // cut to eight.
    std::snprintf(name, sizeof name, "N%05zu", i);
    return std::string(name);
  };
  Tables tables;
  tables.add("PGMA.CBL");
  for (std::size_t i = 1; i <= 1500; ++i) tables.record(name_of(i), 1);
  close_program(*tables.programs, *tables.names);
  const std::size_t pgmb = tables.add("PGMB.CBL");
  // The first round makes 2500 entries, which with PGMA's 1500 fill the table exactly. The second
  // round has to find each of them again, since a single new entry would overflow.
  for (std::size_t round = 0; round < 2; ++round) {
    for (std::size_t i = 1001; i <= 3500; ++i) tables.record(name_of(i), 2);
  }
  close_program(*tables.programs, *tables.names);

  ASSERT_EQ(4000u, tables.names->name_count);
  EXPECT_EQ(1501u, tables.program(pgmb).first_entry);
  EXPECT_EQ(4000u, tables.program(pgmb).last_entry);
  for (std::size_t i = 1; i <= 1500; ++i) {
    ASSERT_EQ((Entry{name_of(i) + "  ", 1, 1}), tables.entries(i, i)[0]);
  }
  // Name 1001 is PGMB's first and sits in entry 1501, hence the offset of 500. Names 1001 to 1500
  // also exist in PGMA, whose counts stayed at 1 in the loop above.
  for (std::size_t i = 1001; i <= 3500; ++i) {
    ASSERT_EQ((Entry{name_of(i) + "  ", 2, 2}),
              tables.entries(i + 500, i + 500)[0]);
  }
}

// Compares entry 0 and the free entries too, so a stray write outside the used range shows up. The
// index and column_count are not part of the comparison.
bool same_tables(const Tables& left, const Tables& right) {
  if (left.names->name_count != right.names->name_count ||
      left.programs->program_count != right.programs->program_count) {
    return false;
  }
  for (std::size_t i = 0; i <= NAME_TABLE_CAPACITY; ++i) {
    const NameEntry& a = left.names->entries[i];
    const NameEntry& b = right.names->entries[i];
    if (a.name != b.name || a.first_line != b.first_line ||
        a.call_count != b.call_count || a.order_number != b.order_number) {
      return false;
    }
  }
  for (std::size_t i = 0; i <= PROGRAM_TABLE_CAPACITY; ++i) {
    const ProgramEntry& a = left.programs->entries[i];
    const ProgramEntry& b = right.programs->entries[i];
    if (a.base_name != b.base_name || a.file_name != b.file_name ||
        a.first_entry != b.first_entry || a.last_entry != b.last_entry) {
      return false;
    }
  }
  return true;
}

TEST(RecordCall, TheNextEntryAfterTheLastOverflows) {
  Tables tables;
  tables.add("FILLER.CBL");
  // Stops at 3999 entries, which leaves exactly one free for the next program.
  for (std::size_t i = 1; i < NAME_TABLE_CAPACITY; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%04zu", i);
    tables.record(name, static_cast<std::uint32_t>(i));
  }
  close_program(*tables.programs, *tables.names);

  const std::size_t pgma = tables.add("PGMA.CBL");
  tables.record("SUBA", 1);  // the 4000th entry can still be made
  EXPECT_EQ(NAME_TABLE_CAPACITY, tables.names->name_count);
  EXPECT_EQ(NAME_TABLE_CAPACITY, tables.program(pgma).first_entry);
  ASSERT_EQ("", tables.shown);

  // The assignments below copy the tables themselves and not the pointers, so this snapshot stays
  // as it is while the next call runs.
  Tables before;
  *before.programs = *tables.programs;
  *before.names = *tables.names;
  EXPECT_EQ(CallOutcome::overflow, tables.call("SUBB", 2));
  EXPECT_EQ(">>>>> Internal Table Overflow\r\n", tables.shown);
  EXPECT_TRUE(same_tables(before, tables));

  // A name the program already has needs no entry and is still counted.
  tables.shown.clear();
  tables.record("SUBA", 3);
  EXPECT_EQ((std::vector<Entry>{{"SUBA    ", 1, 2}}),
            tables.entries(NAME_TABLE_CAPACITY, NAME_TABLE_CAPACITY));
  EXPECT_EQ("", tables.shown);

  // The next program overflows at its first call and gets no range.
  const std::size_t pgmb = tables.add("PGMB.CBL");
  // SUBA exists as entry 4000, but PGMB's range would start at 4001, so the entry is not found and
  // a new one is needed.
  EXPECT_EQ(CallOutcome::overflow, tables.call("SUBA", 4));
  EXPECT_EQ(">>>>> Internal Table Overflow\r\n", tables.shown);
  EXPECT_EQ(0u, tables.program(pgmb).first_entry);
  EXPECT_EQ(0u, tables.program(pgmb).last_entry);
  EXPECT_EQ(NAME_TABLE_CAPACITY, tables.names->name_count);
}

TEST(CloseProgram, AProgramWithoutEntriesKeepsAnEmptyRange) {
  Tables tables;
  tables.add("PGMA.CBL");
  tables.record("SUBX", 1);
  close_program(*tables.programs, *tables.names);
  // A file whose only CALL statements name blanks is closed too.
  const std::size_t pgmb = tables.add("PGMB.CBL");
  EXPECT_EQ(CallOutcome::blank, tables.call("", 2));
  // name_count is 1 here. Copying it without looking at first_entry would give PGMB the range 0 to
  // 1 and so end it at PGMA's entry.
  close_program(*tables.programs, *tables.names);
  EXPECT_EQ(0u, tables.program(pgmb).first_entry);
  EXPECT_EQ(0u, tables.program(pgmb).last_entry);
}

TEST(AddProgram, NamesTheProgramAfterItsFile) {
  struct Case {
    std::string found;
    std::string base_name;  // 8 characters
    std::string file_name;  // 15 characters
  };
  // A leading period leaves nothing before it, so the base name is all blanks while the file name
  // is kept. The twenty letters show both cuts, to 8 and to 15 characters.
  const Case cases[] = {
      {"PAYROLL.CBL", "PAYROLL ", "PAYROLL.CBL    "},
      {"README", "README  ", "README         "},
      {".HIDDEN", "        ", ".HIDDEN        "},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGH", "ABCDEFGHIJKLMNO"},
      {"LONGNAME9.CBL", "LONGNAME", "LONGNAME9.CBL  "},
      {"A.B.C", "A       ", "A.B.C          "},
      {"TWO WORDS.CBL", "TWO     ", "TWO WORDS.CBL  "},
  };
  // One pair of tables serves all the cases, so the program numbers must run on from 1 without a
  // gap.
  Tables tables;
  std::size_t expected_count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    const std::size_t number = tables.add(c.found);
    EXPECT_EQ(++expected_count, number);
    EXPECT_EQ(c.base_name, text_of(tables.program(number).base_name));
    EXPECT_EQ(c.file_name, text_of(tables.program(number).file_name));
    EXPECT_EQ(0u, tables.program(number).first_entry);
    EXPECT_EQ(0u, tables.program(number).last_entry);
  }
}

TEST(ResetTables, EmptiesTablesThatWereUsed) {
  Tables tables;
  tables.add("PGMA.CBL");
  tables.record("SUBX", 1);
  close_program(*tables.programs, *tables.names);
  // Recording and closing leave these two fields at 0, so they are set by hand to give the reset
  // something to clear.
  tables.names->entries[1].order_number = 1;
  tables.names->column_count = 1;

  reset_tables(*tables.programs, *tables.names);
  EXPECT_TRUE(same_tables(Tables(), tables));
  // Checked separately because same_tables does not look at column_count.
  EXPECT_EQ(0u, tables.names->column_count);
}

}  // namespace
}  // namespace tabulon
