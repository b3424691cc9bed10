/*
 * Runs scan_source_file on small COBOL sources written to disk and checks the FileResult that
 * comes back. Units, sites and warnings are each compared as one string, so a single expectation
 * fixes names, order and positions together; after @ stands the line and, for a site, the column.
 * Those numbers follow from the order of the source strings, so a source line added or removed
 * shifts the ones after it.
 */
#include "statements/source_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "statements/test_tokens.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::calls_text;
using testing::fixed_format_line;
using testing::InDirectory;
using testing::programs_text;
using testing::ScratchDirectory;
using testing::warnings_text;
using testing::write_file;

// Item n of the list becomes line n, and its first character lands in column 8: four leading
// blanks put CALL in column 12, seven put it in column 15.
std::string fixed_lines(const std::vector<std::string_view>& texts) {
  std::string out;
  for (std::string_view text : texts) out += fixed_format_line(text) + "\n";
  return out;
}

// One name serves as both the path opened and the path shown. The cache and workspace are new for
// each call, so nothing read by one scan carries over to the next.
FileResult scan(const std::string& name, const ReadOptions& options = {}) {
  std::unique_ptr<CopybookCache> cache = make_copybook_cache();
  ScanWorkspace workspace;
  return scan_source_file(name, name, options, *cache, workspace);
}

TEST(SourceScan, ReadsTheCallsOfAFixedFormatSource) {
  ScratchDirectory scratch;
  InDirectory here(scratch.path());
  write_file("MAIN.cbl", fixed_lines({
                             "IDENTIFICATION DIVISION.",
                             "PROGRAM-ID. MAIN.",
                             "PROCEDURE DIVISION.",
                             "    call 'sub1' using a.",
                             "    DISPLAY 'CALL X'.",
                         }) + "      * CALL 'COMMENTED'.\n" +
                             fixed_lines({
                                 "    IF A = 1",
                                 "       CALL",
                                 "         \"SUB2\"",
                                 "    END-IF.",
                                 "    CALL WS-PGM. *> CALL 'NOT-ME'",
                             }));
  const FileResult result = scan("MAIN.cbl");
  EXPECT_EQ("MAIN.cbl", result.path);
  EXPECT_EQ("MAIN@2", programs_text(result));
  EXPECT_EQ(
      "MAIN>sub1 call @4:12; MAIN>SUB2 call @8:15; "
      "MAIN>WS-PGM call unknown WS-PGM<none @11:12",
      calls_text(result));
  EXPECT_EQ(11u, result.line_count);
  EXPECT_EQ("", warnings_text(result));
  EXPECT_FALSE(result.read_failed);
}

TEST(SourceScan, ResolvesThroughCopybooksAndKeepsTheirPositions) {
  ScratchDirectory scratch;
  InDirectory here(scratch.path());
  ASSERT_EQ(0, mkdir("copy", 0755));
  write_file("copy/MOVES.cpy", fixed_lines({
                                   "    MOVE 'SUB1' TO WS-PGM.",
                                   "    CALL 'INNER'.",
                               }));
  write_file("MAIN.cbl", fixed_lines({
                             "IDENTIFICATION DIVISION.",
                             "PROGRAM-ID. MAIN.",
                             "DATA DIVISION.",
                             "WORKING-STORAGE SECTION.",
                             "01 WS-PGM PIC X(8) VALUE 'SUB0'.",
                             "PROCEDURE DIVISION.",
                             "    CALL WS-PGM.",
                             "    COPY MOVES.",
                         }));
  ReadOptions options;
  options.copy_directories = {"copy"};
  const FileResult result = scan("MAIN.cbl", options);
  EXPECT_EQ(
      "MAIN>SUB0 call resolved WS-PGM<value MAIN.cbl:5 @7:12; "
      "MAIN>SUB1 call resolved WS-PGM<move copy/MOVES.cpy:1 @7:12; "
      "MAIN>MOVES copy @8:12; MAIN>INNER call @2:12",
      calls_text(result));
  // Four entries above, but three sites: SUB0 and SUB1 are two literals of the one CALL WS-PGM,
  // sites[0]. ASSERT ends the test before a short list is indexed below.
  ASSERT_EQ(3u, result.sites.size());
  // The COPY is a site of its own, naming the file it read.
  EXPECT_EQ("copy/MOVES.cpy", result.sites[1].found_file);
  EXPECT_EQ("MAIN.cbl", result.sites[1].at.file);
  const CallSite& inner = result.sites[2];
  EXPECT_EQ("copy/MOVES.cpy", inner.at.file);
  ASSERT_EQ(1u, inner.copy_chain.size());
  EXPECT_EQ("MAIN.cbl", inner.copy_chain[0].file);
  EXPECT_EQ(8u, inner.copy_chain[0].line);
  EXPECT_TRUE(result.sites[0].copy_chain.empty());
}

