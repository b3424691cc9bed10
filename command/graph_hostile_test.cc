// The hostile-tree suite of tabulon-graph: runs of the built binary on
// trees and limits that are built to break it, each checked for a clear
// message, a status, and nothing lost or left behind. The memory cases run
// under an address-space limit (`ulimit -v`), which a sanitizer build
// cannot take (its shadow memory alone is larger), so they skip there; how
// much memory the tool takes is measured by `make bench-graph`, never
// asserted here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define TABULON_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TABULON_UNDER_SANITIZER 1
#endif
#endif

namespace tabulon {
namespace {

using testing::directory_entries;
using testing::read_file;
using testing::ScratchDirectory;
using testing::write_file;

#ifndef TABULON_UNDER_SANITIZER
// Four programs of 50,000 CALLs each: some 8 MB of text whose call
// records take several times that, on every thread at once.
void write_large_tree(const std::string& top) {
  ASSERT_EQ(0, ::mkdir(top.c_str(), 0755));
  for (int file = 0; file < 4; ++file) {
    std::string text =
        "       IDENTIFICATION DIVISION.\n"
        "       PROGRAM-ID. P" +
        std::to_string(file) +
        ".\n"
        "       PROCEDURE DIVISION.\n";
    for (int call = 0; call < 50000; ++call) {
      text += "           CALL 'T" + std::to_string(file) + "-" +
              std::to_string(call) + "'.\n";
    }
    write_file(top + "/P" + std::to_string(file) + ".cbl", text);
  }
}
#endif

// Out of memory, on whichever thread it happens, ends the run with one
// line and status 1, never an abort; the -o file's temporary file goes
// with it and the document already there stays as it was.
TEST(GraphHostile, OutOfMemoryOnAnyThreadEndsWithAMessage) {
#ifdef TABULON_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space limit does not fit a sanitizer build";
#else
  ScratchDirectory scratch;
  write_large_tree(scratch / "src");
  write_file(scratch / "out.csv", "old\n");
  for (const char* jobs : {"1", "2", "4", "8"}) {
    for (const char* kilobytes : {"60000", "90000"}) {
      SCOPED_TRACE(std::string("-j ") + jobs + ", ulimit -v " + kilobytes);
      const testing::ProcessRun run = testing::run_process(
          scratch.path(),
          {"/bin/sh", "-c",
           "ulimit -v \"$2\" && exec \"$1\" -q -j \"$3\" -o out.csv src", "sh",
           TABULON_GRAPH_BINARY, kilobytes, jobs});
      EXPECT_FALSE(run.timed_out);
      EXPECT_EQ(1, run.status);
      EXPECT_EQ("tabulon-graph: out of memory\n", run.err);
      EXPECT_EQ("", run.out);
      EXPECT_EQ("old\n", read_file(scratch / "out.csv"));
      std::vector<std::string> names = directory_entries(scratch.path());
      std::sort(names.begin(), names.end());
      EXPECT_EQ((std::vector<std::string>{"out.csv", "src"}), names);
    }
  }
#endif
}

// A job whose in-stream data is far larger than the memory the run may
// take, and whose last statement is continued over 100,000 lines: the
// data is read as it streams by and never kept, the statement keeps
// only its bounded start, and both steps are found.
TEST(GraphHostile, InStreamDataLargerThanMemoryIsReadThrough) {
#ifdef TABULON_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space limit does not fit a sanitizer build";
#else
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "src").c_str(), 0755));
  std::string text = "//BIG JOB 1\n//CSD EXEC PGM=DFHCSDUP\n//SYSIN DD *\n";
  const std::string card =
      " DEFINE TRANSACTION(T1) GROUP(G) DESCRIPTION(X) EXEC PGM=NOTME\n";
  while (text.size() < 96u * 1024 * 1024) text += card;
  text += "/*\n//LONG EXEC PGM=AFTER,\n";
  for (int line = 0; line < 100000; ++line) text += "//   A=1,\n";
  text += "//   B=2\n";
  write_file(scratch / "src/big.jcl", text);
  const std::size_t last_line =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  std::string().swap(text);
  const testing::ProcessRun run = testing::run_process(
      scratch.path(),
      {"/bin/sh", "-c",
       "ulimit -v 60000 && exec \"$1\" -q -j 1 --format edges src", "sh",
       TABULON_GRAPH_BINARY});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(0, run.status) << run.err.substr(0, 400);
  EXPECT_EQ(
      "caller,callee,kind,count,first_file,first_line\n"
      "BIG:CSD,DFHCSDUP,exec,1,src/big.jcl,2\n"
      "BIG:LONG,AFTER,exec,1,src/big.jcl," +
          std::to_string(last_line - 100001) + "\n",
      run.out);
  // Each DEFINE with no PROGRAM is a warning; a hundred are shown.
  EXPECT_EQ(101, std::count(run.err.begin(), run.err.end(), '\n'));
  EXPECT_NE(std::string::npos, run.err.find("src/big.jcl: "));
  EXPECT_NE(std::string::npos, run.err.find(" more warnings\n"));
