/*
 * Exercises how the token reader finds, expands and reports the copybooks that COBOL sources bring
 * in with COPY and EXEC SQL INCLUDE. The tests write small sources into a scratch directory, read
 * them, and compare tokens, positions and warnings with what is expected. Many go through read_in
 * or read_all; the others make a cache, a reader and a workspace themselves, call open_source,
 * then pull tokens until none are left. Several readers opened on one cache share what it holds,
 * which is how replayed tokens, first-read contents and a budget for a whole run are observed.
 * Text built with fixed starts at column 8.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "copy/copybook_cache.h"
#include "copy/reader_test_support.h"
#include "copy/reader_workspace.h"
#include "copy/token_reader.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using namespace testing;

// Reads `source` (a path in `scratch`) with `-I` directories of `scratch`,
// run from inside `scratch` so that paths show relative.
void read_in(Read& read, const ScratchDirectory& scratch,
             const std::string& source,
             const std::vector<std::string>& copy_directories = {}) {
  // Must be made before read_all and live until it returns: the source, and often the copy
  // directories, are relative paths that resolve against the working directory while copybooks are
  // being looked up.
  InDirectory here(scratch.path());
  ReadOptions options;
  options.copy_directories = copy_directories;
  read_all(read, source, options);
}

// Each row puts files in place and checks which of them one COPY picks. Since a file's text is its
// own path as a literal, the first token read names the winner, however the reader spells the
// path. The search order shows in the rows: the name as written, then copybook extensions, then
// program extensions. Each of these is tried in all directories, and ignoring case only after an
// exact match has failed. So src/INQCUST.cbl loses to more/inqcust.CPY but beats copy/INQCUST.COB.
TEST(CopySearch, CandidateBeforeDirectoryBeforeIgnoringCase) {
  struct Case {
    std::vector<std::string> files;  // each holds its own name as a word
    std::string copy;                // the COPY statement in src/P.cbl
    // For names that differ only in case, upper case letters have smaller byte values: 'B' is 0x42
    // and 'b' is 0x62, so aB.cpy comes before ab.cpy, and Ab.cpy before both. These rows need a
    // file system that keeps such names apart.
    std::string found;
  };
  const Case cases[] = {
      // The program itself is not its copybook: .cpy comes before .cbl.
      {{"src/INQCUST.cbl", "copy/INQCUST.cpy"},
       "COPY INQCUST.",
       "copy/INQCUST.cpy"},
      // The including file's directory first, then -I in order.
      {{"src/A.cpy", "copy/A.cpy"}, "COPY A.", "src/A.cpy"},
      {{"copy/A.cpy", "more/A.cpy"}, "COPY A.", "copy/A.cpy"},
      {{"more/A.cpy"}, "COPY A.", "more/A.cpy"},
      // The name as written before any extension.
      {{"copy/A", "src/A.cpy"}, "COPY A.", "copy/A"},
      {{"copy/A.cpy", "src/A.cpy.cpy"}, "COPY 'A.cpy'.", "copy/A.cpy"},
      {{"copy/A.cbl", "more/A.cpy"}, "COPY A.", "more/A.cpy"},
      // A program's extension only when no copybook's is anywhere, even
      // ignoring case.
      {{"copy/A.CBL", "copy/A.cob", "copy/A.copy"}, "COPY A.", "copy/A.copy"},
      {{"src/INQCUST.cbl", "more/inqcust.CPY"},
       "COPY INQCUST.",
       "more/inqcust.CPY"},
      {{"src/INQCUST.cbl", "copy/INQCUST.COB"},
       "COPY INQCUST.",
       "src/INQCUST.cbl"},
      {{"copy/A.cob", "more/a.CBL"}, "COPY A.", "copy/A.cob"},
      {{"more/a.Cob"}, "COPY A.", "more/a.Cob"},
      {{"copy/A.copy"}, "copy a.", "copy/A.copy"},
      // Ignoring case only when nothing matches exactly.
      {{"copy/custrec.CPY"}, "COPY CUSTREC.", "copy/custrec.CPY"},
      {{"src/custrec", "more/CUSTREC.cpy"},
       "COPY CUSTREC.",
       "more/CUSTREC.cpy"},
      {{"copy/Sub/X.cpy"}, "COPY 'Sub/x'.", "copy/Sub/X.cpy"},
      // Of two that differ only in case, the first in byte order.
      {{"copy/ab.cpy", "copy/aB.cpy"}, "COPY AB.", "copy/aB.cpy"},
      {{"copy/ab.cpy", "copy/aB.cpy", "copy/Ab.cpy"},
       "COPY AB.",
       "copy/Ab.cpy"},
      // Only a regular file matches: copy/Sub is a directory.
      {{"copy/sub"}, "COPY 'SUB'.", "copy/sub"},
      {{"more/Sub"}, "COPY 'Sub'.", "more/Sub"},
      {{"copy/A.cpy"}, "COPY A OF LIB.", "copy/A.cpy"},
      {{"copy/A.cpy"}, "COPY A IN LIB SUPPRESS.", "copy/A.cpy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy + " " + c.found);
    // A fresh tree for each row, so that no file of an earlier row can be found. All four
    // directories are made whether or not the row uses them. In particular copy/Sub is always
    // there as a directory, and it sorts before copy/sub; a lookup that took the first name
    // without checking its type would stop at the directory.
    ScratchDirectory scratch;
    ::mkdir((scratch / "src").c_str(), 0777);
    ::mkdir((scratch / "copy").c_str(), 0777);
    ::mkdir((scratch / "copy/Sub").c_str(), 0777);
    ::mkdir((scratch / "more").c_str(), 0777);
    for (const std::string& file : c.files) {
      write_file(scratch / file, fixed("'" + file + "'"));
    }
    // The word X on the line after the COPY proves that reading returns to the program once the
    // copybook ends. The COPY's own period is taken with the statement, so the expected text has
    // no period between the copybook's literal and X.
    write_file(scratch / "src/P.cbl", fixed(c.copy) + fixed("X."));
    Read read;
    // One directory is given relative and the other as a path below the scratch directory, so both
    // ways of writing a copy directory are searched, with "copy" ahead of "more".
    read_in(read, scratch, "src/P.cbl", {"copy", scratch / "more"});
    EXPECT_EQ("'" + c.found + "' X .", read.tokens);
    EXPECT_TRUE(read.warnings.empty());
  }
}

// The run's tree: its copybook directories are searched after -I, in
// their order; a COPY that finds a source of the run says so; one not
// found says where a file of that name stands under the PATHs.
TEST(CopySearch, TheRunsTree) {
  ScratchDirectory scratch;
  for (const char* folder : {"src", "copy", "lib", "lib/a", "lib/b", "doc"}) {
    ::mkdir((scratch / folder).c_str(), 0777);
  }
  // A.cpy stands in both lib/a and lib/b with different words, so the word that comes out tells
  // which directory won. B.cpy stands in copy as well as lib/b, which shows that a directory given
  // in the options goes before those of the run tree.
  write_file(scratch / "lib/a/A.cpy", fixed("LIB-A."));
  write_file(scratch / "lib/b/A.cpy", fixed("LIB-B."));
  write_file(scratch / "lib/b/B.cpy", fixed("LIB-B-B."));
  write_file(scratch / "copy/B.cpy", fixed("COPY-B."));
  write_file(scratch / "src/PROG.cbl", fixed("PROG."));
  write_file(scratch / "doc/GONE.txt", "text\n");
  write_file(scratch / "doc/gone.md", "text\n");
  write_file(scratch / "src/P.cbl",
             fixed("COPY A. COPY B. COPY PROG.") + fixed("COPY GONE.") +
                 fixed("COPY NONE."));
  InDirectory here(scratch.path());
  auto cache = make_copybook_cache();
  struct stat status;
  // The path is relative, so the working directory must already be the scratch directory here. The
  // run's sources are given to the tree by device and inode, not by path, so the status has to be
  // read from the file after it was written.
  ASSERT_EQ(0, ::stat("src/PROG.cbl", &status));
  // Has to come before open_source, because the searches made while reading consult the tree held
  // by the cache. The three parts are the copybook directories in search order, the directories in
  // which a file of the wanted name may be pointed out, and the identities of the run's sources.
  set_run_tree(*cache,
               RunTree{{"lib/a", "lib/b"},
                       {".", "./copy", "./doc", "./lib", "./lib/a", "./lib/b",
                        "./src"},
                       {{status.st_dev, status.st_ino}}});
  TokenReader reader;
  ReaderWorkspace workspace;
  ReadOptions options;
  options.copy_directories = {"copy"};
  ASSERT_TRUE(
      open_source(reader, "src/P.cbl", "src/P.cbl", options, *cache, workspace));
  std::string seen;
  Token token;
  while (next_text_token(reader, token)) seen += shown(token) + " ";
  EXPECT_EQ("LIB-A . COPY-B . PROG . ", seen);
  std::vector<std::string> warnings;
  for (const Warning& warning : reader.warnings) {
    warnings.push_back(warning.file + ":" + std::to_string(warning.line) +
                       ": " + warning.message);
  }
  // GONE lists two files because the hint compares the name ignoring case and whatever the
  // extension: both doc/GONE.txt and doc/gone.md qualify. Neither is read, as no searched
  // directory holds them under a copybook's name. NONE has no such file anywhere, so its message
  // ends after "not found".
  const std::vector<std::string> expected = {
      "src/P.cbl:1: copybook PROG is src/PROG.cbl, a source of this run; "
      "read as a copybook",
      "src/P.cbl:2: copybook GONE not found (not searched: a file of that "
      "name is doc/GONE.txt, doc/gone.md)",
      "src/P.cbl:3: copybook NONE not found",
  };
  EXPECT_EQ(expected, warnings);
}

// Checks that a copybook that cannot be found leaves the rest of the source intact, and that a
// COPY with REPLACING is swallowed whole even when there is nothing to replace in.
TEST(CopySearch, MissingCopybookIsAWarningAndTheRunGoesOn) {
  ScratchDirectory scratch;
  write_file(scratch / "P.cbl", fixed("MOVE 1 TO X.") +
                                    fixed("COPY NOPE REPLACING A BY B.") +
                                    fixed("EXEC SQL INCLUDE SQLCA END-EXEC.") +
                                    fixed("EXEC SQL INCLUDE sqlda END-EXEC.") +
                                    fixed("EXEC SQL INCLUDE MISSING END-EXEC") +
                                    fixed("CALL 'Y'."));
  Read read;
  read_in(read, scratch, "P.cbl");
  EXPECT_EQ("MOVE 1 TO X . . . CALL 'Y' .", read.tokens);
  // SQLCA and sqlda are absent too but give no warning, since they are among the built-in system
  // names. The name wanted is also stored apart from the message, so a caller need not take it out
  // of the text.
  ASSERT_EQ(2u, read.reader.warnings.size());
  EXPECT_EQ("P.cbl:2: copybook NOPE not found", read.warnings[0]);
  EXPECT_EQ("NOPE", read.reader.warnings[0].missing_copybook);
  EXPECT_EQ("P.cbl:5: copybook MISSING not found", read.warnings[1]);
  EXPECT_EQ("MISSING", read.reader.warnings[1].missing_copybook);
}

// A copybook the runtime supplies is not the tree's to hold: no warning,
// by the built-in list or by the run's own; without the list it is one.
TEST(CopySearch, MissingSystemCopybookIsNoWarning) {
  ScratchDirectory scratch;
  write_file(scratch / "P.cbl", fixed("COPY DFHAID.") + fixed("COPY dfhbmsca.") +
                                    fixed("COPY SHOPLIB.") +
                                    fixed("EXEC SQL INCLUDE SQLCA END-EXEC.") +
                                    fixed("COPY NOPE."));
  struct Case {
    // Null and an empty list are different: null means the built-in names apply, while an empty
    // list means that no name is a system name. A list that is given takes the place of the
    // built-in one instead of adding to it, which is why the shop row warns about DFHAID. It is a
    // pointer, so the list must outlive the read.
    const SystemNames* names;
    std::string_view warned;  // the names warned as not found
  };
  SystemNames shop;
  std::string error;
  // Asserted, not just expected, because the second row would say nothing about patterns if the
  // list had stayed empty. The pattern SHOP* is what covers SHOPLIB.
  ASSERT_TRUE(add_system_patterns(shop, "SHOP*", error));
  const SystemNames none;
  const Case cases[] = {
      {nullptr, "SHOPLIB NOPE "},
      {&shop, "DFHAID dfhbmsca SQLCA NOPE "},
      {&none, "DFHAID dfhbmsca SHOPLIB SQLCA NOPE "},
  };
  for (const Case& c : cases) {
    ReadOptions options;
    options.system_names = c.names;
    Read read;
    read_all(read, scratch / "P.cbl", options);
    std::string warned;
    for (const Warning& warning : read.reader.warnings) {
      warned += warning.missing_copybook + " ";
    }
    EXPECT_EQ(c.warned, warned);
  }
}

// INCLUDE is recognised in either case and with a quoted or bare name, while other EXEC blocks
// come through word by word. The two periods after CUST-REC are the copybook's own and the one
// after END-EXEC; the second INCLUDE has no period after it, so only the copybook's follows
// SQLCODE. SQLCA is a system name, yet it is read here because a file of that name exists.
TEST(CopySearch, SqlIncludeIsACopy) {
  ScratchDirectory scratch;
  write_file(scratch / "CUSTREC.cpy", fixed("01 CUST-REC."));
  write_file(scratch / "SQLCA.cpy", fixed("01 SQLCODE."));
  write_file(scratch / "P.cbl",
             fixed("EXEC SQL INCLUDE CUSTREC END-EXEC.") +
                 fixed("exec sql include 'SQLCA' end-exec") +
                 fixed("EXEC SQL SELECT A INTO :B END-EXEC.") +
                 fixed("EXEC CICS LINK PROGRAM('X') END-EXEC."));
  Read read;
  read_in(read, scratch, "P.cbl");
  EXPECT_EQ(
      "01 CUST-REC . . 01 SQLCODE . EXEC SQL SELECT A INTO :B END-EXEC . "
      "EXEC CICS LINK PROGRAM ( 'X' ) END-EXEC .",
      read.tokens);
  EXPECT_TRUE(read.warnings.empty());
}

// Every COPY and EXEC SQL INCLUDE gives one copy_statement token before
// what it brings in: the name as written, at the COPY (or EXEC) word, and
// the file it read, or none. A COPY without a name gives none.
TEST(CopyStatementToken, OnePerStatementReadOrNot) {
  ScratchDirectory scratch;
  write_file(scratch / "A.cpy", fixed("COPY 'B'.") + fixed("A1."));
  write_file(scratch / "B.cpy", fixed("B1."));
  write_file(scratch / "SELF.cpy", fixed("COPY SELF."));
  // Each line tries one outcome: a copybook that copies another, a system name without a file, a
  // name not found next to one that copies itself, a COPY without a name, and an INCLUDE in lower
  // case. The second line is indented by two, so its EXEC stands at column 10.
  write_file(scratch / "P.cbl",
             fixed("COPY A REPLACING A1 BY X1.") +
                 fixed("  EXEC SQL INCLUDE SQLCA END-EXEC") +
                 fixed("COPY NOSUCH. COPY SELF.") + fixed("COPY .") +
                 fixed("exec sql include b end-exec"));
  InDirectory here(scratch.path());
  auto cache = make_copybook_cache();
  TokenReader reader;
  ReaderWorkspace workspace;
  ASSERT_TRUE(open_source(reader, "P.cbl", "P.cbl", {}, *cache, workspace));
  std::string seen;
  Token token;
  // Uses next_token because it hands out the copy_statement tokens; next_text_token, used by most
  // of the tests, gives the text tokens without them.
  while (next_token(reader, token)) {
    if (token.kind != TokenKind::copy_statement) {
      seen += shown(token) + " ";
      continue;
    }
    // Written as [name@file:line:column/chain -> file read]. NO_COPYBOOK must be tested before
    // indexing, as it is a marker and not a place in reader.files.
    seen += "[" + std::string(token.text) + "@" +
            reader.files[token.position.file] + ":" +
            std::to_string(token.position.line) + ":" +
            std::to_string(token.position.column) + "/" +
            std::to_string(token.position.chain) + " -> " +
            (token.copybook == NO_COPYBOOK ? std::string("none")
                                           : reader.files[token.copybook]) +
            "] ";
  }
  // The chain number tells where the statement itself stands: 0 is the source, 1 is A copied by
  // P.cbl, and 2 went to B inside A, so SELF gets 3. The COPY within SELF.cpy is refused as a
  // cycle and therefore shows none. "COPY NOSUCH. " is 13 characters long from column 8, which
  // puts the next COPY at column 21.
  EXPECT_EQ(
      "[A@P.cbl:1:8/0 -> A.cpy] [B@A.cpy:1:8/1 -> B.cpy] B1 . X1 . "
      "[SQLCA@P.cbl:2:10/0 -> none] [NOSUCH@P.cbl:3:8/0 -> none] "
      "[SELF@P.cbl:3:21/0 -> SELF.cpy] [SELF@SELF.cpy:1:8/3 -> none] "
      "[b@P.cbl:5:8/0 -> B.cpy] B1 . ",
      seen);
}

// Copies B twice, once through A and once directly. Both times its tokens have the same file, line
// and column, so only the chain can tell the two uses apart.
TEST(CopyNesting, TokensCarryTheirFileLineAndChain) {
  ScratchDirectory scratch;
  ::mkdir((scratch / "copy").c_str(), 0777);
  write_file(scratch / "copy/A.cpy",
             fixed("A1.") + fixed("COPY B.") + fixed("A3."));
  write_file(scratch / "copy/B.cpy", "\n" + fixed("  B2."));
  write_file(scratch / "P.cbl",
             fixed("P1.") + fixed("COPY A.") + fixed("P3.") + fixed("COPY B."));
  Read read;
  read_in(read, scratch, "P.cbl", {"copy"});
  EXPECT_EQ("P1 . A1 . B2 . A3 . P3 . B2 .", read.tokens);
  // Each entry is file:line:column, the file being an index into reader.files. P.cbl is 0, A.cpy 1
  // and B.cpy 2, numbered as they are first met. After B ends inside A the numbers go back to
  // 1:3:8, the line after the COPY.
  EXPECT_EQ(
      "0:1:8 0:1:10 1:1:8 1:1:10 2:2:10 2:2:12 1:3:8 1:3:10 0:3:8 0:3:10 "
      "2:2:10 2:2:12",
      read.positions);
  // Three files although four were entered: the second COPY of B uses the index it already has.
  // Chains are not shared in that way, so there are four of them, counting the empty one of the
  // source at index 0.
  const std::vector<std::string> files = {"P.cbl", "copy/A.cpy", "copy/B.cpy"};
  EXPECT_EQ(files, read.reader.files);
  // Chains: none; P.cbl:2; P.cbl:2 then A.cpy:2; P.cbl:4.
  ASSERT_EQ(4u, read.reader.chains.size());
  EXPECT_TRUE(read.reader.chains[0].empty());
  std::vector<std::string> chains;
  for (const auto& chain : read.reader.chains) {
    std::string text;
    for (const CopySite& site : chain) {
      text +=
          read.reader.files[site.file] + ":" + std::to_string(site.line) + " ";
    }
    chains.push_back(text);
  }
  const std::vector<std::string> expected = {
      "", "P.cbl:2 ", "P.cbl:2 copy/A.cpy:2 ", "P.cbl:4 "};
  EXPECT_EQ(expected, chains);
  EXPECT_EQ(4u, read.reader.line_count);  // the source's own lines
}

// Shows the chain going up and coming back. B is read through A and has chain 2; when it ends, the
// rest of A has 1 again, and the rest of P.cbl has 0. The period of each sentence carries the same
// chain as its word.
TEST(CopyNesting, ChainIdsOfTheTokens) {
  ScratchDirectory scratch;
  write_file(scratch / "A.cpy", fixed("COPY B.") + fixed("A."));
  write_file(scratch / "B.cpy", fixed("B."));
  write_file(scratch / "P.cbl", fixed("COPY A.") + fixed("P."));
  auto cache = make_copybook_cache();
  TokenReader reader;
  InDirectory here(scratch.path());
  ReaderWorkspace workspace;
  ASSERT_TRUE(open_source(reader, "P.cbl", "P.cbl", {}, *cache, workspace));
  std::string chains;
  Token token;
  while (next_text_token(reader, token)) {
    chains +=
        std::string(token.text) + std::to_string(token.position.chain) + " ";
  }
  EXPECT_EQ("B2 .2 A1 .1 P0 .0 ", chains);
}

TEST(CopyNesting, ByteOrderMarkOfACopybookIsNotText) {
  ScratchDirectory scratch;
  // Three bytes that must not count as columns. If they did, the asterisk would leave the
  // indicator column, and the comment line of X.cpy would be read as code, bringing the words WAS
  // REMOVED and a CALL of OLDPGM into the tokens. In BIG.cpy the apostrophe of "it's" would open a
  // literal and cause a warning.
  const std::string mark = "\xEF\xBB\xBF";
  write_file(
      scratch / "X.cpy",
      mark + fixed(" CALL 'OLDPGM' WAS REMOVED", '*') + fixed("CALL 'A'."));
  // Over the size up to which a copybook's tokens are kept: lexed at use.
  std::string big = mark + fixed(" it's", '*');
  while (big.size() <= 1024 * 1024) big += fixed("comment", '*');
  write_file(scratch / "BIG.cpy", big + fixed("CALL 'B'."));
  write_file(scratch / "P.cbl", fixed("COPY X.") + fixed("COPY BIG."));
  Read read;
  read_in(read, scratch, "P.cbl");
  EXPECT_EQ("CALL 'A' . CALL 'B' .", read.tokens);
  EXPECT_EQ(std::vector<std::string>{}, read.warnings);
}

// Three shapes of cycle: two copybooks that copy each other, one that copies itself, and a source
// that copies itself. Only the COPY that would close the loop is dropped; the lines after it are
// still read, so B3, S2 and END all appear.
TEST(CopyNesting, CycleIsSkippedWithAWarning) {
  ScratchDirectory scratch;
  write_file(scratch / "A.cpy", fixed("A1.") + fixed("COPY B."));
  write_file(scratch / "B.cpy", fixed("B1.") + fixed("COPY A.") + fixed("B3."));
  write_file(scratch / "S.cpy", fixed("COPY S.") + fixed("S2."));
  write_file(scratch / "P.cbl", fixed("COPY A.") + fixed("COPY S.") +
                                    fixed("COPY 'P.cbl'.") + fixed("END."));
  Read read;
  read_in(read, scratch, "P.cbl");
  EXPECT_EQ("A1 . B1 . B3 . S2 . END .", read.tokens);
  // The warning stands at the COPY that closes the loop, not at the one that entered it. For A and
  // B the message lists the path round the loop; a file that copies itself has a shorter wording.
  const std::vector<std::string> expected = {
      "B.cpy:2: copybook A is in a COPY cycle (A.cpy -> B.cpy -> A.cpy), "
      "not read",
      "S.cpy:1: copybook S copies itself (a COPY cycle), not read",
      "P.cbl:3: copybook P.cbl copies itself (a COPY cycle), not read"};
  EXPECT_EQ(expected, read.warnings);
}

TEST(CopyNesting, DeeperThanTheLimitIsNotRead) {
  ScratchDirectory scratch;
  // More copybooks than the limit allows, so the one refused does exist on disk. The warning is
  // then about depth and cannot be about a file not found.
  const std::size_t books = COPY_DEPTH_LIMIT + 5;
  for (std::size_t i = 1; i <= books; ++i) {
    write_file(scratch / ("C" + std::to_string(i) + ".cpy"),
               fixed("L" + std::to_string(i)) +
                   fixed("COPY C" + std::to_string(i + 1) + "."));
  }
  write_file(scratch / "P.cbl", fixed("COPY C1.") + fixed("END."));
  Read read;
  read_in(read, scratch, "P.cbl");
  std::string expected;
  for (std::size_t i = 1; i <= COPY_DEPTH_LIMIT; ++i) {
    expected += "L" + std::to_string(i) + " ";
  }
  EXPECT_EQ(expected + "END .", read.tokens);
  const std::string last = std::to_string(COPY_DEPTH_LIMIT);
  const std::string next = std::to_string(COPY_DEPTH_LIMIT + 1);
  const std::vector<std::string> warnings = {"C" + last + ".cpy:2: copybook C" +
                                             next + " nested more than " +
                                             last + " deep, not read"};
  EXPECT_EQ(warnings, read.warnings);
}

// Each row gives one line of copybook text, the operands after REPLACING, and the tokens that must
// come out. Pairs are tried in the order written, at each word. For "A C A D A B." with A B by 1,
// A C by 2 and A by 3: A C gives 2, the next A starts neither longer operand and gives 3, D stays,
// and A B gives 1. With A written before A C, the single A wins and C stays.
TEST(CopyReplacing, Forms) {
  struct Case {
    // Replaced text is not matched again: with A by B and B by A, "MOVE A TO B." becomes "MOVE B
    // TO A", not two equal names. Within a word one pair does the work: in A:X:B:Y: the pair for
    // :Y: comes first, so :X: is left as it is.
    std::string copybook;  // one line of text of X.cpy
    std::string replacing;
    // Literals are shown in single quotes whichever quote the source used, so a row written with
    // double quotes expects single ones. A tag inside a literal is left alone, as ':TAG:' shows.
    std::string tokens;
  };
  const Case cases[] = {
      {"MOVE A TO B.", "==A== BY ==C==", "MOVE C TO B ."},
      {"MOVE A TO B.", "A BY C", "MOVE C TO B ."},
      {"MOVE a TO B.", "==A== BY ==C==", "MOVE C TO B ."},  // ignoring case
      {"MOVE A-1 TO AA.", "A BY C", "MOVE A-1 TO AA ."},    // whole words only
      {"MOVE 'A' TO A.", "'A' BY 'Q'", "MOVE 'Q' TO A ."},
      {"MOVE \"A\" TO A.", "==\"A\"== BY ==\"Q\"==", "MOVE 'Q' TO A ."},
      {"MOVE X OF Y TO Z.", "X OF Y BY W", "MOVE W TO Z ."},
      {"MOVE X(1) TO Z.", "X(1) BY W OF V", "MOVE W OF V TO Z ."},
      {"MOVE A TO B.", "==MOVE A== BY ==DISPLAY==", "DISPLAY TO B ."},
      {"MOVE A TO B.", "==A TO== BY ====", "MOVE B ."},
      {"MOVE A TO B.", "==A== BY ==B== ==B== BY ==A==", "MOVE B TO A ."},
      {"MOVE A TO B.", "==A== BY ==B C==  B BY D", "MOVE B C TO D ."},
      {"CALL 'X'.", "==CALL 'X'.== BY ==CALL 'Y'.==", "CALL 'Y' ."},
      {"MOVE WS-A TO WS-B.",
       "LEADING ==WS-== BY ==LK-==", "MOVE LK-A TO LK-B ."},
      {"MOVE A-IN TO B-IN.",
       "TRAILING ==-IN== BY ==-OUT==", "MOVE A-OUT TO B-OUT ."},
      {"MOVE ws-a TO XWS-B.",
       "leading ==WS-== by ==LK-==", "MOVE LK-a TO XWS-B ."},
      {"01 :TAG:-REC. 05 :TAG:-ID PIC X.",
       "==:TAG:== BY ==CUST==", "01 CUST-REC . 05 CUST-ID PIC X ."},
      {"MOVE :tag: TO X-:TAG:-Y ':TAG:'.",
       "==:TAG:== BY ==AB==", "MOVE AB TO X-AB-Y ':TAG:' ."},
      // A tag that is a whole word takes the BY operand's own tokens.
      {"CALL :PGM:. 01 W VALUE :V:.",
       "==:PGM:== BY =='TARGET'== ==:V:== BY ==\"P Q\"==",
       "CALL 'TARGET' . 01 W VALUE 'P Q' ."},
      {"01 :P:-:P:.", "==:P:== BY ====", "01 - ."},
      // A word replaced down to nothing goes.
      {"CALL :P::P: X.", "==:P:== BY ====", "CALL X ."},
      {"CALL AB X.", "LEADING ==AB== BY ====", "CALL X ."},
      {"CALL AB X.", "TRAILING ==AB== BY ====", "CALL X ."},
      // The first pair that matches wins, whatever its form.
      {"MOVE AX.", "LEADING ==A== BY ==B== ==AX== BY ==Y==", "MOVE BX ."},
      {"MOVE AX.", "==AX== BY ==Y== LEADING ==A== BY ==B==", "MOVE Y ."},
      {"MOVE :T:X.", "TRAILING ==X== BY ==Z== ==:T:== BY ==Q==",
       "MOVE :T:Z ."},
      {"MOVE :T:X.", "==:T:== BY ==Q== TRAILING ==X== BY ==Z==", "MOVE QX ."},
      {"MOVE AB-CD.", "TRAILING -CD BY 1 TRAILING D BY 2", "MOVE AB1 ."},
      {"MOVE AB-CD.", "TRAILING D BY 2 TRAILING -CD BY 1", "MOVE AB-C2 ."},
      {"MOVE A:X:B:Y:.", "==:Y:== BY ==1== ==:X:== BY ==2==", "MOVE A:X:B1 ."},
      {"A C A D A B.", "==A B== BY 1 ==A C== BY 2 A BY 3", "2 3 D 1 ."},
      {"A C A B.", "==A== BY ==3== ==A C== BY ==2==", "3 C 3 B ."},
      {"MOVE 'A' TO A.", "==A== BY ==X== =='A'== BY =='Y'==",
       "MOVE 'Y' TO X ."},
      {"MOVE '' TO A.", "=='' TO== BY ==INTO==", "MOVE INTO A ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copybook + " REPLACING " + c.replacing);
    // 65 is the number of text columns from 8 to 72, and 17 is the length of "COPY X REPLACING "
    // ahead of the operands. Text past column 72 is not code in fixed format, so a longer row
    // would test operands cut short.
    ASSERT_LE(c.replacing.size(), 65u - 17u);  // within column 72
    ScratchDirectory scratch;
    write_file(scratch / "X.cpy", fixed(c.copybook));
    // The sentence "A." after the COPY is there to catch replacement that leaks out of the
    // copybook. Many rows replace A, but this one belongs to the program and has to come out
    // unchanged.
    write_file(scratch / "P.cbl",
               fixed("COPY X REPLACING " + c.replacing + ".") + fixed("A."));
    Read read;
    read_in(read, scratch, "P.cbl");
    EXPECT_EQ(c.tokens + " A .", read.tokens);
    EXPECT_TRUE(read.warnings.empty());
  }
}

TEST(CopyReplacing, LookingPastTheEndOfACopybookFindsTheEndAgain) {
  // The last line is a comment: looking for more tokens after it must
  // not read it as code.
  struct Case {
    std::string copy;
    std::string tokens;
  };
  const Case cases[] = {
      {"COPY X.", "EXEC END ."},
      {"COPY X REPLACING ==EXEC SQL== BY ==Y==.", "EXEC END ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    ScratchDirectory scratch;
    // EXEC makes the reader look ahead for SQL, and in the second row so does the operand EXEC
    // SQL. Both looks run into the end of X.cpy, and EXEC must then come out as an ordinary word,
    // followed by END from the program.
    write_file(scratch / "X.cpy", fixed("EXEC") + fixed("CALL Y.", '*'));
    write_file(scratch / "P.cbl", fixed(c.copy) + fixed("END."));
    Read read;
    read_in(read, scratch, "P.cbl");
    EXPECT_EQ(c.tokens, read.tokens);
  }
}

TEST(CopyReplacing, AppliesToItsOwnCopybookAndSpansLines) {
  ScratchDirectory scratch;
  write_file(scratch / "X.cpy", fixed("A.") + fixed("COPY Y.") + fixed("A."));
  write_file(scratch / "Y.cpy", fixed("A."));
  write_file(scratch / "P.cbl", fixed("COPY X REPLACING") + fixed("  ==A==") +
                                    fixed("  BY ==B==.") + fixed("A."));
  Read read;
  read_in(read, scratch, "P.cbl");
  EXPECT_EQ("B . A . B . A .", read.tokens);
  EXPECT_EQ("1:1:8 1:1:9 2:1:8 2:1:9 1:3:8 1:3:9 0:4:8 0:4:9", read.positions);
}

TEST(BadInput, SourcesThatCannotBeRead) {
  ScratchDirectory scratch;
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // The first line is a good statement, yet no token of it may come out: a binary file is refused
  // as a whole.
  write_file(scratch / "BIN.cbl", std::string("CALL 'X'.\n\0\1\2", 14));
  ::mkdir((scratch / "DIR.cbl").c_str(), 0777);
  struct Case {
    std::string name;
    bool read_failed;
    bool binary;
    std::string warning;
  };
  const Case cases[] = {
      {"BIN.cbl", false, true, "BIN.cbl:0: binary file, not read"},
      {"NONE.cbl", true, false,
       "NONE.cbl:0: cannot open: No such file or directory"},
      {"DIR.cbl", true, false, "DIR.cbl:0: not a regular file, not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read read;
    read_in(read, scratch, c.name);
    EXPECT_FALSE(read.opened);
    EXPECT_EQ("", read.tokens);
    EXPECT_EQ(c.read_failed, read.reader.read_failed);
    EXPECT_EQ(c.binary, read.reader.binary);
    EXPECT_EQ(std::vector<std::string>{c.warning}, read.warnings);
  }
}

TEST(BadInput, BinaryOrUnreadableCopybook) {
  ScratchDirectory scratch;
  // Seven bytes: "01 A." is five, then the line end and one zero byte. Unlike a binary source, a
  // binary copybook does not stop the read. The warning is placed at the COPY in P.cbl, no token
  // of the copybook is given, and the program goes on with X.
  write_file(scratch / "B.cpy", std::string("01 A.\n\0", 7));
  write_file(scratch / "P.cbl", fixed("COPY B.") + fixed("X."));
  Read read;
  read_in(read, scratch, "P.cbl");
  EXPECT_EQ("X .", read.tokens);
  EXPECT_EQ(
      std::vector<std::string>{
          "P.cbl:1: copybook B is a binary file, not read"},
      read.warnings);
}

TEST(BadInput, CopyWithoutAName) {
  ScratchDirectory scratch;
  write_file(scratch / "P.cbl",
             fixed("COPY.") + fixed("COPY (X).") + fixed("X.") + fixed("COPY"));
  Read read;
  read_in(read, scratch, "P.cbl");
  EXPECT_EQ("( X ) . X .", read.tokens);
  const std::vector<std::string> expected = {
      "P.cbl:1: COPY without a copybook name",
      "P.cbl:2: COPY without a copybook name",
      "P.cbl:4: COPY without a copybook name"};
  EXPECT_EQ(expected, read.warnings);
}

// A free-format line far longer than the read buffer, with every token
// kind standing across the buffer's edge somewhere.
TEST(LongLines, PassInPiecesWithTokensCut) {
  // The word and the literal are each 3 MiB long, so neither can be held in full. Text past
  // TOKEN_TEXT_LIMIT is dropped and the token is marked as cut, but the columns go on counting
  // what was dropped.
  const std::size_t big = 3 * 1024 * 1024;
  std::string line = "CALL ";
  line += std::string(big, 'A');
  line += " '" + std::string(big, 'B') + "' X. *> CALL Y\nCALL Z.\n";
  ScratchDirectory scratch;
  write_file(scratch / "P.cbl", ">>SOURCE FREE\n" + line);
  auto cache = make_copybook_cache();
  TokenReader reader;
  ReaderWorkspace workspace;
  ASSERT_TRUE(
      open_source(reader, scratch / "P.cbl", "P.cbl", {}, *cache, workspace));
  std::vector<KeptToken> tokens;
  Token token;
  while (next_text_token(reader, token)) tokens.push_back(kept(token));
  ASSERT_EQ(8u, tokens.size());
  EXPECT_EQ("CALL", tokens[0].text);
  EXPECT_EQ(std::string(TOKEN_TEXT_LIMIT, 'A'), tokens[1].text);
  EXPECT_TRUE(tokens[1].cut);
  EXPECT_EQ(6u, tokens[1].position.column);
  EXPECT_EQ(TokenKind::literal, tokens[2].kind);
  EXPECT_EQ(std::string(TOKEN_TEXT_LIMIT, 'B'), tokens[2].text);
  EXPECT_TRUE(tokens[2].cut);
  // The word starts at column 6 and takes big columns, then comes one space, so the opening quote
  // is at big + 7. The literal's text and its two quotes take big + 2 columns, and with another
  // space X is at 2 * big + 10.
  EXPECT_EQ(big + 7, tokens[2].position.column);
  EXPECT_EQ("X", tokens[3].text);
  EXPECT_EQ(2 * big + 10, tokens[3].position.column);
  EXPECT_EQ(TokenKind::period, tokens[4].kind);
  EXPECT_FALSE(tokens[3].cut);
  EXPECT_EQ("Z", tokens[6].text);
  EXPECT_EQ(3u, tokens[6].position.line);
}

TEST(LongLines, TokensAcrossTheBufferEdge) {
  struct Case {
    std::string text;  // put so that its 4th byte is the buffer's first
    std::string tokens;
  };
  const Case cases[] = {
      {"ABC. D", "ABC . D"},   {"ABC.D E", "ABC.D E"},
      {"AB *> X", "AB"},       {"AB*>X", "AB"},
      {"AB * X", "AB * X"},    {"AB ==X==", "AB == X =="},
      {"A 'B''C'", "A 'B'C'"}, {"A 'BC' 'D'", "A 'BC' 'D'"},
      {"A X'00'", "A x'00'"},  {"ABCDEF", "ABCDEF"},
      {"AB. ", "AB ."},        {"AB.", "AB ."},
  };
  // The line before the text fills the buffer up to 3 bytes before its
  // edge; the text is on a second, long line so that it is cut in pieces.
  for (const Case& c : cases) {
    // In the second line the text starts at offset 65535 - shift, so the first shift + 1 bytes of
    // it lie before the 64 KiB mark. Six shifts move the mark through a text such as ABCDEF from
    // after its first letter to after its last. Two-character signs such as *>, == and a doubled
    // quote are thus split between their halves at some shift.
    for (std::size_t shift = 0; shift < 6; ++shift) {
      SCOPED_TRACE(c.text + " shift " + std::to_string(shift));
      ScratchDirectory scratch;
      std::string body = ">>SOURCE FREE\n";
      std::string line(64 * 1024 - 1 - shift, ' ');
      line += c.text;
      // As many blanks again after the text keep the line going well past the mark, so the end of
      // the line cannot stand in for the end of a token.
      line += std::string(64 * 1024, ' ');
      write_file(scratch / "P.cbl", body + line + "\n");
      Read read;
      read_all(read, scratch / "P.cbl");
      EXPECT_EQ(c.tokens, read.tokens);
    }
  }
}

// Seven warnings in all: three from X.cpy, one for MISSING, and the same three again. Warnings
// belong to the copybook's tokens and are given each time those are replayed, in their places
// between the tokens, and the COPY inside X.cpy is looked up and reported anew as well. An
// unterminated literal ends with its line, so the next line is read as code.
TEST(CopybookCache, ReplayedTokensGiveTheirWarningsInOrder) {
  ScratchDirectory scratch;
  write_file(scratch / "X.cpy",
             fixed("MOVE 'AB") + fixed("COPY NOPE.") + fixed("MOVE \"C"));
  write_file(scratch / "P.cbl",
             fixed("COPY X.") + fixed("COPY MISSING.") + fixed("COPY X."));
  Read read;
  read_in(read, scratch, "P.cbl");
  EXPECT_EQ("MOVE 'AB' MOVE 'C' MOVE 'AB' MOVE 'C'", read.tokens);
  const std::vector<std::string> expected = {
      "X.cpy:1: unterminated literal", "X.cpy:2: copybook NOPE not found",
      "X.cpy:3: unterminated literal", "P.cbl:2: copybook MISSING not found",
      "X.cpy:1: unterminated literal", "X.cpy:2: copybook NOPE not found",
      "X.cpy:3: unterminated literal"};
  EXPECT_EQ(expected, read.warnings);
}

TEST(CopybookCache, LargeCopybooksAndOtherOptionsAreLexedAtEachUse) {
  ScratchDirectory scratch;
  // Over the size up to which a copybook's tokens are kept.
  std::string big = fixed("FIRST");
  while (big.size() <= 1024 * 1024) big += fixed("comment", '*');
  // The open literal on the last line makes each reading of BIG.cpy give one warning, so two
  // copies give two. It also shows that the reader gets right to the end of the file.
  big += fixed("LAST 'X");
  write_file(scratch / "BIG.cpy", big);
  // The D marks a debugging line, which is code when debug_lines is set and is passed over
  // otherwise. ALWAYS is there in both cases.
  write_file(scratch / "D.cpy", fixed("SHOWN.", 'D') + fixed("ALWAYS."));
  write_file(scratch / "P.cbl",
             fixed("COPY BIG.") + fixed("COPY D.") + fixed("COPY BIG."));
  auto cache = make_copybook_cache();
  InDirectory here(scratch.path());
  std::string seen[2];
  // The order matters: the pass without debugging lines goes first and leaves D.cpy in the shared
  // cache as read with that option. The second pass must not be given those tokens, as SHOWN would
  // be absent from them.
  for (int debug = 0; debug < 2; ++debug) {
    TokenReader reader;
    ReadOptions options;
    options.debug_lines = debug == 1;
    ReaderWorkspace workspace;
    ASSERT_TRUE(
        open_source(reader, "P.cbl", "P.cbl", options, *cache, workspace));
    Token token;
    while (next_text_token(reader, token)) seen[debug] += shown(token) + " ";
    // Each line of the text ends with a newline, so the number of newlines is also the number of
    // the last line.
    const auto last_line =
        static_cast<std::uint32_t>(std::count(big.begin(), big.end(), '\n'));
    ASSERT_EQ(2u, reader.warnings.size());
    for (const Warning& warning : reader.warnings) {
      EXPECT_EQ("BIG.cpy", warning.file);
      EXPECT_EQ(last_line, warning.line);
      EXPECT_EQ("unterminated literal", warning.message);
    }
  }
  EXPECT_EQ("FIRST LAST 'X' ALWAYS . FIRST LAST 'X' ", seen[0]);
  // The cache was filled with the first reader's options; the second
  // reader's debugging lines are code all the same.
  EXPECT_EQ("FIRST LAST 'X' SHOWN . ALWAYS . FIRST LAST 'X' ", seen[1]);
}

// A copybook's tokens are kept once and replayed at each COPY; those whose
// text is not as written in the copybook (a doubled quote, a continued
// literal, a period) come back as the lexer gave them.
TEST(CopybookCache, ReplayedTokensAreTheLexedOnes) {
  const std::string text =
      fixed("01 A PIC X(8) VALUE 'IT''S'. 01 B VALUE X'00'.") +
      fixed("MOVE \"Q\"\"\" TO C. CALL 'LONG") + fixed("-    'ER' ==X==.", '-');
  ScratchDirectory scratch;
  write_file(scratch / "C.cpy", text);
  write_file(scratch / "P.cbl", fixed("COPY C.") + fixed("COPY C."));
  // The same lines written twice straight into a source, so nothing is copied and the lexer's own
  // result serves as the expected value. P.cbl gets the text by two COPY statements instead, and
  // the two token strings must agree.
  write_file(scratch / "Q.cbl", text + text);
  Read copied;
  read_in(copied, scratch, "P.cbl");
  Read written;
  read_in(written, scratch, "Q.cbl");
  EXPECT_EQ(written.tokens, copied.tokens);
  // Equal strings would prove little if both lacked the tokens in question. These two checks make
  // sure that the doubled quotes did come out as single ones: 'IT''S' as IT'S, and "Q""" as Q with
  // one quote after it.
  EXPECT_NE(std::string::npos, copied.tokens.find("'IT'S' ."));
  EXPECT_NE(std::string::npos, copied.tokens.find("'Q\"' TO"));
}

// next_tokens gives what next_token gives, in batches that never pass a
// COPY, an EXEC or a warning of a replayed copybook.
TEST(CopybookCache, BatchesOfTokensAreTheSingleOnes) {
  ScratchDirectory scratch;
  write_file(scratch / "A.cpy",
             fixed("01 A1 PIC X. COPY B. 01 A2.") + fixed("01 A3 VALUE 'OPEN") +
                 fixed("01 A4. EXEC SQL INCLUDE B END-EXEC."));
  write_file(scratch / "B.cpy", fixed("05 B1 PIC X(8) VALUE 'X'."));
  write_file(scratch / "P.cbl", fixed("COPY A.") + fixed("COPY B. CALL 'P'.") +
                                    fixed("COPY A REPLACING A1 BY Z1."));
  // Makes a new cache at each call, so each batch size starts from nothing. The size of the vector
  // is the most that next_tokens may return at once; a batch may well be shorter, and a count of 0
  // means the end.
  const auto read = [&](std::size_t batch) {
    auto cache = make_copybook_cache();
    TokenReader reader;
    InDirectory here(scratch.path());
    ReaderWorkspace workspace;
    // Expected, not asserted: the ASSERT macros return without a value, which a lambda that
    // returns a string does not allow.
    EXPECT_TRUE(open_source(reader, "P.cbl", "P.cbl", {}, *cache, workspace));
    std::string seen;
    std::vector<Token> tokens(batch);
    std::size_t warned = 0;
    for (;;) {
      const std::size_t count = next_tokens(reader, tokens);
      if (count == 0) break;
      // New warnings are written ahead of the batch they arrived with. If a batch ran past the
      // place of a warning, that warning would appear earlier in the string than it does with
      // single tokens, and the comparison with batch 1 would fail.
      for (; warned < reader.warnings.size(); ++warned) {
        seen += "[" + reader.warnings[warned].message + "] ";
      }
      for (std::size_t i = 0; i < count; ++i) {
        seen += shown(tokens[i]) + "@" +
                std::to_string(tokens[i].position.file) + ":" +
                std::to_string(tokens[i].position.line) + ":" +
                std::to_string(tokens[i].position.column) + " ";
      }
    }
    return seen;
  };
  const std::string single = read(1);
  // Two anchors in the single-token result: the warning stands right before the literal it is
  // about, and the replaced name Z1 has the place of A1. The literal is at column 20 because "01
  // A3 VALUE " is 12 characters long from column 8.
  EXPECT_NE(std::string::npos,
            single.find("[unterminated literal] 'OPEN'@1:2:20"));
  EXPECT_NE(std::string::npos, single.find("Z1@1:1:11"));
  for (const std::size_t batch : {2, 3, 64}) {
    EXPECT_EQ(single, read(batch)) << batch;
  }
}

// Past the cache's budget for tokens a copybook keeps its text alone and
// is lexed at each COPY, with the same tokens, places and warnings.
TEST(CopybookCache, PastItsBudgetACopybookIsLexedAtEachUse) {
  ScratchDirectory scratch;
  write_file(scratch / "A.cpy",
             fixed("01 A1 PIC X VALUE 'IT''S'.") + fixed("01 A2 VALUE 'OPEN"));
  write_file(scratch / "B.cpy", fixed("05 B1 PIC X(8) VALUE 'X'. COPY A."));
  write_file(scratch / "P.cbl",
             fixed("COPY A.") + fixed("COPY B. CALL 'P'.") + fixed("COPY A."));
  InDirectory here(scratch.path());
  // Returns tokens, places and warnings in one string, so a single comparison covers all three.
  // Through kept it also reports how many of the two copybooks have their tokens in the cache,
  // which tells whether the limit had the intended effect.
  const auto read = [&](std::size_t limit, std::size_t& kept) {
    auto cache = make_copybook_cache(real_file_system(),
                                     CopybookCacheLimits{.lexed_bytes = limit});
    Read seen;
    seen.opened = open_source(seen.reader, "P.cbl", "P.cbl", {}, *cache,
                              seen.workspace);
    Token token;
    while (next_text_token(seen.reader, token)) {
      seen.tokens += shown(token) + "@" + std::to_string(token.position.file) +
                     ":" + std::to_string(token.position.line) + ":" +
                     std::to_string(token.position.column) + " ";
    }
    for (const Warning& warning : seen.reader.warnings) {
      seen.tokens += "[" + warning.file + ":" + std::to_string(warning.line) +
                     ": " + warning.message + "] ";
    }
    kept = 0;
    // Asks for the copybooks after the source has been read, through the same cache and workspace,
    // so it sees what the reading left. The byte count of the cache must be zero exactly when
    // neither copybook kept its tokens.
    for (const char* name : {"A.cpy", "B.cpy"}) {
      kept += copybook_text(*cache, seen.workspace.copybooks, name, {})->lexed
                  ? 1
                  : 0;
    }
    EXPECT_EQ(kept == 0, kept_token_bytes(*cache) == 0);
    return seen.tokens;
  };
  std::size_t kept = 0;
  const std::string replayed = read(LEXED_CACHE_LIMIT, kept);
  EXPECT_EQ(2u, kept);
  EXPECT_NE(std::string::npos, replayed.find("'IT'S'"));
  EXPECT_NE(std::string::npos, replayed.find("unterminated literal"));
  // A limit of 0 leaves no room for tokens, so both copybooks are lexed from their text at each
  // COPY. The check on kept after this line confirms that the path was really taken; without it,
  // two equal replays would pass as well.
  EXPECT_EQ(replayed, read(0, kept));
  EXPECT_EQ(0u, kept);
}

TEST(CopybookCache, ReadOnceAndSharedByThreads) {
  ScratchDirectory scratch;
  write_file(scratch / "C.cpy", fixed("FIRST."));
  for (int i = 0; i < 8; ++i) {
    write_file(scratch / ("P" + std::to_string(i) + ".cbl"),
               fixed("COPY C.") + fixed("COPY C."));
  }
  auto cache = make_copybook_cache();
  // Sized before the threads start and never resized, so each thread appends to its own element
  // and they need no lock between them. The cache is the one thing they share; reader and
  // workspace are made anew in each call.
  std::vector<std::string> seen(8);
  auto read_one = [&](int i) {
    TokenReader reader;
    ReaderWorkspace workspace;
    // Goes through the scratch path and not the working directory, which belongs to the whole
    // process and is not to be switched under running threads.
    const std::string path = scratch / ("P" + std::to_string(i) + ".cbl");
    // A failed open just returns. The element stays empty, and the comparison made after the
    // threads have been joined reports it.
    if (!open_source(reader, path, path, {}, *cache, workspace)) return;
    Token token;
    while (next_text_token(reader, token)) seen[i] += std::string(token.text) + " ";
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back(read_one, i);
  for (std::thread& thread : threads) thread.join();
  for (const std::string& tokens : seen) EXPECT_EQ("FIRST . FIRST . ", tokens);
  // A copybook changed during the run stays as the run first read it.
  write_file(scratch / "C.cpy", fixed("SECOND."));
  // Needed because read_one appends to the element. The call that follows uses a new reader and a
  // new workspace, so an unchanged FIRST can only come from the shared cache and not from
  // something the workspace remembered.
  seen[0].clear();
  read_one(0);
  EXPECT_EQ("FIRST . FIRST . ", seen[0]);
}

TEST(CopybookCache, ManyNamesFromManyFoldersEachFindTheirOwn) {
  // More searches than a thread remembers, the same names from two
  // folders, and names too long to remember, each read twice over.
  ScratchDirectory scratch;
  constexpr int NAMES = 2100;
  const std::string long_name = "A-COPYBOOK-NAME-OF-THIRTY-BYTES";
  std::string source;
  for (int i = 0; i < NAMES; ++i)
    source += fixed("COPY C" + std::to_string(i) + ".");
  source += fixed("COPY '" + long_name + "'.");
  source += fixed("COPY SHARED.");
  ::mkdir((scratch / "copy").c_str(), 0777);
  for (const std::string folder : {"a", "b"}) {
    ::mkdir((scratch / folder).c_str(), 0777);
    write_file(scratch / (folder + "/P.cbl"), source);
    for (int i = 0; i < NAMES; ++i) {
      // The text holds both folder and number, such as a5 in a/C5.cpy and b5 in b/C5.cpy. A lookup
      // remembered for the wrong folder or under the wrong name then shows up as a wrong word.
      write_file(scratch / (folder + "/C" + std::to_string(i) + ".cpy"),
                 fixed(folder + std::to_string(i) + "."));
    }
    write_file(scratch / (folder + "/" + long_name + ".cpy"),
               fixed(folder + "-LONG."));
  }
  // Held by neither folder, so both programs have to fall through to the copy directory for it,
  // after their own folder has been tried.
  write_file(scratch / "copy/SHARED.cpy", fixed("SHARED."));
  auto cache = make_copybook_cache();
  InDirectory here(scratch.path());
  ReadOptions options;
  options.copy_directories = {"copy"};
  // One workspace serves all four reads, so what was remembered for folder a is still there when b
  // is read, and the second round meets whatever the first one left behind.
  ReaderWorkspace workspace;
  for (int round = 0; round < 2; ++round) {
    for (const std::string folder : {"a", "b"}) {
      SCOPED_TRACE(folder + " round " + std::to_string(round));
      TokenReader reader;
      const std::string path = folder + "/P.cbl";
      ASSERT_TRUE(open_source(reader, path, path, options, *cache, workspace));
      std::string seen;
      Token token;
      while (next_text_token(reader, token)) seen += shown(token) + " ";
      std::string want;
      for (int i = 0; i < NAMES; ++i)
        want += folder + std::to_string(i) + " . ";
      want += folder + "-LONG . SHARED . ";
      EXPECT_EQ(want, seen);
      EXPECT_TRUE(reader.warnings.empty());
    }
  }
}

TEST(CopybookCache, EachCopyReadsItsCopybookAfresh) {
  // A copybook read after another that ended is read with none of what
  // the one before left: its replacements, its line numbers, a literal
  // it left open, a comment-entry it was in. Small copybooks replay their
  // tokens; ones past the size kept lexed are lexed at each use.
  struct Case {
    std::string first;   // the copybook copied first, as A
    std::string copies;  // the COPY of A
    std::string tokens;
    std::string positions;
  };
  // In each row B.cpy holds just X, which reveals what A left behind. A leftover pair would turn
  // it into Y, an open literal would swallow it, and an open comment-entry would drop it, as it
  // drops SOMEONE after AUTHOR. X must be at 2:1:8 in all rows, so the line count starts again
  // too.
  const Case cases[] = {
      {fixed("X.") + fixed("X."), "COPY A REPLACING ==X== BY ==Y==.",
       "Y . Y . X . END .", "1:1:8 1:1:9 1:2:8 1:2:9 2:1:8 2:1:9 0:3:8 0:3:11"},
      {fixed("'OPEN"), "COPY A.", "'OPEN' X . END .",
       "1:1:8 2:1:8 2:1:9 0:3:8 0:3:11"},
      {fixed("IDENTIFICATION DIVISION.") + fixed("AUTHOR. SOMEONE"), "COPY A.",
       "IDENTIFICATION DIVISION . AUTHOR . X . END .",
       "1:1:8 1:1:23 1:1:31 1:2:8 1:2:14 2:1:8 2:1:9 0:3:8 0:3:11"},
  };
  // A single line of blanks, long enough to take a copybook past the size up to which its tokens
  // are kept. It adds no token, and it comes after the text, so the same tokens and positions are
  // expected with and without it.
  const std::string big_blank_line = std::string(1024 * 1024, ' ') + "\n";
  for (const Case& c : cases) {
    for (const bool big : {false, true}) {
      SCOPED_TRACE(c.copies + (big ? " (big)" : ""));
      const std::string tail = big ? big_blank_line : "";
      ScratchDirectory scratch;
      write_file(scratch / "A.cpy", c.first + tail);
      write_file(scratch / "B.cpy", fixed("X.") + tail);
      write_file(scratch / "P.cbl",
                 fixed(c.copies) + fixed("COPY B.") + fixed("END."));
      Read read;
      read_in(read, scratch, "P.cbl");
      EXPECT_EQ(c.tokens, read.tokens);
      EXPECT_EQ(c.positions, read.positions);
    }
  }
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

using namespace testing;

TEST(BadInput, CopybooksThatMultiplyAreBounded) {
  // Each level copies the next eight times: 8^9 expansions if unbounded.
  ScratchDirectory scratch;
  for (int level = 1; level <= 9; ++level) {
    std::string text;
    for (int i = 0; i < 8; ++i) {
      text += fixed("COPY L" + std::to_string(level + 1) + ".");
    }
    write_file(scratch / ("L" + std::to_string(level) + ".cpy"), text);
  }
  write_file(scratch / "L10.cpy", fixed("X"));
  // END stands after the copy that explodes. It has to be the last thing read, which shows that
  // the bound stops the copying and not the source.
  write_file(scratch / "P.cbl", fixed("COPY L1.") + fixed("END."));
  Read read;
  read_in(read, scratch, "P.cbl");
  // One warning, although many more copies are refused after the first. It comes from L9.cpy, the
  // level that copies L10, as copybooks are expanded depth first and the first line of each level
  // leads straight down.
  ASSERT_EQ(1u, read.warnings.size());
  const std::string message =
      ": copybook L10 not read: the copies of this source would pass 64 MiB "
      "(";
  EXPECT_EQ(0u, read.warnings[0].find("L9.cpy:"));
  const std::size_t at = read.warnings[0].find(message);
  ASSERT_NE(std::string::npos, at);
  // "(N copies counted M bytes: ...": M is within one copy of the bound,
  // and each copy counted between the smallest and largest cost.
  std::size_t copies = 0;
  std::size_t counted = 0;
  // Reads the two numbers that follow the opening parenthesis of the message; a result of 2 means
  // both were there.
  ASSERT_EQ(2, std::sscanf(read.warnings[0].c_str() + at + message.size(),
                           "%zu copies counted %zu bytes", &copies, &counted));
  constexpr std::size_t LIMIT = 64u << 20;
  EXPECT_LE(counted, LIMIT);
  EXPECT_GT(counted + 8 * 16 + 256, LIMIT);
  // A copy is charged its size plus 256 bytes, and L10.cpy, at 9 bytes, is the cheapest at 265.
  // Within 64 MiB, or 67108864 bytes, that allows at most 253240 copies, far fewer than 8^9, which
  // is 134217728.
  EXPECT_LE(copies * (9 + 256), counted);
  EXPECT_GE(copies * (8 * 16 + 256), counted);
  EXPECT_EQ(" END .", read.tokens.substr(read.tokens.size() - 6));
}

// The copies of all the sources of a cache count against one budget:
// past it no source copies any more, with no warning of its own (the run
// says so once), and the budget says it was passed.
TEST(BadInput, CopiesOfARunAreBounded) {
  ScratchDirectory scratch;
  const std::string copybook = std::string(744, ' ') + "\n" + fixed("C.");
  write_file(scratch / "C.cpy", copybook);
  write_file(scratch / "P.cbl", fixed("COPY C. COPY C."));
  InDirectory here(scratch.path());
  struct Case {
    std::uint64_t copies;  // the budget, in copies of C
    std::uint64_t less;    // bytes less than that
    std::string tokens;    // of the source read three times
    bool passed;
  };
  const Case cases[] = {
      {6, 0, "C . C . | C . C . | C . C . |", false},
      {6, 1, "C . C . | C . C . | C . |", true},
      {1, 1, "| | |", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    CopybookCacheLimits limits;
    // The charge for a copy is the size of C.cpy plus 256. Six copies are wanted over the three
    // reads, and a budget of exactly six charges still lets all of them through. With one byte
    // less the sixth no longer fits and is left out, and with one byte less than a single charge
    // none is made.
    limits.run_copy_bytes = c.copies * (copybook.size() + 256) - c.less;
    auto cache = make_copybook_cache(real_file_system(), limits);
    ReaderWorkspace workspace;
    std::string seen;
    // Each round has its own reader but the same cache, so the count carries on from read to read.
    // A count that started again with each source would never reach the limit in the second row.
    for (int round = 0; round < 3; ++round) {
      TokenReader reader;
      ASSERT_TRUE(
          open_source(reader, "P.cbl", "P.cbl", {}, *cache, workspace));
      Token token;
      while (next_text_token(reader, token)) seen += shown(token) + " ";
      seen += "|";
      seen += reader.warnings.empty() ? " " : "[warned] ";
    }
    // Each round ends with a bar and then either a blank or the word warned. The last character is
    // cut off so that the expected strings need no blank at their end; a warning in the last round
    // would still make them differ.
    EXPECT_EQ(c.tokens, seen.substr(0, seen.size() - 1));
    EXPECT_EQ(c.passed, run_copy_budget_passed(*cache));
  }
}

// A pair that cannot be read ends the REPLACING, but the copybook is still copied with the pairs
// already complete: "A BY B ==A== CALL 'B'." gives B B. In the last row no period follows C, so
// END on the next line is read as the first operand of another pair, and it is lost together with
// its period.
TEST(BadInput, IncompleteReplacing) {
  struct Case {
    std::string replacing;
    std::string tokens;
    std::string warning;
  };
  const std::string pair =
      "P.cbl:1: REPLACING pair without BY or without its second operand";
  const Case cases[] = {
      {"A C.", "A B . END .", pair},
      {"A BY .", "A B . END .", pair},
      // The rest of the statement is dropped up to its period.
      {"==A== ==B==.", "A B . END .", pair},
      {"==A== TO B.", "A B . END .", pair},
      {"==A BY ==CALL 'B'==.", "A B . END .", pair},
      {"A BY B ==A== CALL 'B'.", "B B . END .", pair},
      {"LEADING ==A B== BY ==C==.", "A B . END .",
       "P.cbl:1: LEADING or TRAILING needs a single word to replace"},
      // Without its period the COPY takes the next sentence for a pair.
      {"A BY C", "C B .", pair},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacing);
    ScratchDirectory scratch;
    write_file(scratch / "X.cpy", fixed("A B."));
    write_file(scratch / "P.cbl",
               fixed("COPY X REPLACING " + c.replacing) + fixed("END."));
    Read read;
    read_in(read, scratch, "P.cbl");
    EXPECT_EQ(c.tokens, read.tokens);
    const std::vector<std::string> warnings =
        c.warning.empty() ? std::vector<std::string>{}
                          : std::vector<std::string>{c.warning};
    EXPECT_EQ(warnings, read.warnings);
  }
}

TEST(BadInput, ReplacingOperandsAreBounded) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  // 1100 words, one to a line, which is past the limit of 1000 tokens for an operand. The operand
  // is therefore given up while words of it are still to come.
  const std::string many = [] {
    std::string words;
    for (int i = 0; i < 1100; ++i) words += fixed("W");
    return words;
  }();
  // Both ways of leaving an operand open are tried: pseudo-text without its closing == and a
  // parenthesis without its partner. In the last two rows the closing sign does come, but after
  // the limit, so the words from there to the period, CALL 'X' among them, are dropped and reading
  // goes on at END.
  const Case cases[] = {
      // The file ends inside the pseudo-text: the copybook is still
      // copied, as after any REPLACING that cannot be read.
      {fixed("COPY X REPLACING ==A") + fixed("B"), "X-TEXT"},
      // Pseudo-text that never closes ends after 1000 tokens; the rest
      // of the statement is dropped up to its period.
      {fixed("COPY X REPLACING ==") + many, "X-TEXT"},
      {fixed("COPY X REPLACING A BY B(") + many, "X-TEXT"},
      {fixed("COPY X REPLACING ==") + many + fixed("== BY ==CALL 'X'==.") +
           fixed("END."),
       "X-TEXT END ."},
      {fixed("COPY X REPLACING A BY B(") + many + fixed(") CALL 'X'.") +
           fixed("END."),
       "X-TEXT END ."},
  };
  for (const Case& c : cases) {
    ScratchDirectory scratch;
    write_file(scratch / "X.cpy", fixed("X-TEXT"));
    write_file(scratch / "P.cbl", c.text);
    Read read;
    read_in(read, scratch, "P.cbl");
    EXPECT_EQ(c.tokens, read.tokens);
    // A single warning, at the line of the COPY and not where the limit was reached some thousand
    // lines further down. Dropping the rest of the statement must not add others.
    ASSERT_EQ(1u, read.warnings.size());
    EXPECT_EQ(
        "P.cbl:1: REPLACING operand unterminated or longer than 1000 tokens",
        read.warnings[0]);
  }
}

}  // namespace
}  // namespace tabulon
