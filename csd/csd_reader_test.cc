/*
 * Feeds short in-memory inputs to the record reader and compares the definitions and warnings,
 * flattened to strings, with tables of expected text. The table tests go through read_lines, which
 * numbers the records from 1, reads them in order and calls finish_csd before it looks at any
 * result, because nothing else ends the last command. The last test drives a CsdReader by hand so
 * that it can look at its state between two records.
 */
#include "csd/csd_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabulon {
namespace {

struct Read {
  std::vector<std::string> definitions;  // "T>P@LINE:COLUMN"
  std::vector<std::string> warnings;     // "LINE: message"
};

Read read_lines(const std::vector<std::string>& lines) {
  CsdReader reader;
  std::uint32_t number = 0;
  for (const std::string& line : lines) read_csd_record(reader, line, ++number);
  finish_csd(reader);
  Read read;
  for (const TransactionDefinition& d : reader.definitions) {
    read.definitions.push_back(d.transaction + ">" + d.program + "@" +
                               std::to_string(d.line) + ":" +
                               std::to_string(d.column));
  }
  for (const CsdWarning& w : reader.warnings) {
    read.warnings.push_back(std::to_string(w.line) + ": " + w.message);
  }
  return read;
}

// Column 72 of a record, for the continuation mark.
std::string with_column_72(std::string text, char mark) {
  // Index 71 is column 72, so the text is padded to 71 characters and the mark lands right behind
  // it. The eight digits then fill columns 73 to 80. A text longer than 71 characters would lose
  // its end here.
  text.resize(71, ' ');
  text.push_back(mark);
  return text + "00010000";
}

TEST(ReadCsdRecord, FindsTheProgramOfEachTransaction) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> definitions;
  };
  // In the continuation case 24 characters, 35 blanks and the 12 of "PROGRAM(LONG" make exactly
  // 71, so LONG ends in column 71 and NAME joins it with no blank between. In the case of several
  // commands, PROGRAM(NOTT1) belongs to the DEFINE PROGRAM on record 2, so T1 yields nothing and
  // T2 on record 5 is the only definition.
  const std::vector<Case> cases = {
      {"one line",
       {"DEFINE TRANSACTION(CAUP) GROUP(CARDDEMO) PROGRAM(COACTUPC)"},
       {"CAUP>COACTUPC@1:1"}},
      {"attributes over lines, any order, comments and blanks between",
       {"* the account screens", "  DEFINE TRANSACTION(CAVW)",
        "         PROGRAM(COACTVWC)", "", "* between attributes",
        "         GROUP(CARDDEMO) TWASIZE(0)"},
       {"CAVW>COACTVWC@2:3"}},
      {"abbreviated, mixed case, blanks before the parenthesis",
       {"def trans( ab1 ) prog (PGMX) g(G)"},
       {"ab1>PGMX@1:1"}},
      {"a value continued by * in column 72 at column 1",
       {with_column_72(
            "DEFINE TRANSACTION(TX01)" + std::string(35, ' ') + "PROGRAM(LONG",
            '*'),
        "NAME) GROUP(G)"},
       {"TX01>LONGNAME@1:1"}},
      {"columns 73 to 80 are a sequence field",
       {with_column_72("DEFINE TRANSACTION(T1) PROGRAM(P1)", ' ')},
       {"T1>P1@1:1"}},
      {"each command ends where the next begins",
       {"DEFINE TRANSACTION(T1) GROUP(G)", "DEFINE PROGRAM(P9) GROUP(G)",
        "  PROGRAM(NOTT1)", "ADD GROUP(G) LIST(L)", "DEFINE TRANSACTION(T2)",
        "  DESCRIPTION('A (NOTE'')') PROGRAM(P2)"},
       {"T2>P2@5:1"}},
      {"parentheses nest in a value",
       {"DEFINE TRANSACTION(T3) DESCRIPTION(X (Y) Z) PROGRAM(P3)"},
       {"T3>P3@1:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only definitions are compared here; a warning, such as one for T1 without a PROGRAM, does
    // not fail a case.
    EXPECT_EQ(c.definitions, read_lines(c.lines).definitions);
  }
}

TEST(ReadCsdRecord, WarnsAtTheLineOfWhatItCannotTake) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> definitions;
    std::vector<std::string> warnings;
  };
  // After each unbalanced value that ends with its record, PROGRAM(P1) on the next record must
  // still count for T1. In the apostrophe case the ")" stands inside the open quotation and so
  // does not close the value. In the last case 39 blanks of padding follow the P, and the expected
  // name shows them dropped.
  const std::vector<Case> cases = {
      {"DEFINE with no PROGRAM",
       {"DEFINE TRANSACTION(NOPG) GROUP(G)", "DEFINE TRANSACTION(OK)",
        " PROGRAM(P)"},
       {"OK>P@2:1"},
       {"1: DEFINE TRANSACTION(NOPG) has no PROGRAM; it starts nothing"}},
      {"a remote transaction needs no program",
       {"DEFINE TRANSACTION(REM) REMOTESYSTEM(SYSB) GROUP(G)"},
       {},
       {}},
      {"unbalanced parenthesis ends with its record",
       {"DEFINE TRANSACTION(T1) DESCRIPTION(OPEN", "  PROGRAM(P1)"},
       {"T1>P1@1:1"},
       {"1: unbalanced parentheses in DESCRIPTION(...); the value ends with "
        "its record"}},
      {"unbalanced apostrophe",
       {"DEFINE TRANSACTION(T1) DESCRIPTION('OPEN)", "  PROGRAM(P1)"},
       {"T1>P1@1:1"},
       {"1: unbalanced apostrophes in DESCRIPTION(...); the value ends with "
        "its record"}},
      {"a value continued at the end of the input",
       {with_column_72("DEFINE TRANSACTION(T1) PROGRAM(P", '*')},
       {"T1>P@1:1"},
       {"1: unbalanced parentheses in PROGRAM(...); the input ends inside "
        "it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read read = read_lines(c.lines);
    EXPECT_EQ(c.definitions, read.definitions);
    EXPECT_EQ(c.warnings, read.warnings);
  }
}

TEST(ReadCsdRecord, KeepsMemoryBoundedOnHostileInput) {
  CsdReader reader;
  read_csd_record(reader, "DEFINE TRANSACTION(T) PROGRAM(", 1);
  // A value continued over many records keeps only its start.
  const std::string more = with_column_72(std::string(71, 'A'), '*');
  // These 1998 records carry 141,858 characters of A, so state that grew with its input would show
  // in the check below.
  for (std::uint32_t line = 2; line < 2000; ++line) {
    read_csd_record(reader, more, line);
  }
  EXPECT_LE(reader.value.size(), CSD_VALUE_KEEP);
  // 300 records are three times CSD_WARNING_KEEP, enough to fill the list and make the counter of
  // dropped warnings move.
  for (std::uint32_t line = 2000; line < 2300; ++line) {
    read_csd_record(reader, ")", line);
  }
  finish_csd(reader);
  EXPECT_EQ(CSD_WARNING_KEEP, reader.warnings.size());
  EXPECT_GT(reader.warnings_dropped, 0u);
}

}  // namespace
}  // namespace tabulon