#endif
}

#ifndef TABULON_UNDER_SANITIZER
// One program whose data name takes `values` literals, each in its own
// WHEN of one EVALUATE, and is then called at `sites` places: real code
// does this (a big EVALUATE of program names, then the calls), and every
// value reaches every site.
void write_values_times_sites(const std::string& path, int values, int sites) {
  std::string text =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. BIG.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n"
      "       01 WS-P PIC X(8).\n"
      "       01 WS-CODE PIC 9(5).\n"
      "       PROCEDURE DIVISION.\n"
      "           EVALUATE WS-CODE\n";
  for (int i = 0; i < values; ++i) {
    text += "             WHEN " + std::to_string(i) + " MOVE 'P" +
            std::to_string(100000 + i) + "' TO WS-P\n";
  }
  text += "           END-EVALUATE.\n";
  for (int i = 0; i < sites; ++i) text += "           CALL WS-P.\n";
  write_file(path, text);
}
#endif

// N values reaching M sites cost N + M, not N * M: 2,000 by 2,000 (four
// million rows, which took gigabytes when each was a record) writes its
// edges and every row of its calls under 256 MB of address space, on one
// thread and on several. The larger cases' memory is measured by make
// bench-graph.
TEST(GraphHostile, ValuesTimesSitesStayUnderTheBound) {
#ifdef TABULON_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space limit does not fit a sanitizer build";
#else
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "src").c_str(), 0755));
  write_values_times_sites(scratch / "src/BIG.cbl", 2000, 2000);
  struct Case {
    const char* format;
    const char* lines;  // of the document, as wc -l counts them
  };
  const Case cases[] = {
      // A heading, one edge per value and one for the data name: the
      // EVALUATE may match no WHEN, so each site is open.
      {"edges", "2002"},
      {"matrix", "2"},
      {"calls", "4002001"},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.format) + " -j " + jobs);
      const testing::ProcessRun run = testing::run_process(
          scratch.path(),
          {"/bin/sh", "-c",
           "ulimit -v 262144 && \"$1\" -q -j \"$2\" --format \"$3\" src "
           "| wc -l",
           "sh", TABULON_GRAPH_BINARY, jobs, c.format});
      EXPECT_FALSE(run.timed_out);
      EXPECT_EQ(0, run.status);
      EXPECT_EQ(std::string(c.lines) + "\n", run.out);
      EXPECT_EQ(std::string::npos, run.err.find("out of memory")) << run.err;
    }
  }
#endif
}