TEST(SourceScan, ReadsCicsAndNestedUnitsOfAFreeFormatSource) {
  ScratchDirectory scratch;
  InDirectory here(scratch.path());
  write_file("MENU.cbl",
             "      >>SOURCE FORMAT FREE\n"
             "identification division.\n"
             "program-id. menu.\n"
             "data division.\n"
             "working-storage section.\n"
             "01 lit-orders pic x(8) value 'ORDERS'.\n"
             "01 to-program pic x(8).\n"
             "procedure division.\n"
             "    move lit-orders to to-program\n"
             "    exec cics xctl\n"
             "         commarea(ws-comm)\n"
             "         program(to-program)\n"
             "    end-exec\n"
             "    exec cics link program('AUDIT') end-exec.\n"
             "    *> exec cics link program('NOT-ME') end-exec.\n"
             "    goback.\n"
             "identification division.\n"
             "program-id. inner.\n"
             "procedure division.\n"
             "    call 'deep'.\n"
             "end program inner.\n"
             "end program menu.\n");
  const FileResult result = scan("MENU.cbl");
  // inner gets its parent only when END PROGRAM menu closes the outer unit; close_unit then sets
  // it for the units opened inside.
  EXPECT_EQ("menu@3; inner@18 in menu", programs_text(result));
  EXPECT_EQ(
      "menu>ORDERS xctl resolved to-program<move lit-orders value MENU.cbl:6 @10:5; "
      "menu>AUDIT link @14:5; inner>deep call @20:5",
      calls_text(result));
  EXPECT_EQ("", warnings_text(result));
}

TEST(SourceScan, KeepsReaderAndScannerWarningsInTheirOrder) {
  ScratchDirectory scratch;
  InDirectory here(scratch.path());
  ASSERT_EQ(0, mkdir("copy", 0755));
  write_file("copy/CENTRY.cpy", fixed_lines({
                                    "PROCEDURE DIVISION USING A.",
                                    "    CALL 'FROMCOPY'.",
                                }));
  write_file("HDR.cbl", fixed_lines({
                            "IDENTIFICATION DIVISION.",
                            "PROGRAM-ID. HDR.",
                            "COPY CENTRY.",
                            "    CALL 'AFTER'.",
                            "    COPY NOPE.",
                            "    EXEC CICS LINK PROGRAM('X')",
                            "    .",
                        }));
  ReadOptions options;
  options.copy_directories = {"copy"};
  const FileResult result = scan("HDR.cbl", options);
  EXPECT_EQ(
      "HDR>CENTRY copy @3:8; HDR>FROMCOPY call @2:12; HDR>AFTER call @4:12; "
      "HDR>NOPE copy @5:12; HDR>X link @6:12",
      calls_text(result));
  // A COPY that found nothing is a site that read no file.
  EXPECT_EQ("", result.sites[3].found_file);
  EXPECT_EQ(
      "HDR.cbl:5: copybook NOPE not found; "
      "HDR.cbl:6: EXEC block without END-EXEC",
      warnings_text(result));
}

TEST(SourceScan, ReportsASourceThatCannotBeRead) {
  ScratchDirectory scratch;
  InDirectory here(scratch.path());
  const FileResult result = scan("NONE.cbl");
  EXPECT_TRUE(result.read_failed);
  // A readable source without PROGRAM-ID gets a unit named after the file in close_unit; an
  // unreadable one must not.
  EXPECT_TRUE(result.programs.empty());
  ASSERT_EQ(1u, result.warnings.size());
  EXPECT_EQ("NONE.cbl", result.warnings[0].file);
}

TEST(SourceScan, SkipsABinaryFile) {
  ScratchDirectory scratch;
  InDirectory here(scratch.path());
  // The length is needed: built from the bare literal, the string would end at the first NUL and
  // hold plain text. Nine characters and three NULs make 12.
  write_file("BIN.cbl", std::string("CALL 'X'.\0\0\0", 12));
  const FileResult result = scan("BIN.cbl");
  EXPECT_TRUE(result.binary);
  EXPECT_TRUE(result.programs.empty());
  EXPECT_TRUE(result.sites.empty());
  EXPECT_EQ(1u, result.warnings.size());
}

// A source that gives a warning on every line keeps no more of them than
// a run shows, at any time: the rest are counted, and the names of the
// copybooks they miss kept once each.
TEST(SourceScan, WarningsPastWhatARunShowsAreCounted) {
  ScratchDirectory scratch;
  InDirectory here(scratch.path());
  std::string text = ">>SOURCE FREE\n";
  constexpr std::size_t LINES = 3000;
  for (std::size_t i = 0; i < LINES; ++i) {
    // Even i leaves a literal open, odd i names a missing copybook. Odd i still reaches all seven
    // names: i % 7 runs 1, 3, 5, 0, 2, 4, 6 for i = 1 to 13.
    text += i % 2 == 0 ? "DISPLAY 'OPEN\n"
                       : "COPY M" + std::to_string(i % 7) + ".\n";
  }
  write_file("P.cbl", text);
  const FileResult result = scan("P.cbl");
  EXPECT_LE(result.warnings.size(), 4 * FILE_WARNING_LIMIT);
  // Each of the 3000 lines gives one warning, so a warning lost or counted twice when the list is
  // cut down breaks this sum.
  EXPECT_EQ(LINES, result.warnings.size() + result.dropped_warnings.count);
  std::vector<std::string> missing = result.dropped_warnings.missing_copybooks;
  for (const Warning& warning : result.warnings) {
    if (!warning.missing_copybook.empty()) {
      missing.push_back(warning.missing_copybook);
    }
  }
  // A name can come from both dropped and kept warnings; std::unique removes only equal
  // neighbours, so the sort comes first.
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  EXPECT_EQ(7u, missing.size());
}

}  // namespace
}  // namespace tabulon
