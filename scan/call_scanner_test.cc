/*
 * Writes small COBOL files to a scratch directory, scans them and compares the tables with the
 * calls the lines should give. Lines are built to column with fixed_format_line, a ScanRun opens,
 * scans and closes the file, and calls_of turns the program's range back into a list that a test
 * can compare. A ScanRun keeps its tables from one scan to the next, so ranges of several files
 * can be checked against each other; the case tables take a fresh one per case so that no entry
 * carries over.
 */
#include "scan/call_scanner.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "enumerate/target_files.h"
#include "tests/test_support.h"
#include "textio/fixed_text.h"

namespace tabulon {
namespace {

using testing::called_name;
using testing::crlf_lines;
using testing::fixed_format_line;
using testing::ScratchDirectory;
using testing::write_file;

// A list that starts with this line puts the next one at line number 2, the first_line that the
// single-call cases expect.
const std::string HEADER = fixed_format_line("PROCEDURE DIVISION.");

// A NameEntry in comparable form. Repeated calls of one name within a program share an entry, so
// first_line is the earliest of them and call_count their number.
struct Recorded {
  std::string name;  // without its trailing blanks
  std::uint32_t first_line;
  std::uint32_t call_count;
  bool operator==(const Recorded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Recorded& call) {
  return out << call.name << "@" << call.first_line << "x" << call.call_count;
}

std::string trimmed(std::span<const char> field) {
  std::string text(field.data(), field.size());
  // For an all-blank field find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
  // text is erased and the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Source files scanned one after another into one pair of tables, each
// opened, scanned and closed the way the driver does it.
class ScanRun {
 public:
  ScanRun() {
    reset_tables(*programs, *names);
    // Bound once for all scans: scan only changes the text in name_field before it opens the file.
    // The buffers are declared further down but exist by now, since members are constructed before
    // this body runs.
    bind_text_file(*text_file, name_field, record_buffer);
    reader.source = text_file.get();
    testing::show_into(console, shown);
  }

  // Scans a file holding `bytes` as program `file_name`; returns its
  // program number.
  std::size_t scan(std::string_view file_name, std::string_view bytes) {
    const std::string path = directory / file_name;
    write_file(path, bytes);
    move_text(name_field, path);
    open_text_input(*text_file);
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
    // returns void.
    EXPECT_EQ(STATUS_OK, text_file->status) << path;
    std::array<char, FOUND_NAME_LENGTH> found =
        blank_field<FOUND_NAME_LENGTH>();
    move_text(found, file_name);
    // The program must be added before the scan, which records calls for the current program.
    // Programs are numbered from 1, so program_count is afterwards the number of this one.
    add_program(*programs, found);
    scan_source_file(reader, *programs, *names, console);
    // The scan leaves the file open, and the same TextFile is opened again by the next scan.
    close_text_file(*text_file);
    return programs->program_count;
  }

  std::size_t scan_lines(const std::vector<std::string>& lines) {
    return scan("PGMA.CBL", crlf_lines(lines));
  }

  // The calls in the program's range, first_entry to last_entry.
  std::vector<Recorded> calls_of(std::size_t program) const {
    const ProgramEntry& entry = programs->entries[program];
    std::vector<Recorded> calls;
    // Entries are numbered from 1, so a first_entry of 0 means that the program recorded no call.
    // After an overflow first_entry may be set while last_entry is still 0; the loop below then
    // takes no step and the list is empty too.
    if (entry.first_entry == 0) return calls;
    for (std::size_t i = entry.first_entry; i <= entry.last_entry; ++i) {
      const NameEntry& name = names->entries[i];
      calls.push_back({trimmed(name.name), name.first_line, name.call_count});
    }
    return calls;
  }

  SourceReader reader;
  Console console;
  std::string shown;
  std::unique_ptr<ProgramTable> programs = std::make_unique<ProgramTable>();
  std::unique_ptr<NameTable> names = std::make_unique<NameTable>();

 private:
  ScratchDirectory directory;
  std::array<char, FILE_NAME_LIMIT> name_field = blank_field<FILE_NAME_LIMIT>();
  std::array<char, SOURCE_LINE_LENGTH> record_buffer =
      blank_field<SOURCE_LINE_LENGTH>();
  // Declared after the two buffers it is bound to, so it is destroyed before them.
  std::unique_ptr<TextFile> text_file = std::make_unique<TextFile>();
};

TEST(CallRecognition, RecordsTheOperandOfACallLine) {
  struct Case {
    std::string text;  // from column 8, column 7 blank
    std::string name;  // as the table keeps it
    std::string word;  // word 2 out of its quotes, 32 characters at most
  };
  // The split knows no quotes, so 'AB CD' reaches the extraction as 'AB and gives AB, and 'PGM.X'
  // is cut at its period. 'AB"CD' passes the split whole and is cut by the extraction, which stops
  // at either kind of quote. In CALL.'DOTTED'. the period alone is passed, so word 2 starts right
  // at the apostrophe. The last operand has 36 characters: word 2 keeps 32 and the table 8.
  const Case cases[] = {
      {"CALL 'SUBPGM1' USING WK-AREA.", "SUBPGM1", "SUBPGM1"},
      {"CALL \"SUBPGM2\".", "SUBPGM2", "SUBPGM2"},
      {"CALL WS-PGM-NAME USING WK-AREA.", "WS-PGM-N", "WS-PGM-NAME"},
      {"CALL 'AB CD'.", "AB", "AB"},
      {"CALL 'PGM.X'.", "PGM", "PGM"},
      {"CALL 'AB\"CD'.", "AB", "AB"},
      {"CALL \"AB'CD\".", "AB", "AB"},
      {"CALL 'OPEN", "OPEN", "OPEN"},
      {"CALL     'SPACED'.", "SPACED", "SPACED"},
      {"CALL.'DOTTED'.", "DOTTED", "DOTTED"},
      {"CALL ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.", "ABCDEFGH",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string line = fixed_format_line(c.text);
    // Compares the word before the table shortens it, so that a wrong cut in the split is told
    // apart from one in the table.
    EXPECT_EQ(c.word, called_name(line));
    ScanRun run;
    const std::size_t program = run.scan_lines({HEADER, line});
    EXPECT_EQ((std::vector<Recorded>{{c.name, 2, 1}}), run.calls_of(program));
    EXPECT_EQ("", run.shown);
  }
}

TEST(CallRecognition, LinesThatRecordNothing) {
  struct Case {
    std::string text;  // from column 8
    char indicator;
  };
  // Two kinds of line: those whose first word is not CALL, such as CALL'SUBPGM1' taken as one
  // word, and those that are CALL statements with a blank operand. With D in column 7 and CALL
  // from column 8, the indicator word is DCALL and the first word kept is the operand.
  const Case cases[] = {
      {"CALL", ' '},  // the operand stands on the next line
      {"CALL ''.", ' '},
      {"CALL'SUBPGM1'.", ' '},
      {"IF FLAG = 'Y' CALL 'SUBPGM3' END-IF", ' '},
      {"MOVE A TO B. CALL 'SUBPGM3'.", ' '},
      {"call 'subpgm4'.", ' '},
      {"Call 'SUBPGM4'.", ' '},
      {"CALLX 'A'.", ' '},
      {"CALL. 'SUBPGM1'.", ' '},  // word 2 begins at the blank: empty
      {"CALL 'SUBPGM1'.", '*'},
      {"CALL 'SUBPGM1'.", 'D'},  // the indicator word swallows CALL
      // CALL in columns 69-72: its operand lies past column 72.
      {std::string(61, ' ') + "CALL 'SUBPGM1'.", ' '},
      // CALL in columns 65-68, blanks to column 72, the operand from 73.
      {std::string(57, ' ') + "CALL    'SUBPGM1'.", ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.indicator) + c.text);
    const std::string line = fixed_format_line(c.text, c.indicator);
    EXPECT_EQ("", called_name(line));
    ScanRun run;
    // The literal on the third line would be recorded if a CALL without an operand looked for it
    // on the next line.
    run.scan_lines({HEADER, line, fixed_format_line("'SUBPGM1'.")});
    EXPECT_EQ(0u, run.names->name_count);
    // A CALL with a blank operand still counts as a statement, so the scan calls close_program for
    // it; the range must stay 0 to 0 all the same.
    EXPECT_EQ(0u, run.programs->entries[1].first_entry);
    EXPECT_EQ(0u, run.programs->entries[1].last_entry);
  }
}

TEST(CallRecognition, HeaderLinesThatOpenTheProcedureDivision) {
  // Blanks up to column 72, then eight characters in columns 73-80, which the split must not see.
  const std::string tail_73 = [] {
    std::string line = fixed_format_line("PROCEDURE DIVISION.");
    line.resize(72, ' ');
    return line + "PAYROLL1";
  }();
  // DIVISION in columns 65-72, identification text right after it.
  const std::string division_at_72 =
      fixed_format_line(std::string(47, ' ') + "PROCEDURE DIVISION") + "XYZ";
  // DIVISI in columns 67-72, ON in 73-74: the word is DIVISI.
  const std::string division_cut =
      fixed_format_line(std::string(49, ' ') + "PROCEDURE DIVISION.");

  struct Case {
    const char* what;
    std::vector<std::string> header;
    bool counts;
  };
  // The two debug-like cases differ by one blank: " PROCEDURE" after D starts a word of its own,
  // while PROCEDURE from column 7 is itself the indicator word and is dropped. DIVISION ending in
  // column 72 counts although X follows directly, because word_is does not look past that column.
  const Case cases[] = {
      {"alone", {HEADER}, true},
      {"with USING",
       {fixed_format_line("PROCEDURE DIVISION USING LK-AREA.")},
       true},
      {"several blanks", {fixed_format_line("PROCEDURE     DIVISION.")}, true},
      {"no period", {fixed_format_line("PROCEDURE DIVISION")}, true},
      {"in area B", {fixed_format_line("    PROCEDURE DIVISION.")}, true},
      {"sequence number",
       {fixed_format_line("PROCEDURE DIVISION.", ' ', "000100")},
       true},
      {"text in columns 73-80", {tail_73}, true},
      {"DIVISION ends in column 72", {division_at_72}, true},
      {"debug indicator",
       {fixed_format_line(" PROCEDURE DIVISION.", 'D')},
       true},
      {"lower case", {fixed_format_line("procedure division.")}, false},
      {"mixed case", {fixed_format_line("Procedure Division.")}, false},
      {"split over two lines",
       {fixed_format_line("PROCEDURE"), fixed_format_line("DIVISION.")},
       false},
      {"from column 7", {"      PROCEDURE DIVISION."}, false},
      {"a comment", {fixed_format_line("PROCEDURE DIVISION.", '*')}, false},
      {"hyphenated", {fixed_format_line("PROCEDURE-DIVISION.")}, false},
      {"DIVISIONS", {fixed_format_line("PROCEDURE DIVISIONS.")}, false},
      {"DIVISION cut at column 72", {division_cut}, false},
      {"DIVISION first", {fixed_format_line("DIVISION PROCEDURE.")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = c.header;
    lines.push_back(fixed_format_line("CALL 'SUBPGM1'."));
    ScanRun run;
    const std::size_t program = run.scan_lines(lines);
    // The CALL is the last line and no line here is longer than 80 characters, so its number
    // equals the number of lines.
    const std::uint32_t call_line = static_cast<std::uint32_t>(lines.size());
    std::vector<Recorded> expected;
    if (c.counts) expected.push_back({"SUBPGM1", call_line, 1});
    EXPECT_EQ(expected, run.calls_of(program));
  }
}

TEST(CallRecognition, WhereTheCallStandsOnItsLine) {
  struct Case {
    const char* what;
    std::string line;
    std::string name;
  };
  // Of the indicators only * hides a line. The tab case needs the tab turned into blanks before
  // the split, which itself ends words at blanks and periods alone.
  const Case cases[] = {
      {"D indicator", fixed_format_line("    CALL 'DBGPGM'.", 'D'), "DBGPGM"},
      {"/ indicator", fixed_format_line("    CALL 'SUBPGM5'.", '/'), "SUBPGM5"},
      {"- indicator", fixed_format_line(" CALL 'CONTPGM'.", '-'), "CONTPGM"},
      {"tab before CALL", "\tCALL 'SUBPGM6'.", "SUBPGM6"},
      {"sequence number", fixed_format_line("CALL 'SEQPGM'.", ' ', "000200"),
       "SEQPGM"},
      // The apostrophe in column 66 leaves columns 67-72 for the name.
      {"operand cut at column 72",
       fixed_format_line("CALL" + std::string(54, ' ') + "'SUBPROGRAM'."),
       "SUBPRO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanRun run;
    const std::size_t program = run.scan_lines({HEADER, c.line});
    EXPECT_EQ((std::vector<Recorded>{{c.name, 2, 1}}), run.calls_of(program));
  }
}

TEST(CallRecognition, CallsBeforeTheHeaderAreNotRecorded) {
  ScanRun run;
  const std::size_t program =
      run.scan_lines({fixed_format_line("CALL 'SUBPGM1'."), HEADER,
                      fixed_format_line("CALL 'SUBPGM2'."),
                      fixed_format_line("CALL 'SUBPGM1'.")});
  EXPECT_EQ((std::vector<Recorded>{{"SUBPGM2", 3, 1}, {"SUBPGM1", 4, 1}}),
            run.calls_of(program));
}

TEST(CallRecognition, LineNumbersCountCommentsAndExtraRecords) {
  // 100 characters: the second record holds characters 81-100, CALL from
  // its column 8 (the line's 88th character).
  const std::string long_line = fixed_format_line("MOVE A TO B.") +
                                std::string(61, ' ') + "       CALL 'TAIL1'.";
  // Guards the layout: a character more or less would move CALL away from column 8 of the second
  // record.
  ASSERT_EQ(100u, long_line.size());
  ScanRun run;
  const std::size_t program = run.scan_lines({
      fixed_format_line("A COMMENT", '*'),
      HEADER,                             // 2
      fixed_format_line("CALL 'SUBA'."),  // 3
      fixed_format_line("NOTE", '*'),     // 4
      fixed_format_line("NOTE", '*'),     // 5
      fixed_format_line("CALL 'SUBB'."),  // 6
      long_line,                          // 7 and 8
      fixed_format_line("CALL 'SUBA'."),  // position 8, line_number 9
      fixed_format_line("CALL 'SUBC'."),  // position 9, line_number 10
  });
  EXPECT_EQ(
      (std::vector<Recorded>{
          {"SUBA", 3, 2}, {"SUBB", 6, 1}, {"TAIL1", 8, 1}, {"SUBC", 10, 1}}),
      run.calls_of(program));
}

TEST(CallRecognition, LineNumbersHoldAcrossLinesPassedUnread) {
  // Thousands of lines that the scan passes over without reading them,
  // of every kind that the skip must count or leave to the reader: TABs,
  // CR LF and LF, lines of 79 and 80 columns and longer ones, comments
  // and lower-case calls that hold the key, a CALL before the header.
  std::string bytes;
  std::vector<Recorded> expected;
  std::size_t line = 0;  // the line_number of the last record so far
  // Keeps the expected number beside the text. No text added here exceeds 160 characters, so a
  // long one makes exactly two records.
  const auto add = [&](const std::string& text, bool crlf = true) {
    bytes += text + (crlf ? "\r\n" : "\n");
    line += text.size() > 80 ? 2 : 1;
  };
  add(fixed_format_line("CALL 'EARLY'."));
  // i % 3 becomes the crlf flag, so every third line ends in LF alone.
  for (int i = 0; i < 2000; ++i) add(fixed_format_line("MOVE A TO B."), i % 3);
  add(HEADER);
  for (int call = 0; call < 300; ++call) {
    // Gaps of 0 to 36 lines, with the kinds rotating, place the calls at varying distances from
    // each other.
    for (int i = 0; i < call % 37; ++i) {
      switch ((call + i) % 6) {
        case 0:
          add("\tMOVE\tA TO B.");
          break;
        case 1:
          add(std::string(79, 'X'), false);
          break;
        case 2:
          add(std::string(80, 'Y'));
          break;
        case 3:
          add(std::string(95, 'Z'));
          break;
        case 4:
          add(fixed_format_line("CALL 'NOTE'.", '*'));
          break;
        default:
          add(fixed_format_line("call 'lower'."));
          break;
      }
    }
    char name[16];
    std::snprintf(name, sizeof name, "SUB%04d", call);
    add(fixed_format_line(std::string("CALL '") + name + "'."), call % 2);
    // add has already counted the CALL line, so line is its own number. The names are all
    // different, hence a count of 1 each.
    expected.push_back({name, static_cast<std::uint32_t>(line), 1});
  }
  ScanRun run;
  EXPECT_EQ(expected, run.calls_of(run.scan("PGMA.CBL", bytes)));
}

TEST(CallRecognition, TwoProgramsInOneFileShareItsEntry) {
  ScanRun run;
  const std::size_t program = run.scan_lines({
      fixed_format_line("IDENTIFICATION DIVISION."),
      fixed_format_line("PROGRAM-ID. FIRST."),
      HEADER,
      fixed_format_line("CALL 'SUBA'."),
      fixed_format_line("END PROGRAM FIRST."),
      fixed_format_line("IDENTIFICATION DIVISION."),
      fixed_format_line("PROGRAM-ID. SECOND."),
      HEADER,
      fixed_format_line("CALL 'SUBB'."),
      fixed_format_line("CALL 'SUBA'."),
  });
  EXPECT_EQ(1u, run.programs->program_count);
  EXPECT_EQ((std::vector<Recorded>{{"SUBA", 4, 2}, {"SUBB", 9, 1}}),
            run.calls_of(program));
}

TEST(CallRecognition, FilesWithoutCallsKeepAnEmptyRange) {
  ScanRun run;
  // A first program with calls, so that name_count is not 0 when the
  // others are scanned.
  run.scan("PGMB.CBL", crlf_lines({HEADER, fixed_format_line("CALL 'SUBX'."),
                                   fixed_format_line("CALL 'SUBY'.")}));
  const std::vector<std::vector<std::string>> files = {
      {fixed_format_line("CALL 'SUBA'.")},  // no header
      {HEADER, fixed_format_line("DISPLAY 'A'.")}, {},
      {HEADER, fixed_format_line("CALL")},  // a blank name only
      {HEADER, fixed_format_line("CALL ''.")},
  };
  for (const std::vector<std::string>& lines : files) {
    SCOPED_TRACE(lines.empty() ? std::string("empty file") : lines.back());
    const std::size_t program = run.scan("PGMA.CBL", crlf_lines(lines));
    EXPECT_EQ(0u, run.programs->entries[program].first_entry);
    EXPECT_EQ(0u, run.programs->entries[program].last_entry);
    // Still the two names of PGMB: a blank operand takes no entry.
    EXPECT_EQ(2u, run.names->name_count);
  }
  EXPECT_EQ((std::vector<Recorded>{{"SUBX", 2, 1}, {"SUBY", 3, 1}}),
            run.calls_of(1));
}

TEST(CallRecognition, RangesFollowTheOrderOfTheFiles) {
  ScanRun run;
  run.scan("PGMB.CBL", crlf_lines({HEADER, fixed_format_line("CALL 'SUBX'.")}));
  run.scan("PGMA.CBL", crlf_lines({HEADER, fixed_format_line("CALL 'SUBY'."),
                                   fixed_format_line("CALL 'SUBX'.")}));
  ASSERT_EQ(2u, run.programs->program_count);
  EXPECT_EQ("PGMB", trimmed(run.programs->entries[1].base_name));
  EXPECT_EQ("PGMA", trimmed(run.programs->entries[2].base_name));
  EXPECT_EQ(1u, run.programs->entries[1].first_entry);
  EXPECT_EQ(1u, run.programs->entries[1].last_entry);
  EXPECT_EQ(2u, run.programs->entries[2].first_entry);
  EXPECT_EQ(3u, run.programs->entries[2].last_entry);
  // SUBX gets a second entry here, with its own line and count, because names are merged only
  // within one program.
  EXPECT_EQ((std::vector<Recorded>{{"SUBY", 2, 1}, {"SUBX", 3, 1}}),
            run.calls_of(2));
}

TEST(CallRecognition, OverflowEndsTheScanAndLeavesTheRangeEmpty) {
  ScanRun run;
  std::vector<std::string> lines{HEADER};
  // Fills all entries but one with different names, leaving room for a single new name in the next
  // file.
  for (std::size_t i = 1; i < NAME_TABLE_CAPACITY; ++i) {
    char call[32];
    std::snprintf(call, sizeof call, "CALL 'S%04zu'.", i);
    lines.push_back(fixed_format_line(call));
  }
  run.scan("FILLER.CBL", crlf_lines(lines));
  ASSERT_EQ(NAME_TABLE_CAPACITY - 1, run.names->name_count);
  ASSERT_EQ(NAME_TABLE_CAPACITY - 1, run.programs->entries[1].last_entry);
  ASSERT_EQ("", run.shown);

  const std::size_t partly = run.scan(
      "PGMA.CBL", crlf_lines({HEADER,
                              fixed_format_line("CALL 'SUBA'."),  // the 4000th
                              fixed_format_line("CALL 'SUBA'."),
                              fixed_format_line("CALL 'SUBB'."),  // overflows
                              fixed_format_line("CALL 'SUBA'."),
                              fixed_format_line("CALL 'SUBC'.")}));
  EXPECT_EQ(">>>>> Internal Table Overflow\r\n", run.shown);
  EXPECT_EQ(4u, run.reader.line_number);  // nothing after SUBB was read
  EXPECT_EQ(NAME_TABLE_CAPACITY, run.names->name_count);
  EXPECT_EQ(NAME_TABLE_CAPACITY, run.programs->entries[partly].first_entry);
  EXPECT_EQ(0u, run.programs->entries[partly].last_entry);
  // The second SUBA found its entry in the full table and was counted; only a new name overflows.
  EXPECT_EQ(2u, run.names->entries[NAME_TABLE_CAPACITY].call_count);

  run.shown.clear();
  // SUBA is in the table, but for the program before, so this call needs a new entry and overflows
  // at once. first_entry therefore stays 0, unlike in the partly recorded program.
  const std::size_t none = run.scan(
      "PGMB.CBL", crlf_lines({HEADER, fixed_format_line("CALL 'SUBA'."),
                              fixed_format_line("CALL 'SUBD'.")}));
  EXPECT_EQ(">>>>> Internal Table Overflow\r\n", run.shown);
  EXPECT_EQ(0u, run.programs->entries[none].first_entry);
  EXPECT_EQ(0u, run.programs->entries[none].last_entry);
  EXPECT_EQ(NAME_TABLE_CAPACITY, run.names->name_count);
}

}  // namespace
}  // namespace tabulon
