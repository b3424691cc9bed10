#include "jcl/jcl_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filesystem/memory_file_system.h"

namespace tabulon {
namespace {

const char* operation_word(JclOperation operation) {
  switch (operation) {
    case JclOperation::job:
      return "JOB";
    case JclOperation::exec:
      return "EXEC";
    case JclOperation::dd:
      return "DD";
    case JclOperation::proc:
      return "PROC";
    case JclOperation::pend:
      return "PEND";
    case JclOperation::set:
      return "SET";
    case JclOperation::include:
      return "INCLUDE";
    case JclOperation::jcllib:
      return "JCLLIB";
    case JclOperation::end_of_job:
      return "//";
    case JclOperation::other:
      return "OTHER";
  }
  return "?";
}

struct Read {
  std::vector<std::string> statements;  // "LINE:COLUMN OP NAME|OPERANDS"
  std::vector<std::string> warnings;    // "LINE: message"
};

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

Read read(const std::vector<std::string>& lines) {
  const JclDocument document = read_jcl_text(joined(lines), "T.jcl");
  Read result;
  for (const JclStatement& s : document.statements) {
    result.statements.push_back(
        std::to_string(s.line) + ":" + std::to_string(s.column) + " " +
        operation_word(s.operation) + " " + s.name + "|" + s.operands);
  }
  for (const JclWarning& w : document.warnings) {
    result.warnings.push_back(std::to_string(w.line) + ": " + w.message);
  }
  return result;
}

// `text` padded to column 71, then `tail` in columns 72 on.
std::string card(std::string text, std::string_view tail) {
  text.resize(71, ' ');
  return text + std::string(tail);
}

TEST(ReadJclRecord, ReadsStatementsByJclRules) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> statements;
  };
  const std::vector<Case> cases = {
      {"fields, comments after the operands, comment records",
       {"//PAYJOB   JOB (ACCT),'PAY ROLL',CLASS=A   run nightly",
        "//* a comment record: EXEC PGM=NOTME", "//STEP1    EXEC PGM=PAY01",
        "//          EXEC PGM=UNNAMED"},
       {"1:12 JOB PAYJOB|(ACCT),'PAY ROLL',CLASS=A",
        "3:12 EXEC STEP1|PGM=PAY01", "4:13 EXEC |PGM=UNNAMED"}},
      {"a comma continues on the next // record from columns 4 to 16",
       {"//S1 EXEC PGM=IKJEFT01,   first part", "//* between the parts",
        "//   DYNAMNBR=20,", "//             PARM='X'   last part"},
       {"1:6 EXEC S1|PGM=IKJEFT01,DYNAMNBR=20,PARM='X'"}},
      {"apostrophes continue in column 16",
       {card("//S1 EXEC PGM=P,PARM='AAAA" + std::string(45, 'B'), ""),
        "//             CC'"},
       {"1:6 EXEC S1|PGM=P,PARM='AAAA" + std::string(45, 'B') + "CC'"}},
      {"columns 72 to 80 are never part of a statement",
       {card("//S1 EXEC PGM=P1", "X0001000")},
       {"1:6 EXEC S1|PGM=P1"}},
      {"PROC, PEND, SET, INCLUDE, JCLLIB, the null statement",
       {"//P PROC A=1", "//  PEND", "// SET X=2", "// INCLUDE MEMBER=M",
        "// JCLLIB ORDER=(A.B)", "// IF (RC = 0) THEN", "//"},
       {"1:5 PROC P|A=1", "2:5 PEND |", "3:4 SET |X=2", "4:4 INCLUDE |MEMBER=M",
        "5:4 JCLLIB |ORDER=(A.B)", "6:4 OTHER |", "7:1 // |"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read result = read(c.lines);
    EXPECT_EQ(c.statements, result.statements);
    EXPECT_EQ(std::vector<std::string>{}, result.warnings);
  }
}

TEST(ReadJclRecord, NeverReadsInStreamDataAsStatements) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> statements;
  };
  const std::vector<Case> cases = {
      {"DD * ends at /*",
       {"//S1 EXEC PGM=A", "//SYSIN DD *", "  DATA", "/*", "//S3 EXEC PGM=C"},
       {"1:6 EXEC S1|PGM=A", "2:9 DD SYSIN|*", "5:6 EXEC S3|PGM=C"}},
      {"DD * ends at the next // record, which is a statement",
       {"//S1 EXEC PGM=A", "//SYSIN DD *", "  DATA", "//S2 EXEC PGM=B"},
       {"1:6 EXEC S1|PGM=A", "2:9 DD SYSIN|*", "4:6 EXEC S2|PGM=B"}},
      {"DD * data that holds EXEC PGM= text",
       {"//S1 EXEC PGM=A", "//SYSIN DD *", " EXEC PGM=NOTASTEP",
        "STEP9 EXEC PGM=NOTASTEP", "/*", "//S3 EXEC PGM=C"},
       {"1:6 EXEC S1|PGM=A", "2:9 DD SYSIN|*", "6:6 EXEC S3|PGM=C"}},
      {"DD DATA takes // records as data",
       {"//S1 EXEC PGM=A", "//SYSUT1 DD DATA", "//S2 EXEC PGM=NOTASTEP", "/*",
        "//S3 EXEC PGM=C"},
       {"1:6 EXEC S1|PGM=A", "2:10 DD SYSUT1|DATA", "5:6 EXEC S3|PGM=C"}},
      {"DLM= ends the data only at its delimiter",
       {"//S1 EXEC PGM=A", "//SYSUT1 DD *,DLM=@@", "//S2 EXEC PGM=NOTASTEP",
        "/*", "@@", "//S3 EXEC PGM=C"},
       {"1:6 EXEC S1|PGM=A", "2:10 DD SYSUT1|*,DLM=@@", "6:6 EXEC S3|PGM=C"}},
      {"data with no DD is the SYSIN JES adds",
       {"//S1 EXEC PGM=A", "  SORT FIELDS=COPY", "//S3 EXEC PGM=C"},
       {"1:6 EXEC S1|PGM=A", "2:1 DD SYSIN|*", "3:6 EXEC S3|PGM=C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.statements, read(c.lines).statements);
  }
}

TEST(ReadJclRecord, WarnsAndReadsOnWhenTheRulesAreBroken) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> statements;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"a continuation that never comes",
       {"//S1 EXEC PGM=A,", "//S2 EXEC PGM=B"},
       {"1:6 EXEC S1|PGM=A,", "2:6 EXEC S2|PGM=B"},
       {"1: the statement ends in a comma but line 2 does not continue it"}},
      {"a continuation past column 16",
       {"//S1 EXEC PGM=A,", "//                 COND=(4,LT)"},
       {"1:6 EXEC S1|PGM=A,", "2:20 OTHER |"},
       {"2: a continuation starts in columns 4 to 16, this one in column 20; "
        "the statement of line 1 ends before it"}},
      {"a continuation past the end of the file",
       {"//S1 EXEC PGM=A,"},
       {"1:6 EXEC S1|PGM=A,"},
       {"1: the statement ends in a comma but the file ends before its "
        "continuation"}},
      {"unbalanced apostrophes",
       {"//S1 EXEC PGM=A,PARM='OPEN", "//S2 EXEC PGM=B"},
       {"1:6 EXEC S1|PGM=A,PARM='OPEN", "2:6 EXEC S2|PGM=B"},
       {"1: unbalanced apostrophes in the operands; they run to the end of "
        "the statement"}},
      {"unbalanced parentheses",
       {"//S1 EXEC PGM=A,COND=((4,LT)", "//S2 EXEC PGM=B,COND=4,LT)"},
       {"1:6 EXEC S1|PGM=A,COND=((4,LT)", "2:6 EXEC S2|PGM=B,COND=4,LT)"},
       {"1: unbalanced parentheses in the operands: 1 '(' not closed",
        "2: unbalanced parentheses: ')' closes nothing"}},
      {"in-stream data that never meets its delimiter",
       {"//S1 EXEC PGM=A", "//IN DD DATA,DLM=$$", "//S2 EXEC PGM=B"},
       {"1:6 EXEC S1|PGM=A", "2:6 DD IN|DATA,DLM=$$"},
       {"2: in-stream data never meets its delimiter $$; it runs to the end "
        "of the file"}},
      {"a line past column 80",
       {"//S1 EXEC PGM=A" + std::string(70, ' ') + "X"},
       {"1:6 EXEC S1|PGM=A"},
       {"1: line longer than 80 columns; JCL reads columns 1 to 71 only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read result = read(c.lines);
    EXPECT_EQ(c.statements, result.statements);
    EXPECT_EQ(c.warnings, result.warnings);
  }
}

TEST(ReadJclRecord, KeepsWhatSystsinAndSysinDataSay) {
  const JclDocument document = read_jcl_text(
      joined({"//S1 EXEC PGM=IKJEFT01", "//SYSTSIN DD *", " DSN SYSTEM(DB2)",
              " RUN PROGRAM(CBACT01) -", "     PLAN(P1)", " RUN  PROG ('X2')",
              " END", "/*", "//S2 EXEC PGM=DFHCSDUP", "//SYSIN DD *",
              "DEFINE TRANSACTION(CAUP) GROUP(G)", "  PROGRAM(COACTUPC)",
              "DEFINE TRANSACTION(NONE)", "//"}),
      "T.jcl");
  ASSERT_EQ(2u, document.data.size());
  ASSERT_EQ(2u, document.data[0].runs.size());
  EXPECT_EQ("CBACT01", document.data[0].runs[0].program);
  EXPECT_EQ(4u, document.data[0].runs[0].line);
  EXPECT_EQ(14u, document.data[0].runs[0].column);
  EXPECT_EQ("X2", document.data[0].runs[1].program);
  ASSERT_EQ(1u, document.data[1].definitions.size());
  EXPECT_EQ("CAUP", document.data[1].definitions[0].transaction);
  EXPECT_EQ("COACTUPC", document.data[1].definitions[0].program);
  ASSERT_EQ(1u, document.data[1].csd_warnings.size());
  EXPECT_EQ(13u, document.data[1].csd_warnings[0].line);
}

TEST(ReadJclText, SaysABinaryFileIsNotRead) {
  const JclDocument document =
      read_jcl_text(std::string_view("//J JOB\n\0\x01\x02", 11), "B.jcl");
  EXPECT_TRUE(document.binary);
  EXPECT_TRUE(document.statements.empty());
  ASSERT_EQ(1u, document.warnings.size());
  EXPECT_EQ("binary file, not read", document.warnings[0].message);
}

TEST(ReadJclRecord, KeepsNoInStreamDataHoweverMuchThereIs) {
  JclReader reader;
  std::uint32_t line = 0;
  const auto record = [&](std::string_view text) {
    read_jcl_record(reader, RecordLine{text, ++line, false});
  };
  record("//BIG JOB 1");
  record("//S1 EXEC PGM=DFHCSDUP");
  record("//SYSIN DD *");
  // SYSIN is read as DFHCSDUP input while it streams by; what it keeps
  // is the definitions, not the records.
  for (int i = 0; i < 200000; ++i) record(" LIST ALL OBJECTS EXEC PGM=NOTME");
  record("/*");
  record("//S2 EXEC PGM=AFTER");
  finish_jcl(reader);
  EXPECT_EQ(4u, reader.document.statements.size());
  ASSERT_EQ(1u, reader.document.data.size());
  EXPECT_TRUE(reader.document.data[0].definitions.empty());
  EXPECT_LE(reader.csd.value.capacity() + reader.csd.word.capacity(), 256u);
  EXPECT_EQ("PGM=AFTER", reader.document.statements[3].operands);
}

TEST(ReadJclFile, SaysAFileGrewWhileItWasRead) {
  MemoryFileSystem files;
  const std::string text = "//J JOB 1\n//S1 EXEC PGM=A\n//S2 EXEC PGM=B\n";
  files.add_file("G.jcl", text, 26);  // the second step comes too late
  const JclDocument document = read_jcl_file(files, "G.jcl", "G.jcl");
  ASSERT_EQ(2u, document.statements.size());
  EXPECT_EQ("PGM=A", document.statements[1].operands);
  ASSERT_EQ(1u, document.warnings.size());
  EXPECT_EQ("grew while it was read; only its first 26 bytes read",
            document.warnings[0].message);
}

TEST(StartsAsJcl, LooksAtTheFirstRecordThatIsNotBlank) {
  EXPECT_TRUE(starts_as_jcl("\n  \r\n//PAY JOB\n"));
  EXPECT_TRUE(starts_as_jcl("//* comment first\n"));
  EXPECT_FALSE(starts_as_jcl("       IDENTIFICATION DIVISION.\n//X\n"));
  EXPECT_FALSE(starts_as_jcl(""));
}

}  // namespace
}  // namespace tabulon
