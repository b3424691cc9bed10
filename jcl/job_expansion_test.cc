/*
 * Feeds small JCL sources through read_jcl_text, add_library_member and expand_jobs, then compares
 * the outcome as plain text. Each table row lists its members; the first is the file whose jobs
 * are expanded, and all of them, the first included, form the library. Sites and warnings are
 * flattened to one string each and compared as ordered lists, so a change in order fails a row
 * just as a changed field does.
 */
#include "jcl/job_expansion.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "jcl/jcl_reader.h"

namespace tabulon {
namespace {

// The path serves twice: it is the display path in the expected places, and its base name is what
// an EXEC or INCLUDE finds the member by.
struct Member {
  std::string path;
  std::vector<std::string> lines;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The switch has no default, so a compiler can point out an enumerator added later; the "?" is
// reached only by a value outside the enum.
const char* known_word(JobTargetKnown known) {
  switch (known) {
    case JobTargetKnown::literal:
      return "literal";
    case JobTargetKnown::resolved:
      return "resolved";
    case JobTargetKnown::unknown:
      return "unknown";
  }
  return "?";
}

// "CALLER kind TARGET known FILE:LINE:COLUMN [< chain] [(reason)]
// [{how name=value FILE:LINE ...}]", one per site.
std::string site_text(const JobSite& site) {
  std::string text =
      site.caller + (site.kind == JobSiteKind::exec ? " exec " : " starts ") +
      site.target + " " + known_word(site.known) + " " + site.at.file + ":" +
      std::to_string(site.at.line) + ":" + std::to_string(site.at.column);
  for (const JobPlace& place : site.chain) {
    text += " < " + place.file + ":" + std::to_string(place.line);
  }
  if (!site.reason.empty()) text += " (" + site.reason + ")";
  for (const SymbolStep& step : site.resolved_from) {
    text += " {" + step.how + " " + step.name + "=" + step.value + " " +
            step.file + ":" + std::to_string(step.line) + "}";
  }
  return text;
}

struct Expanded {
  std::vector<std::string> sites;
  std::vector<std::string> warnings;  // "FILE:LINE: message"
};

// Expands the first member with every member as the library.
Expanded expand(const std::vector<Member>& members) {
  // The library keeps pointers to these documents. They are declared before it, so they are
  // destroyed after it, and all of them are read before the first is added.
  std::deque<JclDocument> documents;
  JclLibrary library;
  for (const Member& member : members) {
    documents.push_back(read_jcl_text(joined(member.lines), member.path));
  }
  for (const JclDocument& document : documents) {
    add_library_member(library, document);
  }
  // front() needs at least one member, so a row must not have an empty list.
  const JobFileResult result = expand_jobs(documents.front(), library);
  Expanded expanded;
  for (const JobSite& site : result.sites) {
    expanded.sites.push_back(site_text(site));
  }
  for (const JobWarning& warning : result.warnings) {
    expanded.warnings.push_back(warning.file + ":" +
                                std::to_string(warning.line) + ": " +
                                warning.message);
  }
  return expanded;
}

struct Case {
  const char* what;
  std::vector<Member> members;
  std::vector<std::string> sites;
  std::vector<std::string> warnings;
};

// The trace names the failing row, and EXPECT rather than ASSERT lets the remaining rows run after
// a mismatch.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Expanded expanded = expand(c.members);
    EXPECT_EQ(c.sites, expanded.sites);
    EXPECT_EQ(c.warnings, expanded.warnings);
  }
}

// A step with no name is called by its position in the job, so the second step of PAY is "PAY:#2".
// Columns count from 1 and point at the word EXEC: in "//S1 EXEC" it starts at column 6.
TEST(ExpandJobs, StepsRunTheirPrograms) {
  check({
      {"EXEC PGM= in each job of a file, a step with no name",
       {{"J.jcl",
         {"//PAY JOB 1", "//S1 EXEC PGM=PAY01", "//   EXEC PGM='PAY02'",
          "//INV JOB 2", "//S1 EXEC PGM=INV01,", "//  REGION=0M"}}},
       {"PAY:S1 exec PAY01 literal J.jcl:2:6",
        "PAY:#2 exec PAY02 literal J.jcl:3:6",
        "INV:S1 exec INV01 literal J.jcl:5:6"},
       {}},
      {"in-stream data holding EXEC PGM= is not a step",
       {{"J.jcl",
         {"//J JOB", "//S1 EXEC PGM=SORT", "//SYSIN DD *",
          "//S2 EXEC PGM=NOTASTEP", "/*", "//S3 EXEC PGM=IEBGENER",
          "//SYSUT1 DD DATA", "//S4 EXEC PGM=NOTASTEP", "/*"}}},
       {"J:S1 exec SORT literal J.jcl:2:6",
        "J:S2 exec NOTASTEP literal J.jcl:4:6",
        "J:S3 exec IEBGENER literal J.jcl:6:6"},
       {}},
      {"PGM=*.STEP.DD is noted, not a program",
       {{"J.jcl", {"//J JOB", "//GO EXEC PGM=*.LKED.SYSLMOD"}}},
       {"J:GO exec *.LKED.SYSLMOD unknown J.jcl:2:6 (PGM=*.LKED.SYSLMOD runs "
        "the program a step before it wrote, not a name)"},
       {}},
      {"a file with no JOB statement runs nothing",
       {{"P.prc", {"//P PROC", "//S1 EXEC PGM=INPROC"}}},
       {},
       {}},
  });
}

// These rows fix the order of weight. P has both a SET value and a PROC default and comes out as
// FROMPROC, Q has only the SET and comes out as QSET, and PROG=OTHER on the EXEC beats the default
// DEFPGM. In B&SUF..1 the first period ends the symbol name and the second is text, so SUF=X gives
// BX.1.
TEST(ExpandJobs, ExpandsProcsWithTheirSymbols) {
  // In the nested row TOP passes X=XV to OUTER, and MID passes Y=&X on to INNER. LEAF therefore
  // runs XV, and its one recorded step is Y=XV at OUTER.proc:2, the EXEC that set Y, not the job
  // line that set X. INCLUDE differs from a PROC call: IN1 stands at PART.jcl:1 with no chain and
  // no extra level in its caller name.
  check({
      {"a PROC member with a default and an override",
       {{"J.jcl",
         {"//J JOB", "//RUN1 EXEC NIGHTLY",
          "//RUN2 EXEC PROC=NIGHTLY,PROG=OTHER"}},
        {"procs/NIGHTLY.prc",
         {"//NIGHTLY PROC PROG=DEFPGM,SUF=X", "//STEPA EXEC PGM=&PROG",
          "//STEPB EXEC PGM=B&SUF..1"}}},
       {"J:RUN1.STEPA exec DEFPGM resolved procs/NIGHTLY.prc:2:9 < J.jcl:2 "
        "{proc-default PROG=DEFPGM procs/NIGHTLY.prc:1}",
        "J:RUN1.STEPB exec BX.1 resolved procs/NIGHTLY.prc:3:9 < J.jcl:2 "
        "{proc-default SUF=X procs/NIGHTLY.prc:1}",
        "J:RUN2.STEPA exec OTHER resolved procs/NIGHTLY.prc:2:9 < J.jcl:3 "
        "{exec-override PROG=OTHER J.jcl:3}",
        "J:RUN2.STEPB exec BX.1 resolved procs/NIGHTLY.prc:3:9 < J.jcl:3 "
        "{proc-default SUF=X procs/NIGHTLY.prc:1}"},
       {}},
      {"an in-stream PROC and SET; the PROC's own default outweighs SET",
       {{"J.jcl",
         {"//J JOB", "// SET P=FROMSET,Q=QSET", "//INS PROC P=FROMPROC",
          "//S EXEC PGM=&P", "//T EXEC PGM=&Q", "// PEND", "//GO EXEC INS"}}},
       {"J:GO.S exec FROMPROC resolved J.jcl:4:5 < J.jcl:7 "
        "{proc-default P=FROMPROC J.jcl:3}",
        "J:GO.T exec QSET resolved J.jcl:5:5 < J.jcl:7 {set Q=QSET J.jcl:2}"},
       {}},
      {"nested PROCs name each level; symbols pass only when passed",
       {{"J.jcl", {"//J JOB", "//TOP EXEC OUTER,X=XV"}},
        {"OUTER.proc",
         {"//OUTER PROC X=", "//MID EXEC INNER,Y=&X", "//OWN EXEC PGM=O&X"}},
        {"INNER.PROC", {"//INNER PROC", "//LEAF EXEC PGM=&Y"}}},
       {"J:TOP.MID.LEAF exec XV resolved INNER.PROC:2:8 < J.jcl:2 < "
        "OUTER.proc:2 {exec-override Y=XV OUTER.proc:2}",
        "J:TOP.OWN exec OXV resolved OUTER.proc:3:7 < J.jcl:2 "
        "{exec-override X=XV J.jcl:2}"},
       {}},
      {"a PROC member ends at its PEND",
       {{"J.jcl", {"//J JOB", "//S EXEC ENDS"}},
        {"ENDS.prc",
         {"//ENDS PROC", "//IN EXEC PGM=INSIDE", "// PEND",
          "//OUT EXEC PGM=PASTPEND"}}},
       {"J:S.IN exec INSIDE literal ENDS.prc:2:6 < J.jcl:2"},
       {}},
      {"a PROC member with no PROC statement",
       {{"J.jcl", {"//J JOB", "//S EXEC BARE"}},
        {"BARE.jcl", {"//B1 EXEC PGM=B1PGM"}}},
       {"J:S.B1 exec B1PGM literal BARE.jcl:1:6 < J.jcl:2"},
       {}},
      {"INCLUDE reads the member's statements in its place",
       {{"J.jcl", {"//J JOB", "// SET M=PART", "// INCLUDE MEMBER=&M"}},
        {"PART.jcl", {"//IN1 EXEC PGM=INCL1"}}},
       {"J:IN1 exec INCL1 literal PART.jcl:1:7"},
       {}},
  });
}

// When the program inside a utility can be read, it replaces the utility as the target, still at
// the step's EXEC. When it cannot, as with SYSTSIN in a data set, the utility's own name stays as
// a literal target. TSO.SYSTSIN after the EXEC of DB2PROC must reach the PROC's TSO step, which
// has no SYSTSIN of its own.
TEST(ExpandJobs, FindsWhatRunsInsideTheUtilities) {
  // For DFSRRC00 the program is the second sub-parameter, whether PARM is quoted or in
  // parentheses: 'BMP,PGMA,PSBA' gives PGMA. The MSG form names none and keeps DFSRRC00. PARM.G
  // replaces the PARM in the PROC, so F is literal and the empty MBR no longer matters, while G
  // has only that empty default and is unknown. DFHCSDUP gives its own exec site plus one starts
  // site for each transaction with a PROGRAM, placed at the DEFINE; the same text under SORT gives
  // nothing.
  check({
      {"IKJEFT01 runs the programs of RUN PROGRAM in SYSTSIN",
       {{"J.jcl",
         {"//J JOB", "//TSO EXEC PGM=IKJEFT01", "//SYSTSIN DD *",
          " DSN SYSTEM(DB2P)", " RUN PROGRAM(CBACT01) PLAN(CBACT01)", " END",
          "/*", "//NONE EXEC PGM=IKJEFT1B", "//SYSTSIN DD DSN=A.B,DISP=SHR"}}},
       {"J:TSO exec CBACT01 literal J.jcl:2:7",
        "J:NONE exec IKJEFT1B literal J.jcl:8:8"},
       {}},
      {"SYSTSIN given to a PROC step by PROCSTEP.SYSTSIN",
       {{"J.jcl",
         {"//J JOB", "//S EXEC DB2PROC", "//TSO.SYSTSIN DD *",
          " RUN PROGRAM(FROMJOB)"}},
        {"DB2PROC.prc", {"//DB2PROC PROC", "//TSO EXEC PGM=IKJEFT01"}}},
       {"J:S.TSO exec FROMJOB literal DB2PROC.prc:2:7 < J.jcl:2"},
       {}},
      {"DFSRRC00 runs the program its PARM names",
       {{"J.jcl",
         {"//J JOB", "//A EXEC PGM=DFSRRC00,PARM='BMP,PGMA,PSBA'",
          "//B EXEC PGM=DFSRRC00,PARM=(DLI,PGMB,PSBB)",
          "//C EXEC PGM=DFSRRC00,PARM='DBB,PGMC'",
          "//D EXEC PGM=DFSRRC00,PARM='MSG,1'", "//E EXEC IMSBAT,MBR=PGME",
          "//F EXEC IMSBAT,PARM.G='BMP,PGMF'", "//G EXEC IMSBAT",
          "// SET ALL='BMP,PGMH'", "//H EXEC PGM=DFSRRC00,PARM=&ALL"}},
        {"IMSBAT.prc",
         {"//IMSBAT PROC MBR=", "//G EXEC PGM=DFSRRC00,PARM=(DLI,&MBR)"}}},
       {"J:A exec PGMA literal J.jcl:2:5", "J:B exec PGMB literal J.jcl:3:5",
        "J:C exec PGMC literal J.jcl:4:5",
        "J:D exec DFSRRC00 literal J.jcl:5:5",
        "J:E.G exec PGME resolved IMSBAT.prc:2:5 < J.jcl:6 "
        "{exec-override MBR=PGME J.jcl:6}",
        "J:F.G exec PGMF literal IMSBAT.prc:2:5 < J.jcl:7",
        "J:G.G exec &MBR unknown IMSBAT.prc:2:5 < J.jcl:8 (the program of "
        "PARM=(DLI,&MBR) is empty once its symbols are in place)",
        "J:H exec PGMH resolved J.jcl:10:5 {set ALL='BMP,PGMH' J.jcl:9}"},
       {}},
      {"DFHCSDUP defines transactions from its SYSIN",
       {{"J.jcl",
         {"//J JOB", "//CSD EXEC PGM=DFHCSDUP", "//SYSIN DD *",
          "* the card demo", "DEFINE TRANSACTION(CAUP) GROUP(CARDDEMO)",
          "       PROGRAM(COACTUPC)", "DEFINE TRANSACTION(CX00) GROUP(G)", "/*",
          "//SORT EXEC PGM=SORT", "//SYSIN DD *",
          "DEFINE TRANSACTION(NOTCSD)"}}},
       {"J:CSD exec DFHCSDUP literal J.jcl:2:7",
        "CAUP starts COACTUPC literal J.jcl:5:1",
        "J:SORT exec SORT literal J.jcl:9:8"},
       {"J.jcl:7: DEFINE TRANSACTION(CX00) has no PROGRAM; it starts "
        "nothing"}},
  });
}

// A symbol with no value makes the target unknown without a warning; a symbol cycle, a PROC not
// found and a recursive PROC also warn. The cycle warns once, at the EXEC that uses &A.
TEST(ExpandJobs, GivesUnknownTargetsAndWarningsForWhatCannotBeFollowed) {
  // A recursive call stops only that branch: B1 becomes an unknown site, yet B2 after it still
  // runs REAL. A recursive INCLUDE is no step, so it leaves a warning and no site, and the EXEC
  // after it is read once.
  check({
      {"a symbol with no value",
       {{"J.jcl", {"//J JOB", "//S EXEC PGM=&NOVALUE"}}},
       {"J:S exec &NOVALUE unknown J.jcl:2:5 (symbol &NOVALUE has no value)"},
       {}},
      {"symbols that expand to each other",
       {{"J.jcl",
         {"//J JOB", "//LOOP PROC A=&B,B=&A", "//S EXEC PGM=&A", "// PEND",
          "//GO EXEC LOOP"}}},
       {"J:GO.S exec &A unknown J.jcl:3:5 < J.jcl:5 (symbol &A expands to "
        "itself)"},
       {"J.jcl:3: symbol &A expands to itself"}},
      {"a PROC not found",
       {{"J.jcl", {"//J JOB", "//S EXEC DLIBATCH,MBR=X"}}},
       {"J:S exec DLIBATCH unknown J.jcl:2:5 (PROC DLIBATCH not found in the "
        "tree)"},
       {"J.jcl:2: PROC DLIBATCH not found in the tree"}},
      {"a PROC that calls itself through another",
       {{"J.jcl", {"//J JOB", "//S EXEC PA"}},
        {"PA.prc", {"//PA PROC", "//A1 EXEC PB"}},
        {"PB.prc", {"//PB PROC", "//B1 EXEC PA", "//B2 EXEC PGM=REAL"}}},
       {"J:S.A1.B1 exec PA unknown PB.prc:2:6 < J.jcl:2 < PA.prc:2 (PROC PA "
        "calls itself)",
        "J:S.A1.B2 exec REAL literal PB.prc:3:6 < J.jcl:2 < PA.prc:2"},
       {"PB.prc:2: PROC PA calls itself; not expanded again"}},
      {"a member that includes itself",
       {{"J.jcl", {"//J JOB", "// INCLUDE MEMBER=SELF"}},
        {"SELF.jcl", {"// INCLUDE MEMBER=SELF", "//S EXEC PGM=ONCE"}}},
       {"J:S exec ONCE literal SELF.jcl:2:5"},
       {"SELF.jcl:1: INCLUDE member SELF includes itself; not read again"}},
  });
}

TEST(ExpandJobs, StopsAJobAtJclsStepLimit) {
  std::vector<std::string> lines = {"//J JOB"};
  for (int i = 0; i < 300; ++i) lines.push_back("//S EXEC PGM=P");
  const Expanded expanded = expand({{"J.jcl", lines}});
  EXPECT_EQ(JOB_STEP_LIMIT, expanded.sites.size());
  EXPECT_EQ(std::vector<std::string>{"J.jcl:257: job J has more than 255 "
                                     "steps; the steps from here on are not "
                                     "read"},
            expanded.warnings);
}

TEST(ExpandJobs, CostsNoMoreThanTheStepLimitHowEverProcsFanOut) {
  // Each PROC calls the next twice: 2^15 steps if nothing bounded them.
  std::vector<Member> members = {{"J.jcl", {"//J JOB", "//S EXEC P0"}}};
  // Writes P0 to P14, each calling the next one twice; P15 below holds the only program. Following
  // one branch to the end would nest sixteen PROCs.
  for (int level = 0; level < 15; ++level) {
    const std::string name = "P" + std::to_string(level);
    const std::string next = "P" + std::to_string(level + 1);
    members.push_back(
        {name + ".prc",
         {"//" + name + " PROC", "//A EXEC " + next, "//B EXEC " + next}});
  }
  members.push_back({"P15.prc", {"//P15 PROC", "//L EXEC PGM=LEAF"}});
  const Expanded expanded = expand(members);
  // Only the upper bound is checked, since the nesting limit may also cut branches and change the
  // exact count.
  EXPECT_LE(expanded.sites.size(), JOB_STEP_LIMIT);
}

// Only the last extension is dropped, so PAY.V2.jcl keeps its inner period and gives PAY.V2.
TEST(MemberNameOf, IsTheBaseNameWithoutExtensionInUpperCase) {
  EXPECT_EQ("DLIBATCH", member_name_of("a/b/dlibatch.prc"));
  EXPECT_EQ("PAY.V2", member_name_of("PAY.V2.jcl"));
  EXPECT_EQ("NOEXT", member_name_of("NoExt"));
}

}  // namespace
}  // namespace tabulon