// 300,000 REDEFINES of one area, each written, and the area called:
// each REDEFINES finds its object by one look-up, so the storage layout
// costs the entries, not their number squared (which took minutes), and
// the call is unknown, written through the first that overlaps it.
TEST(GraphHostile, ManyRedefinesOfOneArea) {
#ifdef TABULON_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space limit does not fit a sanitizer build";
#else
  constexpr int REDEFINES = 300000;
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "src").c_str(), 0755));
  std::string text =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. P.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n"
      "       01 WS-A PIC X(8).\n";
  for (int i = 0; i < REDEFINES; ++i) {
    text += "       01 R" + std::to_string(i) + " REDEFINES WS-A PIC X(8).\n";
  }
  text += "       PROCEDURE DIVISION.\n";
  for (int i = 0; i < REDEFINES; i += REDEFINES / 100) {
    text += "           MOVE 'T" + std::to_string(i) + "' TO R" +
            std::to_string(i) + "\n";
  }
  text += "           CALL WS-A.\n";
  write_file(scratch / "src/P.cbl", text);
  const testing::ProcessRun run = testing::run_process(
      scratch.path(),
      {"/bin/sh", "-c",
       "ulimit -v 2097152 && \"$1\" -q -j 1 --format calls src | head -2",
       "sh", TABULON_GRAPH_BINARY});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(
      "caller,callee,kind,known,resolved_from,reason,file,line,column,"
      "copy_chain\n"
      "P,WS-A,call,unknown,,\"written through R0, which overlaps it "
      "src/P.cbl:300007\",src/P.cbl,300107,12,\n",
      run.out);
#endif
}

// 30,000 data names, each with its VALUE and called at five CALLs: each
// CALL may change only EXTERNAL and GLOBAL items, so no name's values
// look at the other names' CALLs, and the run costs names plus CALLs
// (their product took minutes), one edge per name.
TEST(GraphHostile, ManyDataNamesCalledAtManyCalls) {
#ifdef TABULON_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space limit does not fit a sanitizer build";
#else
  constexpr int NAMES = 30000;
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "src").c_str(), 0755));
  std::string text =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. P.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n";
  for (int i = 0; i < NAMES; ++i) {
    text += "       01 WS-P" + std::to_string(i) + " PIC X(8) VALUE 'T" +
            std::to_string(i) + "'.\n";
  }
  text += "       PROCEDURE DIVISION.\n";
  for (int i = 0; i < 5 * NAMES; ++i) {
    text += "           CALL WS-P" + std::to_string(i % NAMES) + "\n";
  }
  write_file(scratch / "src/P.cbl", text);
  const testing::ProcessRun run = testing::run_process(
      scratch.path(),
      {"/bin/sh", "-c",
       "ulimit -v 1048576 && \"$1\" -q -j 1 --format edges src "
       "| grep -c ',call,5,'",
       "sh", TABULON_GRAPH_BINARY});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(std::to_string(NAMES) + "\n", run.out);
#endif
}

// One data name written by 100,000 MOVEs, each in a paragraph of its
// own, before the CALL through it: each written node's definitions are a
// range of the name's, so the run costs the writes, not their square
// (a set per node took 1.2 GB), and the CALL gets the last value only.
TEST(GraphHostile, ManyWritesOfOneCalledName) {
#ifdef TABULON_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space limit does not fit a sanitizer build";
#else
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "src").c_str(), 0755));
  std::string text =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. P.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n"
      "       01 WS-P PIC X(8) VALUE 'T'.\n"
      "       PROCEDURE DIVISION.\n";
  for (int i = 0; i < 100000; ++i) {
    text += "       P-" + std::to_string(i) + ".\n           MOVE 'V" +
            std::to_string(i) + "' TO WS-P.\n";
  }
  text += "           CALL WS-P.\n";
  write_file(scratch / "src/P.cbl", text);
  const testing::ProcessRun run = testing::run_process(
      scratch.path(),
      {"/bin/sh", "-c",
       "ulimit -v 1048576 && exec \"$1\" -q -j 1 --format edges src", "sh",
       TABULON_GRAPH_BINARY});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("caller,callee,kind,count,first_file,first_line\n"
            "P,V99999,call,1,src/P.cbl,200007\n",
            run.out);
  EXPECT_EQ("", run.err);
#endif
}

