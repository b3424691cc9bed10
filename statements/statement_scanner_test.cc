#include "statements/statement_scanner.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statements/test_tokens.h"

namespace tabulon {
namespace {

using testing::calls_text;
using testing::programs_text;
using testing::scan_tokens;
using testing::TokenFiles;
using testing::tokens_of;
using testing::warnings_text;

struct Case {
  std::string_view text;
  std::string_view expected;  // calls_text of the text's calls
};

// Each text is a whole source without PROGRAM-ID, so its unit is "T".
void expect_calls(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, calls_text(scan_tokens(tokens_of(c.text))));
  }
}

TEST(CallRecognition, ReadsEveryFormOfCall) {
  const Case cases[] = {
      {"CALL 'SUB1'.", "T>SUB1 call @1:1"},
      {"  call \"sub1\" using a.", "T>sub1 call @1:3"},
      {"CALL 'SUB1   ' USING A.", "T>SUB1 call @1:1"},
      {"CALL 'AB CD'.", "T>AB CD call @1:1"},
      {"IF A = 1 CALL 'X' END-IF.", "T>X call @1:10"},
      {"READ F AT END CALL 'X' END-READ.", "T>X call @1:15"},
      {"EVALUATE A WHEN 1 CALL 'X' WHEN OTHER CALL 'Y' END-EVALUATE.",
       "T>X call @1:19; T>Y call @1:39"},
      {"MOVE 1 TO A\n    CALL\n      'SUB1'\n    USING A.", "T>SUB1 call @2:5"},
      {"CALL 'A' ON EXCEPTION CALL 'B' END-CALL.",
       "T>A call @1:1; T>B call @1:23"},
      {"CALL WS-PGM USING A.", "T>WS-PGM call unknown WS-PGM<none @1:1"},
      {"CALL WS-PGM OF WS-AREA USING A.",
       "T>WS-PGM call unknown WS-PGM<none @1:1"},
      {"CALL PGM-TAB (I) USING A.", "T>PGM-TAB call unknown PGM-TAB<none @1:1"},
      {"CALL WS-PGM\nDISPLAY 'X'.", "T>WS-PGM call unknown WS-PGM<none @1:1"},
      {"CALL WS-PGM END-CALL", "T>WS-PGM call unknown WS-PGM<none @1:1"},
  };
  expect_calls(cases);
}

// Every FUNCTION of procedure code but an intrinsic's is a site (the
// graph keeps those of the tree's FUNCTION-IDs), at the word FUNCTION,
// and leaves the statement around it as it reads it.
TEST(FunctionSites, ReadsEveryInvocationAtTheWordFunction) {
  const Case cases[] = {
      {"COMPUTE X = FUNCTION ADD-TAX(A) + FUNCTION LENGTH(B).",
       "T>ADD-TAX function @1:13"},
      {"DISPLAY FUNCTION CURRENT-DATE FUNCTION GET-DATE.",
       "T>GET-DATE function @1:31"},
      {"DISPLAY function\n  add-tax (A).", "T>add-tax function @1:9"},
      {"MOVE FUNCTION F(1) TO P. CALL P.",
       "T>F function @1:6; T>P call unknown P<none @1:26"},
      {"CALL 'X' USING FUNCTION F(A). CALL 'Y'.",
       "T>X call @1:1; T>F function @1:16; T>Y call @1:31"},
      {"IF FUNCTION F(A) = 1 CALL 'X' END-IF.",
       "T>F function @1:4; T>X call @1:22"},
  };
  expect_calls(cases);
}

TEST(FunctionSites, ReadsNoSiteWhereNoFunctionIsInvoked) {
  const Case cases[] = {
      // The REPOSITORY paragraph declares functions.
      {"ENVIRONMENT DIVISION.\nCONFIGURATION SECTION.\nREPOSITORY.\n"
       "FUNCTION ADD-TAX\nFUNCTION ALL INTRINSIC.\nPROCEDURE DIVISION.\n"
       "CALL 'X'.",
       "T>X call @7:1"},
      {"DATA DIVISION.\n78 W VALUE FUNCTION F.\nPROCEDURE DIVISION.", ""},
      {"FUNCTION-ID. F.\nPROCEDURE DIVISION.\nEND FUNCTION F.", ""},
      {"EXEC SQL SELECT FUNCTION X END-EXEC.", ""},
      {"DISPLAY FUNCTION.", ""},
      {"DISPLAY FUNCTION 'X'.", ""},
      {"DISPLAY FUNCTION CALL 'X'.", "T>X call @1:18"},
  };
  expect_calls(cases);
}

