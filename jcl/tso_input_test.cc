/*
 * Feeds whole record lists through the reader, including the final finish_tso, and compares the
 * programs found together with their places.
 */
#include "jcl/tso_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabulon {
namespace {

// Numbers the records from 1 and writes each run as NAME@line:column, so that one string
// comparison checks the name and its place.
std::vector<std::string> runs_of(const std::vector<std::string>& records) {
  TsoReader reader;
  std::uint32_t line = 0;
  for (const std::string& record : records)
    read_tso_record(reader, record, ++line);
  finish_tso(reader);
  std::vector<std::string> runs;
  for (const TsoRun& run : reader.runs) {
    runs.push_back(run.program + "@" + std::to_string(run.line) + ":" +
                   std::to_string(run.column));
  }
  return runs;
}

TEST(ReadTsoRecord, FindsTheProgramOfEachRun) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    std::vector<std::string> runs;
  };
  // In RUN PROGRAM(CBACT01) the name follows 12 bytes, hence column 13. In the last case 11 bytes
  // and 61 blanks fill the 72 columns, so PROGRAM(NO) starts just past them.
  const std::vector<Case> cases = {
      {"DSN's RUN",
       {"DSN SYSTEM(DB2)", "RUN PROGRAM(CBACT01) PLAN(P)", "END"},
       {"CBACT01@2:13"}},
      {"continued with - and +, keyword abbreviated, apostrophes",
       {" RUN -", "   PLAN(P) +", "   prog ( 'PGM2' )"},
       {"PGM2@3:12"}},
      {"PROGRAM of a command that is not RUN",
       {"CALL PROGRAM(NOTME)", "XRUN PROGRAM(NOTME)"},
       {}},
      {"RUN with no PROGRAM", {"RUN PLAN(P)"}, {}},
      {"columns past 72 are not read",
       {"RUN PLAN(P)" + std::string(61, ' ') + "PROGRAM(NO)"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.runs, runs_of(c.records));
  }
}

}  // namespace
}  // namespace tabulon