// 100,000 CALLs through one name, each right after a MOVE of its own
// literal: each site is reached by a set of one definition of the
// name's 100,000, kept as that one number (a set of all bits per site
// took 1.25 GB), and each CALL gets its own value.
TEST(GraphHostile, ManySitesEachReachedByItsOwnWrite) {
#ifdef TABULON_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space limit does not fit a sanitizer build";
#else
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "src").c_str(), 0755));
  std::string text =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. P.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n"
      "       01 WS-P PIC X(8) VALUE 'T'.\n"
      "       PROCEDURE DIVISION.\n";
  for (int i = 0; i < 100000; ++i) {
    text += "           MOVE 'V" + std::to_string(i) +
            "' TO WS-P.\n           CALL WS-P.\n";
  }
  write_file(scratch / "src/P.cbl", text);
  const testing::ProcessRun run = testing::run_process(
      scratch.path(),
      {"/bin/sh", "-c",
       "ulimit -v 1048576 && \"$1\" -q -j 1 --format edges src "
       "| grep -c ',call,1,'",
       "sh", TABULON_GRAPH_BINARY});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("100000\n", run.out);
  EXPECT_EQ("", run.err);
#endif
}

// 100,000 names, each moved a literal at the start and CALLed at the
// end, far from it: the walks back from the sites spend the unit's bound
// after some names, and every later name's walk must stop at once, not
// walk its own share of the unit (which took minutes); past the bound
// each name's values count wherever they stand.
TEST(GraphHostile, ManyNamesEachWalkedBackFar) {
#ifdef TABULON_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space limit does not fit a sanitizer build";
#else
  constexpr int NAMES = 100000;
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "src").c_str(), 0755));
  std::string text =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. P.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n";
  for (int i = 0; i < NAMES; ++i) {
    text += "       01 N" + std::to_string(i) + " PIC X(8) VALUE 'T'.\n";
  }
  text += "       01 C PIC X.\n       PROCEDURE DIVISION.\n";
  for (int i = 0; i < NAMES; ++i) {
    text += "           MOVE 'V" + std::to_string(i) + "' TO N" +
            std::to_string(i) + ".\n";
  }
  for (int i = 0; i < NAMES; ++i) {
    text += "           IF C = 'X' DISPLAY 'A' END-IF.\n";
  }
  for (int i = 0; i < NAMES; ++i) {
    text += "           CALL N" + std::to_string(i) + ".\n";
  }
  write_file(scratch / "src/P.cbl", text);
  const testing::ProcessRun run = testing::run_process(
      scratch.path(),
      {"/bin/sh", "-c",
       "ulimit -v 2097152 && \"$1\" -q -j 1 --format edges src "
       "| grep -c ',call,'",
       "sh", TABULON_GRAPH_BINARY});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(0, run.status);
  // T, which the calls past the bound may take, and each name's own.
  EXPECT_EQ(std::to_string(NAMES + 1) + "\n", run.out);
#endif
}

// A tree of many folders, each with a copybook X.cpy that its own
// program COPYs: every search meets the tree's folders, and the copybook
// node gets one definition per folder. 30,000 folders, which took
// minutes while each search tried every folder and each file was
// compared with every other, run well inside the timeout and its memory
// bound, each COPY finding the file beside it.
TEST(GraphHostile, ManyFoldersEachWithItsOwnCopybookOfOneName) {
#ifdef TABULON_UNDER_SANITIZER
  GTEST_SKIP() << "an address-space limit does not fit a sanitizer build";
#else
  constexpr int FOLDERS = 30000;
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "src").c_str(), 0755));
  for (int i = 0; i < FOLDERS; ++i) {
    const std::string folder = scratch / ("src/f" + std::to_string(i));
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    write_file(folder + "/X.cpy", "       01 V PIC X.\n");
    write_file(folder + "/P.cbl",
               "       IDENTIFICATION DIVISION.\n"
               "       PROGRAM-ID. P" +
                   std::to_string(i) +
                   ".\n"
                   "       DATA DIVISION.\n"
                   "       WORKING-STORAGE SECTION.\n"
                   "       COPY X.\n");
  }
  // One definition of X per folder, each its own file.
  const testing::ProcessRun run = testing::run_process(
      scratch.path(),
      {"/bin/sh", "-c",
       "ulimit -v 1048576 && \"$1\" -q -j 1 --format json src "
       "| grep -o '\"src/f[0-9]*/X.cpy\"' | sort -u | wc -l",
       "sh", TABULON_GRAPH_BINARY});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(std::to_string(FOLDERS) + "\n", run.out);
  EXPECT_EQ("", run.err);
#endif
}

}  // namespace
}  // namespace tabulon