// A prototype that a REPOSITORY paragraph declares is invoked by its
// name and arguments, without the word FUNCTION, in its unit and the
// units nested in it; INTRINSIC names and a paragraph of the same name
// are no invocation.
TEST(FunctionSites, ReadsAPrototypesNameWithItsArgumentsAsAnInvocation) {
  const std::string_view repository =
      "ENVIRONMENT DIVISION.\nCONFIGURATION SECTION.\nREPOSITORY.\n"
      "FUNCTION ADD-TAX AS 'addtax'\nFUNCTION LENGTH UPPER-CASE INTRINSIC\n"
      "FUNCTION Round-Up FUNCTION TRIM.\nDATA DIVISION.\nPROCEDURE DIVISION.\n";
  const Case cases[] = {
      {"COMPUTE X = ADD-TAX(A) + LENGTH(B) + ROUND-UP (C).",
       "T>ADD-TAX function @9:13; T>ROUND-UP function @9:38"},
      {"COMPUTE X = FUNCTION ADD-TAX(A).", "T>ADD-TAX function @9:13"},
      {"PERFORM ADD-TAX. MOVE add-tax\n(1) TO Y.",
       "T>add-tax function @9:23"},
      {"DISPLAY UPPER-CASE('x') ADD-TAX.", ""},
      // A prototype of an intrinsic's name is the unit's function.
      {"DISPLAY FUNCTION TRIM(1) FUNCTION trim (2) FUNCTION UPPER-CASE(3).",
       "T>TRIM function @9:9; T>trim function @9:26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = std::string(repository) + std::string(c.text);
    EXPECT_EQ(c.expected, calls_text(scan_tokens(tokens_of(text))));
  }
  // FUNCTION ALL INTRINSIC declares no prototype; a nested unit sees its
  // outer unit's, the unit after the outer one's END PROGRAM does not.
  const FileResult result = scan_tokens(tokens_of(
      "PROGRAM-ID. A.\nENVIRONMENT DIVISION.\nREPOSITORY.\n"
      "FUNCTION ALL INTRINSIC FUNCTION F.\nPROCEDURE DIVISION.\n"
      "DISPLAY LENGTH(X).\nPROGRAM-ID. B.\nPROCEDURE DIVISION.\n"
      "DISPLAY F(1).\nEND PROGRAM B.\nEND PROGRAM A.\nPROGRAM-ID. C.\n"
      "PROCEDURE DIVISION.\nDISPLAY F(1).\nEND PROGRAM C."));
  EXPECT_EQ("B>F function @9:9", calls_text(result));
  EXPECT_EQ("", warnings_text(result));
}

TEST(TransidSites, ReadsTheTransactionOfReturnStartAndRun) {
  const Case cases[] = {
      {"EXEC CICS RETURN TRANSID('MENU') END-EXEC.", "T>MENU transid @1:1"},
      {"EXEC CICS RETURN END-EXEC.", ""},
      {"EXEC CICS RETURN COMMAREA(A) LENGTH(9) END-EXEC.", ""},
      {"EXEC CICS START TRANSID('PRNT') INTERVAL(0) END-EXEC.",
       "T>PRNT transid @1:1"},
      {"exec cics run transid('ab12') end-exec.", "T>ab12 transid @1:1"},
      {"EXEC CICS RETURN TRANSID(WS-TRAN) COMMAREA(X) END-EXEC.",
       "T>WS-TRAN transid unknown WS-TRAN<none @1:1"},
      {"01 T PIC X(4) VALUE 'BKMN'.\nPROCEDURE DIVISION.\n"
       "EXEC CICS RUN TRANSID(T) END-EXEC.",
       "T>BKMN transid resolved T<value T.cbl:1 @3:1"},
      {"EXEC CICS RETURN TRANSID('MENU').", "T>MENU transid @1:1"},
  };
  expect_calls(cases);
}

TEST(CallRecognition, SkipsCallConventionsBeforeTheTarget) {
  const Case cases[] = {
      {"CALL STATIC 'S1'.", "T>S1 call @1:1"},
      {"CALL STDCALL 'S1'.", "T>S1 call @1:1"},
      {"call winapi 'S1'.", "T>S1 call @1:1"},
      {"CALL PASCAL CDECL 'S1'.", "T>S1 call @1:1"},
      {"CALL FASTCALL WS-P.", "T>WS-P call unknown WS-P<none @1:1"},
      {"CALL MY-CONVENTION 'S1'.", "T>S1 call @1:1"},
      {"CALL STATIC.", "T> malformed @1:1"},
  };
  expect_calls(cases);
}

TEST(CallRecognition, ReportsACallWithoutTargetAsMalformed) {
  const Case cases[] = {
      {"CALL.", "T> malformed @1:1"},
      {"CALL USING A.", "T> malformed @1:1"},
      {"call using a.", "T> malformed @1:1"},
      {"CALL\n    Display 'X'.", "T> malformed @1:1"},
      {"CALL END-CALL.", "T> malformed @1:1"},
      {"CALL\n   DISPLAY 'X'.", "T> malformed @1:1"},
      {"CALL X'C1C2'.", "T> malformed @1:1"},
      {"CALL ''.", "T> malformed @1:1"},
      {"CALL '   '.", "T> malformed @1:1"},
      {"CALL (A).", "T> malformed @1:1"},
      {"CALL", "T> malformed @1:1"},
      {"EXEC CICS LINK COMMAREA(A) END-EXEC.", "T> malformed @1:1"},
      {"EXEC CICS XCTL PROGRAM() END-EXEC.", "T> malformed @1:1"},
      {"EXEC CICS LINK PROGRAM('') END-EXEC.", "T> malformed @1:1"},
  };
  expect_calls(cases);
}

TEST(CallRecognition, IgnoresWhatOnlyLooksLikeACall) {
  const std::string_view texts[] = {
      "END-CALL.",
      "CALL-X.\n    PERFORM CALL-X.",
      "DISPLAY 'CALL X'.",
      "MOVE 'CALL' TO CALL-NAME.",
      "EXEC SQL CALL PROC1 (:A) END-EXEC.",
      "EXEC CICS SEND TEXT FROM('CALL') END-EXEC.",
      "EXEC CICS START PROGRAM('SUB1') END-EXEC.",
      "CANCEL 'SUB1'.",
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ("", calls_text(scan_tokens(tokens_of(text))));
  }
}

TEST(CicsRecognition, ReadsLinkAndXctlWithOptionsInAnyOrder) {
  const Case cases[] = {
      {"EXEC CICS LINK PROGRAM('SUB1') COMMAREA(WS-C) END-EXEC.",
       "T>SUB1 link @1:1"},
      {"    EXEC CICS XCTL COMMAREA(WS-C)\n"
       "         LENGTH(LENGTH OF WS-C)\n"
       "         PROGRAM ( 'SUB2' )\n"
       "    END-EXEC.",
       "T>SUB2 xctl @1:5"},
      {"exec cics link\n program(ws-pgm)\n end-exec.",
       "T>ws-pgm link unknown ws-pgm<none @1:1"},
      {"EXEC CICS LINK PROGRAM(PGM-TAB(I)) SYSID('A') END-EXEC.",
       "T>PGM-TAB link unknown PGM-TAB<none @1:1"},
      {"EXEC CICS XCTL PROGRAM(WS-PGM OF WS-AREA) END-EXEC.",
       "T>WS-PGM xctl unknown WS-PGM<none @1:1"},
      {"EXECUTE CICS XCTL PROGRAM('SUB3') END-EXEC.", "T>SUB3 xctl @1:1"},
      {"eXeC cIcS LiNk PrOgRaM('S4') End-Exec.", "T>S4 link @1:1"},
      {"IF A EXEC CICS LINK PROGRAM('S1') END-EXEC ELSE CALL 'S2' END-IF.",
       "T>S1 link @1:6; T>S2 call @1:49"},
  };
  expect_calls(cases);
}

TEST(CicsRecognition, EndsAnUnterminatedExecBlockWithAWarning) {
  struct ExecCase {
    std::string_view text;
    std::string_view calls;
    std::string_view warnings;
  };
  const ExecCase cases[] = {
      {"EXEC CICS LINK PROGRAM('A').\nCALL 'B'.",
       "T>A link @1:1; T>B call @2:1", "T.cbl:1: EXEC block without END-EXEC"},
      {"EXEC SQL SELECT A INTO :B FROM C.\nCALL 'B'.", "T>B call @2:1",
       "T.cbl:1: EXEC block without END-EXEC"},
      {"EXEC SQL COMMIT\nEXEC CICS XCTL PROGRAM('B') END-EXEC.",
       "T>B xctl @2:1", "T.cbl:1: EXEC block without END-EXEC"},
      {"EXEC CICS XCTL PROGRAM('B')", "T>B xctl @1:1",
       "T.cbl:1: EXEC block without END-EXEC"},
      {"EXEC CICS LINK PROGRAM('A')\nPROGRAM-ID. P.\nCALL 'B'.",
       "P>A link @1:1; P>B call @3:1", "T.cbl:1: EXEC block without END-EXEC"},
  };
  for (const ExecCase& c : cases) {
    SCOPED_TRACE(c.text);
    const FileResult result = scan_tokens(tokens_of(c.text));
    EXPECT_EQ(c.calls, calls_text(result));
    EXPECT_EQ(c.warnings, warnings_text(result));
  }
}

struct UnitCase {
  std::string_view text;
  std::string_view programs;
  std::string_view calls;
  std::string_view warnings;
};

void expect_units(const UnitCase& c, const TokenFiles& files = {}) {
  SCOPED_TRACE(c.text);
  const FileResult result = scan_tokens(tokens_of(c.text), files);
  EXPECT_EQ(c.programs, programs_text(result));
  EXPECT_EQ(c.calls, calls_text(result));
  EXPECT_EQ(c.warnings, warnings_text(result));
}

TEST(ProgramUnits, ReadsEveryFormOfProgramId) {
  const UnitCase cases[] = {
      {"IDENTIFICATION DIVISION.\nPROGRAM-ID. MAIN.\nPROCEDURE DIVISION.\n"
       "CALL 'X'.",
       "MAIN@2", "MAIN>X call @4:1", ""},
      {"PROGRAM-ID MAIN.", "MAIN@1", "", ""},
      {"program-id. 'Main-1'.", "Main-1@1", "", ""},
      {"PROGRAM-ID. \"MAIN  \".", "MAIN@1", "", ""},
      {"PROGRAM-ID. MAIN IS COMMON PROGRAM.\nCALL 'X'.", "MAIN@1",
       "MAIN>X call @2:1", ""},
      {"PROGRAM-ID. MAIN IS INITIAL.", "MAIN@1", "", ""},
      {"PROGRAM-ID. MAIN RECURSIVE.", "MAIN@1", "", ""},
      {"PROGRAM-ID. MAIN AS 'main-ext'.", "MAIN@1 entry main-ext:1", "", ""},
      {"PROGRAM-ID.\n    MAIN.", "MAIN@1", "", ""},
      {"PROGRAM-ID. .\nCALL 'X'.", "T@1", "T>X call @2:1",
       "T.cbl:1: PROGRAM-ID without a name"},
      // A header or keyword after PROGRAM-ID is no name.
      {"PROGRAM-ID.\nPROCEDURE DIVISION.\nCALL 'X'.", "T@1", "T>X call @3:1",
       "T.cbl:1: PROGRAM-ID without a name"},
      {"PROGRAM-ID.\nENVIRONMENT DIVISION.", "T@1", "",
       "T.cbl:1: PROGRAM-ID without a name"},
      {"PROGRAM-ID.\nDATA DIVISION.", "T@1", "",
       "T.cbl:1: PROGRAM-ID without a name"},
      {"PROGRAM-ID.\nIDENTIFICATION DIVISION.", "T@1", "",
       "T.cbl:1: PROGRAM-ID without a name"},
      {"PROGRAM-ID. WORKING-STORAGE SECTION.", "T@1", "",
       "T.cbl:1: PROGRAM-ID without a name"},
      {"PROGRAM-ID.\nCALL 'X'.", "T@1", "T>X call @2:1",
       "T.cbl:1: PROGRAM-ID without a name"},
      {"PROGRAM-ID.\nPROGRAM-ID. B.", "B@2", "",
       "T.cbl:1: PROGRAM-ID without a name"},
      // A literal names a program whatever it holds.
      {"PROGRAM-ID. 'DATA'.", "DATA@1", "", ""},
  };
  for (const UnitCase& c : cases) expect_units(c);
}

TEST(ProgramUnits, NamesCutByTheReaderAreWarned) {
  struct CutCase {
    std::string_view text;
    std::size_t cut;  // the token the reader cut
    std::string_view warnings;
  };
  const std::string cut = "T.cbl:1: name longer than 4096 bytes, cut";
  const CutCase cases[] = {
      {"CALL 'AB'.", 1, cut},
      {"CALL STATIC 'AB'.", 2, cut},
      {"CALL WS-NAME.", 1, cut},
      {"PROGRAM-ID. AB.", 2, cut},
      {"PROGRAM-ID. 'AB'.", 2, cut},
      {"EXEC CICS LINK PROGRAM('AB') END-EXEC.", 5, cut},
      {"EXEC CICS XCTL PROGRAM(WS-NAME) END-EXEC.", 5, cut},
      // Text that names no program.
      {"DISPLAY 'AB'.", 1, ""},
      {"CALL 'A' USING 'AB'.", 3, ""},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Token> tokens = tokens_of(c.text);
    ASSERT_LT(c.cut, tokens.size());
    tokens[c.cut].cut = true;
    EXPECT_EQ(c.warnings, warnings_text(scan_tokens(tokens)));
  }
}

TEST(ProgramUnits, CallsCountOnlyInTheProcedureDivision) {
  const UnitCase cases[] = {
      {"IDENTIFICATION DIVISION.\nPROGRAM-ID. P.\nREMARKS. CALL 'A'.\n"
       "ENVIRONMENT DIVISION.\nCALL 'B'.\nDATA DIVISION.\nCALL 'C'.\n"
       "EXEC CICS LINK PROGRAM('D') END-EXEC.\n"
       "PROCEDURE DIVISION.\nCALL 'E'.\n"
       "EXEC CICS XCTL PROGRAM('F') END-EXEC.",
       "P@2", "P>E call @10:1; P>F xctl @11:1", ""},
      {"ID DIVISION.\nPROGRAM-ID. P.\nCALL 'A'.", "P@2", "", ""},
      // Text with no division header, like a fragment, is procedure code.
      {"CALL 'A'.", "T@1", "T>A call @1:1", ""},
      {"PROGRAM-ID. P.\nCALL 'A'.", "P@1", "P>A call @2:1", ""},
      // After a nested unit's END PROGRAM its parent's procedure goes on.
      {"PROGRAM-ID. A.\nPROCEDURE DIVISION.\nPROGRAM-ID. B.\n"
       "DATA DIVISION.\nCALL 'X'.\nEND PROGRAM B.\nCALL 'Y'.\n"
       "END PROGRAM A.",
       "A@1; B@3 in A", "A>Y call @7:1", ""},
      // ID names a data item as well.
      {"PROCEDURE DIVISION.\nCALL ID.", "T@1", "T>ID call unknown ID<none @2:1",
       ""},
  };
  for (const UnitCase& c : cases) expect_units(c);
}

TEST(ProgramUnits, TellsNestedFromConsecutiveUnits) {
  const UnitCase cases[] = {
      {"PROGRAM-ID. A.\nCALL 'X'.\nEND PROGRAM A.\n"
       "PROGRAM-ID. B.\nCALL 'Y'.\nEND PROGRAM B.",
       "A@1; B@4", "A>X call @2:1; B>Y call @5:1", ""},
      {"PROGRAM-ID. A.\nCALL 'X'.\nPROGRAM-ID. B.\nCALL 'Y'.\n"
       "END PROGRAM B.\nCALL 'Z'.\nEND PROGRAM A.",
       "A@1; B@3 in A", "A>X call @2:1; B>Y call @4:1; A>Z call @6:1", ""},
      {"PROGRAM-ID. A.\nPROGRAM-ID. B.\nPROGRAM-ID. C.\nCALL 'X'.\n"
       "END PROGRAM C.\nEND PROGRAM B.\nEND PROGRAM A.",
       "A@1; B@2 in A; C@3 in B", "C>X call @4:1", ""},
      {"PROGRAM-ID. A.\nCALL 'X'.\nPROGRAM-ID. B.\nCALL 'Y'.", "A@1; B@3",
       "A>X call @2:1; B>Y call @4:1", "T.cbl:1: missing END PROGRAM A"},
      {"PROGRAM-ID. A.\nPROGRAM-ID. B.\nCALL 'Y'.\nEND PROGRAM B.", "A@1; B@2",
       "B>Y call @3:1", "T.cbl:1: missing END PROGRAM A"},
      {"PROGRAM-ID. A.\nPROGRAM-ID. B.\nPROGRAM-ID. C.", "A@1; B@2; C@3", "",
       "T.cbl:2: missing END PROGRAM B; T.cbl:1: missing END PROGRAM A"},
      {"PROGRAM-ID. A.\nPROGRAM-ID. B.\nCALL 'Y'.\nEND PROGRAM A.",
       "A@1; B@2 in A", "B>Y call @3:1", "T.cbl:4: missing END PROGRAM B"},
      {"PROGRAM-ID. A.\nPROGRAM-ID. B.\nPROGRAM-ID. C.\nEND PROGRAM C.\n"
       "END PROGRAM A.",
       "A@1; B@2 in A; C@3 in A", "", "T.cbl:5: missing END PROGRAM B"},
      {"program-id. Main.\nend program MAIN.\nPROGRAM-ID. B.", "Main@1; B@3",
       "", ""},
      {"PROGRAM-ID. A.\nCALL 'X'.\nEND PROGRAM B.\nCALL 'Y'.", "A@1",
       "A>X call @2:1; A>Y call @4:1",
       "T.cbl:3: END PROGRAM B does not match PROGRAM-ID A; "
       "T.cbl:4: call after END PROGRAM A is counted as A's"},
      {"END PROGRAM A.\nCALL 'X'.", "T@1", "T>X call @2:1",
       "T.cbl:1: END PROGRAM A without PROGRAM-ID"},
  };
  for (const UnitCase& c : cases) expect_units(c);
}

TEST(ProgramUnits, AddsEntryNamesToTheirUnit) {
  const UnitCase cases[] = {
      {"PROGRAM-ID. A.\nENTRY 'A1' USING X.\nENTRY 'a1'.\nENTRY 'A2  '.",
       "A@1 entry A1:2,A2:4", "", ""},
      {"PROGRAM-ID. A.\nPROGRAM-ID. B.\nENTRY 'B1'.\nEND PROGRAM B.\n"
       "ENTRY 'A1'.\nEND PROGRAM A.",
       "A@1 entry A1:5; B@2 in A entry B1:3", "", ""},
      {"ENTRY 'E1'.", "T@1 entry E1:1", "", ""},
      {"PROGRAM-ID. A.\nENTRY WS-NAME.", "A@1", "", ""},
      {"PROGRAM-ID. A.\nSET WS-PTR TO ENTRY 'OTHER'.\nCALL WS-PTR.", "A@1",
       "A>WS-PTR call unknown WS-PTR<none @3:1", ""},
  };
  for (const UnitCase& c : cases) expect_units(c);
}

TEST(ProgramUnits, ReadsUserDefinedFunctionsAsUnitsOfTheirOwn) {
  // A file of functions: each FUNCTION-ID is a unit up to its END
  // FUNCTION, and its calls are its own, not the file's or the next
  // unit's.
  const FileResult result = scan_tokens(tokens_of(
      "FUNCTION-ID. rss-parser.\nPROCEDURE DIVISION.\nCALL 'X'.\n"
      "END FUNCTION rss-parser.\nPROGRAM-ID. MAIN.\nPROCEDURE DIVISION.\n"
      "CALL 'Y'.\nEND PROGRAM MAIN."));
  EXPECT_EQ("rss-parser@1; MAIN@5", programs_text(result));
  EXPECT_EQ("rss-parser>X call @3:1; MAIN>Y call @7:1", calls_text(result));
  EXPECT_EQ("", warnings_text(result));
  ASSERT_EQ(2u, result.programs.size());
  EXPECT_TRUE(result.programs[0].function);
  EXPECT_FALSE(result.programs[1].function);
}

TEST(ProgramUnits, NamesAFileWithoutProgramIdAfterItsBaseName) {
  struct NameCase {
    std::string_view path;
    std::string_view programs;
  };
  const NameCase cases[] = {
      {"PAY.cbl", "PAY@1"},
      {"src/app/PAY.V2.cbl", "PAY@1"},
      {"NOEXT", "NOEXT@1"},
      {"dir.d/.cbl", ".cbl@1"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    TokenFiles files;
    files.files = {std::string(c.path)};
    const FileResult result = scan_tokens(tokens_of("CALL 'X'."), files);
    EXPECT_EQ(c.programs, programs_text(result));
    ASSERT_EQ(1u, result.sites.size());
    EXPECT_EQ(c.path, result.programs[0].defined_at.file);
  }
}

TEST(DynamicTargets, ResolvesFromValueMoveAndConstants) {
  const Case cases[] = {
      {"01 WS-PGM PIC X(8) VALUE 'SUB1'.\nPROCEDURE DIVISION.\nCALL WS-PGM.",
       "T>SUB1 call resolved WS-PGM<value T.cbl:1 @3:1"},
      {"DATA DIVISION.\nWORKING-STORAGE SECTION.\n01 WS-AREA.\n"
       "   05 WS-PGM PIC X(8)\n      VALUE IS 'SUB1'.\n"
       "PROCEDURE DIVISION.\nCALL WS-PGM OF WS-AREA.",
       "T>SUB1 call resolved WS-PGM<value T.cbl:5 @7:1"},
      {"77 P PIC X(8) VALUES ARE 'S77'.\nPROCEDURE DIVISION. CALL P.",
       "T>S77 call resolved P<value T.cbl:1 @2:21"},
      {"78 P VALUE 'S78'.\nPROCEDURE DIVISION. CALL P.",
       "T>S78 call resolved P<value T.cbl:1 @2:21"},
      {"1 p pic x(8) value 'Sub1   '.\nPROCEDURE DIVISION. CALL P.",
       "T>Sub1 call resolved P<value T.cbl:1 @2:21"},
      {"01 F PIC X.\n  88 P VALUE 'NOTME'.\nPROCEDURE DIVISION. CALL P.",
       "T>P call unknown P<none @3:21"},
      // `&` joins literals into one.
      {"01 P PIC X(8) VALUE 'AB  ' & 'CD' & 'E'.\nPROCEDURE DIVISION. "
       "CALL P.",
       "T>AB  CDE call resolved P<value T.cbl:1 @2:21"},
      {"01 P VALUE 'AB' & 'CD'\nPROCEDURE DIVISION.\nCALL P.",
       "T>ABCD call resolved P<value T.cbl:1 @3:1"},
      {"PROCEDURE DIVISION.\nMOVE 'AB' & 'CD' TO WS-P.\nCALL WS-P.",
       "T>ABCD call resolved WS-P<move T.cbl:2 @3:1"},
      // The next run of the unit starts with what this one left.
      {"PROCEDURE DIVISION.\nCALL WS-P.\nMOVE 'LATE' TO WS-P.",
       "T>LATE call open WS-P<move T.cbl:3 @2:1; "
       "T>WS-P call open WS-P<none @2:1"},
      {"PROCEDURE DIVISION.\nMOVE 'S1' TO WS-A WS-P, WS-B.\nCALL WS-P.",
       "T>S1 call resolved WS-P<move T.cbl:2 @3:1"},
      {"PROCEDURE DIVISION.\nMOVE 'S1' TO WS-A\nInitialize WS-P.\nCALL WS-P.",
       "T>WS-P call unknown WS-P<none @4:1"},
      {"PROCEDURE DIVISION.\nIF A MOVE 'S1' TO WS-P OF WS-AREA ELSE\n"
       "MOVE 'S2' TO WS-B WS-P IN WS-AREA END-IF. CALL WS-P.",
       "T>S1 call resolved WS-P<move T.cbl:2 @3:43; "
       "T>S2 call resolved WS-P<move T.cbl:3 @3:43"},
      {"PROCEDURE DIVISION.\nMOVE 'S1' TO PGM-TAB(I).\nCALL PGM-TAB(J).",
       "T>S1 call open PGM-TAB<move T.cbl:2 @3:1; "
       "T>PGM-TAB call open PGM-TAB<none @3:1"},
      {"01 LIT-MENU PIC X(8) VALUE 'MENU'.\n01 TO-PGM PIC X(8).\n"
       "PROCEDURE DIVISION.\nMOVE LIT-MENU TO TO-PGM.\n"
       "EXEC CICS XCTL PROGRAM(TO-PGM) END-EXEC.",
       "T>MENU xctl resolved TO-PGM<move LIT-MENU value T.cbl:1 @5:1"},
      {"01 LIT-MENU PIC X(8) VALUE 'MENU'.\nPROCEDURE DIVISION.\n"
       "MOVE LIT-MENU TO TO-PGM.\nMOVE 'OTHER' TO LIT-MENU.\n"
       "CALL TO-PGM.",
       // LIT-MENU keeps 'OTHER' for the next run of the unit.
       "T>OTHER call resolved TO-PGM<move-name T.cbl:3 move T.cbl:4 @5:1; "
       "T>MENU call resolved TO-PGM<move LIT-MENU value T.cbl:1 @5:1"},
      {"01 FROM-PGM PIC X(8) VALUE 'SELF'.\nPROCEDURE DIVISION.\n"
       "MOVE 'A' TO FROM-PGM.\nMOVE FROM-PGM TO TO-PGM.\n"
       "EXEC CICS LINK PROGRAM(TO-PGM) END-EXEC.",
       "T>A link resolved TO-PGM<move-name T.cbl:4 move T.cbl:3 @5:1"},
      {"PROCEDURE DIVISION.\nMOVE SPACES TO P. MOVE ALL 'X' TO P.\n"
       "MOVE CORR A TO P. MOVE FUNCTION UPPER-CASE('s') TO P. CALL P.",
       "T>P call unknown P<none @3:55"},
      {"01 ws-pgm value 'X1'.\nPROCEDURE DIVISION. CALL WS-PGM.",
       "T>X1 call resolved WS-PGM<value T.cbl:1 @2:21"},
  };
  expect_calls(cases);
}

TEST(DynamicTargets, GivesOneRecordPerDistinctLiteralInSourceOrder) {
  const std::string_view text =
      "01 P PIC X(8) VALUE 'Sub1'.\n"
      "01 K PIC X(8) VALUE 'SUB3'.\n"
      "PROCEDURE DIVISION.\n"
      "EVALUATE X\n"
      "WHEN 1 MOVE 'SUB1' TO P\n"
      "WHEN 2 MOVE 'SUB2 ' TO P\n"
      "WHEN 3 MOVE K TO P\n"
      "WHEN 4 MOVE 'sub2' TO P\n"
      "WHEN 5 MOVE 'sub3' TO P\n"
      "END-EVALUATE.\n"
      "CALL P.\n"
      "CALL 'Z'.\n";
  EXPECT_EQ(
      "T>Sub1 call resolved P<value T.cbl:1 @11:1; "
      "T>SUB2 call resolved P<move T.cbl:6 @11:1; "
      "T>SUB3 call resolved P<move K value T.cbl:2 @11:1; "
      "T>Z call @12:1",
      calls_text(scan_tokens(tokens_of(text))));
}

TEST(DynamicTargets, KeepsManyLiteralsDistinct) {
  // More literals than a name's facts are looked through one by one,
  // each moved twice in different case on branches of their own, and
  // among them a constant whose value is one of them. P has no VALUE, so
  // what it holds on the branch that moves nothing is not known.
  std::string text =
      "01 K VALUE 'S3'.\nPROCEDURE DIVISION.\nEVALUATE X\n";
  std::string expected;
  for (int round = 0; round < 2; ++round) {
    for (int i = 1; i <= 12; ++i) {
      const std::string literal = (round == 0 ? "S" : "s") + std::to_string(i);
      text += "WHEN " + std::to_string(i) + " MOVE '" + literal + "' TO P\n";
      if (round == 0) {
        expected += "T>" + literal + " call open P<move T.cbl:" +
                    std::to_string(3 + i + (i > 6 ? 1 : 0)) + " @31:1; ";
      }
      if (i == 6) text += "WHEN 99 MOVE K TO P\n";
    }
  }
  text += "END-EVALUATE.\nCALL P.\n";
  expected += "T>P call open P<none @31:1; ";
  const FileResult result = scan_tokens(tokens_of(text));
  EXPECT_EQ(expected.substr(0, expected.size() - 2), calls_text(result));
}

TEST(DynamicTargets, ResolvesWithinTheUnitOfTheCall) {
  const UnitCase c = {
      "PROGRAM-ID. A.\n01 P VALUE 'FROM-A'.\nPROCEDURE DIVISION.\n"
      "CALL P.\n"
      "PROGRAM-ID. B.\nPROCEDURE DIVISION.\nMOVE 'FROM-B' TO P. CALL P.\n"
      "END PROGRAM B.\n"
      "CALL P.\nEND PROGRAM A.\n"
      "PROGRAM-ID. C.\nPROCEDURE DIVISION. CALL P.",
      "A@1; B@5 in A; C@11",
      "A>FROM-A call resolved P<value T.cbl:2 @4:1; "
      "B>FROM-B call resolved P<move T.cbl:7 @7:21; "
      "A>FROM-A call resolved P<value T.cbl:2 @9:1; "
      "C>P call unknown P<none @12:21",
      ""};
  expect_units(c);
}

TEST(DynamicTargets, KeepsTheFactsOfManyNamesApartFromUnitToUnit) {
  // More names than the first tables hold, and more facts than a store
  // keeps the storage of, in two units one after the other: each unit
  // resolves through its own names only.
  constexpr int NAMES = 10000;
  std::string text;
  std::string expected;
  int line = 0;
  const auto add_line = [&](const std::string& source) {
    text += source + "\n";
    return ++line;
  };
  for (const std::string unit : {"A", "B"}) {
    add_line("PROGRAM-ID. " + unit + ".");
    std::vector<int> value_line(NAMES);
    for (int i = 0; i < NAMES; ++i) {
      const std::string n = std::to_string(i);
      value_line[i] = add_line("01 N" + n + " VALUE '" + unit + n + "'.");
    }
    add_line("PROCEDURE DIVISION.");
    for (int i = 0; i < NAMES; ++i) {
      const std::string n = std::to_string(i);
      add_line("MOVE N" + n + " TO M" + n + ".");
    }
    if (unit == "A") add_line("MOVE 'ONLY-A' TO X.");
    const std::string last = std::to_string(NAMES - 1);
    const std::string second = "CALL N" + last + ". ";
    const int calls = add_line("CALL M7. " + second + "CALL X.");
    const std::string at = " @" + std::to_string(calls) + ":";
    const std::string third = std::to_string(10 + second.size());
    expected += unit + ">" + unit + "7 call resolved M7<move N7 value T.cbl:" +
                std::to_string(value_line[7]) + at + "1; ";
    expected += unit + ">" + unit + last + " call resolved N" + last +
                "<value T.cbl:" + std::to_string(value_line[NAMES - 1]) + at +
                "10; ";
    expected += unit == "A" ? "A>ONLY-A call resolved X<move T.cbl:" +
                                  std::to_string(calls - 1) + at + third + "; "
                            : "B>X call unknown X<none" + at + third + "; ";
    add_line("END PROGRAM " + unit + ".");
  }
  const FileResult result = scan_tokens(tokens_of(text));
  EXPECT_EQ(expected.substr(0, expected.size() - 2), calls_text(result));
}

TEST(CopyPositions, NamesTheCopybookAndItsChain) {
  TokenFiles files;
  files.files = {"MAIN.cbl", "copy/INNER.cpy", "copy/OUTER.cpy"};
  files.chains = {{}, {{0, 2}}, {{0, 2}, {1, 7}}};
  std::vector<Token> tokens = tokens_of(
      "PROGRAM-ID. MAIN.\n01 P PIC X(8).\nPROCEDURE DIVISION.\n");
  for (const auto& part : {tokens_of("MOVE 'SUB1' TO P.", 1, 1, 4),
                           tokens_of("CALL P.", 2, 2, 10),
                           tokens_of("CALL 'SUB2'.", 0, 0, 3)}) {
    tokens.insert(tokens.end(), part.begin(), part.end());
  }
  const FileResult result = scan_tokens(tokens, files);
  ASSERT_EQ(2u, result.sites.size());
  const CallSite& dynamic = result.sites[0];
  EXPECT_EQ("P", dynamic.target);
  ASSERT_EQ(1u, dynamic.values);
  const ResolvedValue& value = result.value_sets[1].values.at(0);
  EXPECT_EQ("SUB1", value.value);
  ASSERT_EQ(1u, value.from.size());
  EXPECT_EQ(StepHow::move, value.from[0].how);
  EXPECT_EQ("copy/INNER.cpy", value.from[0].at.file);
  EXPECT_EQ(4u, value.from[0].at.line);
  EXPECT_EQ("copy/OUTER.cpy", dynamic.at.file);
  EXPECT_EQ(10u, dynamic.at.line);
  ASSERT_EQ(2u, dynamic.copy_chain.size());
  EXPECT_EQ("MAIN.cbl", dynamic.copy_chain[0].file);
  EXPECT_EQ(2u, dynamic.copy_chain[0].line);
  EXPECT_EQ("copy/INNER.cpy", dynamic.copy_chain[1].file);
  EXPECT_EQ(7u, dynamic.copy_chain[1].line);
  EXPECT_EQ("MAIN.cbl", result.sites[1].at.file);
  EXPECT_TRUE(result.sites[1].copy_chain.empty());
}

TEST(CopyPositions, KeepsTheChainOfAProgramIdFromACopybook) {
  TokenFiles files;
  files.files = {"MAIN.cbl", "HEAD.cpy"};
  files.chains = {{}, {{0, 5}}};
  const FileResult result =
      scan_tokens(tokens_of("PROGRAM-ID. SUB.", 1, 1, 2), files);
  ASSERT_EQ(1u, result.programs.size());
  EXPECT_EQ("HEAD.cpy", result.programs[0].defined_at.file);
  EXPECT_EQ(2u, result.programs[0].defined_at.line);
  ASSERT_EQ(1u, result.programs[0].copy_chain.size());
  EXPECT_EQ("MAIN.cbl", result.programs[0].copy_chain[0].file);
  EXPECT_EQ(5u, result.programs[0].copy_chain[0].line);
  // The COPY that brought it says so, naming both files.
  EXPECT_EQ("MAIN.cbl:5: COPY brings HEAD.cpy, which holds its own "
            "PROGRAM-ID SUB",
            warnings_text(result));
  // A PROGRAM-ID of the source itself is no finding.
  EXPECT_EQ("", warnings_text(scan_tokens(tokens_of("PROGRAM-ID. SUB."))));
}

TEST(StatementScanner, StartsAfreshForEachSource) {
  const TokenFiles files;
  FileResult first;
  first.path = "T.cbl";
  StatementWorkspace workspace;
  StatementScanner scanner(workspace);
  start_scan(scanner, first, files.files, files.chains);
  for (const Token& t : tokens_of("PROGRAM-ID. A.\nMOVE 'X' TO P. CALL")) {
    scan_token(scanner, t);
  }
  FileResult second;
  second.path = "U.cbl";
  start_scan(scanner, second, files.files, files.chains);
  for (const Token& t : tokens_of("CALL P.")) scan_token(scanner, t);
  finish_scan(scanner);
  EXPECT_EQ("U@1", programs_text(second));
  EXPECT_EQ("U>P call unknown P<none @1:1", calls_text(second));
  EXPECT_TRUE(first.programs.size() == 1 && first.sites.empty());
}

}  // namespace
}  // namespace tabulon
