#include "dataflow/storage_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dataflow/flow_test_text.h"
#include "dataflow/word_text.h"

namespace tabulon {
namespace {

using testing::unit_tokens_of;

const DataItem* find_item(const StorageLayout& layout, std::string_view name) {
  for (const DataItem& it : layout.items) {
    if (same_word(it.name, name)) return &it;
  }
  return nullptr;
}

TEST(StorageLayout, SizesEveryUsage) {
  struct Case {
    std::string_view entry;
    std::uint64_t size;  // 0: not known
  };
  const Case cases[] = {
      {"01 A PIC X(8).", 8},
      {"01 A PIC XX.", 2},
      {"01 A PIC S9(4) COMP.", 2},
      {"01 A PIC 9(5) BINARY.", 4},
      {"01 A PIC S9(18) COMP-5.", 8},
      {"01 A PIC S9(7)V99 COMP-3.", 5},
      {"01 A PIC S9(4) PACKED-DECIMAL.", 3},
      {"01 A PIC S9(3) SIGN LEADING SEPARATE.", 4},
      {"01 A PIC S9(3).", 3},
      {"01 A PIC ZZ9.99-.", 7},
      {"01 A PIC 9(4)CR.", 6},
      {"01 A COMP-1.", 4},
      {"01 A USAGE IS COMP-2.", 8},
      {"01 A PIC N(3).", 6},
      {"01 A PIC X(3) USAGE NATIONAL.", 6},
      {"01 A INDEX.", 4},
      {"01 A POINTER.", 0},
      {"01 A PIC X(4) SYNC.", 0},
      {"01 A PIC Q(4).", 0},
      {"01 A PIC X(99999999999999).", 0},
      {"01 G. 05 A PIC X(3). 05 B PIC 9(2) COMP. 05 C PIC X OCCURS 5.", 10},
      {"01 G COMP. 05 A PIC 9(4). 05 B PIC 9(9).", 6},
      {"01 G. 05 A PIC X(3). 05 B REDEFINES A PIC 9(3). 05 C PIC X.", 4},
      {"01 G. 05 T OCCURS 2 TO 9 DEPENDING ON N PIC XX.", 18},
      {"01 G. 05 T OCCURS UNBOUNDED PIC XX.", 0},
      {"01 G. 05 A POINTER. 05 B PIC X.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const UnitTokens unit = unit_tokens_of(c.entry);
    const StorageLayout layout =
        read_storage_layout(unit, 0, unit.tokens.size());
    ASSERT_FALSE(layout.items.empty());
    const DataItem& first = layout.items.front();
    EXPECT_EQ(c.size != 0, first.laid_out) << first.reason;
    if (c.size != 0) {
      EXPECT_EQ(c.size, first.size);
    } else {
      EXPECT_FALSE(first.reason.empty());
    }
  }
}

// The menu of a CICS application: a table laid by REDEFINES and OCCURS
// over FILLER entries with VALUEs.
constexpr std::string_view MENU =
    "01 MENU-OPTIONS.\n"
    "   05 OPT-COUNT PIC 9(02) VALUE 3.\n"
    "   05 OPT-DATA.\n"
    "      10 FILLER PIC 9(02) VALUE 1.\n"
    "      10 FILLER PIC X(10) VALUE 'View'.\n"
    "      10 FILLER PIC X(08) VALUE 'COACTVWC'.\n"
    "      10 FILLER PIC 9(02) VALUE 2.\n"
    "      10 FILLER PIC X(10) VALUE 'Update'.\n"
    "      10 FILLER PIC X(08) VALUE 'COACTUPC'.\n"
    "   05 OPT-TABLE REDEFINES OPT-DATA.\n"
    "      10 OPT OCCURS 2 TIMES.\n"
    "         15 OPT-NUM PIC 9(02).\n"
    "         15 OPT-NAME PIC X(10).\n"
    "         15 OPT-PGM PIC X(08).\n";

TEST(StorageLayout, LaysATableOverTheValuesItRedefines) {
  const UnitTokens unit = unit_tokens_of(MENU);
  const StorageLayout layout = read_storage_layout(unit, 0, unit.tokens.size());
  const DataItem* pgm = find_item(layout, "OPT-PGM");
  ASSERT_NE(nullptr, pgm);
  ASSERT_TRUE(pgm->laid_out) << pgm->reason;
  EXPECT_EQ(14u, pgm->offset);
  EXPECT_EQ(8u, pgm->size);
  const std::vector<TableDimension> dims =
      table_dimensions(layout, static_cast<std::uint32_t>(pgm - &layout.items[0]));
  ASSERT_EQ(1u, dims.size());
  EXPECT_EQ(20u, dims[0].stride);
  EXPECT_EQ(2u, dims[0].count);
  const InitialStorage initial = index_initial_storage(layout);
  std::string bytes;
  std::string why;
  std::uint32_t from = NO_ITEM;
  ASSERT_TRUE(initial_bytes(layout, initial, pgm->area, pgm->offset, 8, bytes,
                            from, why))
      << why;
  EXPECT_EQ("COACTVWC", bytes);
  ASSERT_TRUE(initial_bytes(layout, initial, pgm->area, pgm->offset + 20, 8,
                            bytes, from, why))
      << why;
  EXPECT_EQ("COACTUPC", bytes);
  // The number and the name together: two VALUEs side by side.
  ASSERT_TRUE(initial_bytes(layout, initial, pgm->area, pgm->offset - 12, 12,
                            bytes, from, why));
  EXPECT_EQ("01View      ", bytes);
  // Past the last entry there is no VALUE.
  EXPECT_FALSE(initial_bytes(layout, initial, pgm->area, pgm->offset + 40, 8,
                             bytes, from, why));
}

// The names of the items laid out, in order, with their places.
std::string describe(const StorageLayout& layout) {
  std::string out;
  for (const DataItem& it : layout.items) {
    out += std::string(it.name.empty() ? "FILLER" : it.name) + "@" +
           std::to_string(it.offset) + "+" + std::to_string(it.size) +
           (it.laid_out ? " " : "? ");
  }
  return out;
}

// REDEFINES names the last item before it of that name (in any case) at
// its own level under its own group; an item of the name in another group
// or at another level is not it.
TEST(StorageLayout, RedefinesTheLastSiblingOfThatName) {
  struct Case {
    std::string_view text;
    std::uint32_t redefined;  // of the last item
  };
  const Case cases[] = {
      {"01 A PIC X. 01 A PIC XX. 01 B REDEFINES a PIC X.", 1},
      {"01 G. 05 A PIC X. 01 H. 05 A PIC XX. 05 C REDEFINES A PIC X.", 3},
      {"01 G. 05 A PIC X. 05 S. 10 A PIC X. 05 B REDEFINES A PIC X.", 1},
      {"01 G. 05 A PIC X. 05 B REDEFINES A PIC X. 05 C REDEFINES B PIC X.",
       2},
      {"01 G. 05 A PIC X. 01 B REDEFINES A PIC X.", NO_ITEM},
      {"01 A PIC X. 01 G. 05 B REDEFINES A PIC X.", NO_ITEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const UnitTokens unit = unit_tokens_of(c.text);
    const StorageLayout layout =
        read_storage_layout(unit, 0, unit.tokens.size());
    ASSERT_FALSE(layout.items.empty());
    EXPECT_EQ(c.redefined, layout.items.back().redefines);
  }
}

// With `relevant`, a record is laid out when it holds a relevant name or
// is tied to one by REDEFINES, along chains of any length and in either
// direction; reading only the entry starts lays out the same items as
// stepping through every token.
TEST(StorageLayout, LaysOutTheRecordsTiedToARelevantName) {
  struct Case {
    std::string_view text;
    std::string_view relevant;
    std::string_view laid_out;
  };
  const Case cases[] = {
      {"01 A PIC X. 01 B PIC X(2). 01 C PIC X(3).", "B", "B@0+2 "},
      {"01 A PIC X. 01 B REDEFINES A PIC X. 01 C REDEFINES B PIC X.\n"
       "01 D PIC X. 01 E REDEFINES C PIC X.",
       "E", "A@0+1 B@0+1 C@0+1 E@0+1 "},
      {"01 A PIC X. 01 B REDEFINES A PIC X. 01 C REDEFINES B PIC X.", "a",
       "A@0+1 B@0+1 C@0+1 "},
      {"01 G. 05 X PIC X(4). 05 Y PIC X(2).\n01 H PIC X(8).", "y",
       "G@0+6 X@0+4 Y@4+2 "},
      // Two records of one name: a REDEFINES of it ties both.
      {"01 A PIC X. 01 B PIC X(2). 01 A PIC X(3). 01 C REDEFINES A PIC X.", "C",
       "A@0+1 A@0+3 C@0+1 "},
      // A section header ends the skip; an EXEC block is passed over.
      {"01 A PIC X. EXEC SQL INCLUDE S END-EXEC. 01 B PIC X.\n"
       "LINKAGE SECTION. 01 C PIC X(2). 01 D PIC X.",
       "C", "C@0+2 "},
      // A skip resumes at a section header, whatever entry follows it,
      // and passes an EXEC block whole, entries in it too.
      {"01 A PIC X. 05 A1 PIC X. WORKING-STORAGE SECTION. 05 B PIC X(2).\n"
       "01 C PIC X. 01 D PIC X.",
       "C", "B@0+2 C@0+1 "},
      {"01 A PIC X. 05 A1 PIC X. EXEC SQL DECLARE X. 01 Q PIC X. END-EXEC.\n"
       "01 B PIC X(2). 01 C PIC X(3).",
       "C", "C@0+3 "},
      {"01 A PIC X. EXEC SQL DECLARE X END-EXEC 01 C PIC X(3). 01 D PIC X.",
       "D", "C@0+3 D@0+1 "},
      {"01 A. 05 B PIC X 'junk' . 05 C PIC X(2). 01 D PIC X.", "C",
       "A@0+3 B@0+1 C@1+2 "},
      {"", "A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const UnitTokens unit = unit_tokens_of(c.text);
    NameSet relevant;
    relevant.emplace(c.relevant);
    const StorageLayout stepped =
        read_storage_layout(unit, 0, unit.tokens.size(), &relevant);
    std::vector<std::uint32_t> starts;
    index_entry_starts(unit, 0, unit.tokens.size(), starts);
    const StorageLayout skipped =
        read_storage_layout(unit, 0, unit.tokens.size(), &relevant, &starts);
    EXPECT_EQ(c.laid_out, describe(stepped));
    EXPECT_EQ(c.laid_out, describe(skipped));
  }
}

}  // namespace
}  // namespace tabulon
