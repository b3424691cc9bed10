/*
 * Checks the steps from walked paths to a call graph: merging and sorting the paths, scanning
 * them, settling reads of files that are gone, and cutting a source's warnings to the limit. The
 * tests that read files make them in a scratch directory and use paths relative to it. Checks by
 * index count on sort_sources giving byte order of display paths. The warning tests build each
 * FileResult by hand and touch no file.
 */
#include "command/source_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command/graph_test_support.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::InDirectory;
using testing::ScratchDirectory;
using testing::write_file;

std::vector<std::string> displays(const std::vector<RunSource>& sources) {
  std::vector<std::string> paths;
  for (const RunSource& source : sources) paths.push_back(source.display);
  return paths;
}

// One file reached as itself, by a symbolic link, by a hard link and by a
// PATH naming it is one source, shown by the first path that is no link.
TEST(SortSources, EachFileOnceByDeviceAndInode) {
  ScratchDirectory scratch;
  InDirectory inside(scratch.path());
  ASSERT_EQ(0, ::mkdir("src", 0755));
  write_file("src/M.cbl", "x\n");
  write_file("src/OTHER.cbl", "y\n");
  // The target of a symbolic link is resolved from the link's own directory, so it is M.cbl
  // without src/, while link() below takes both paths from the current directory.
  ASSERT_EQ(0, ::symlink("M.cbl", "src/A-LINK.cbl"));
  ASSERT_EQ(0, ::link("src/M.cbl", "src/Z-HARD.cbl"));
  // By byte order alone A-LINK.cbl would come first of the three paths of M.cbl. It loses as a
  // link, and M.cbl then goes before Z-HARD.cbl.
  const std::vector<RunSource> sources = sort_sources(
      walk_paths({"src", "src/A-LINK.cbl", "./src"}, {"cbl"}).sources);
  EXPECT_EQ((std::vector<std::string>{"src/M.cbl", "src/OTHER.cbl"}),
            displays(sources));
  // The operand that named this file was the link, which is dropped; its flag passes to the path
  // that is kept.
  EXPECT_TRUE(sources[0].named);
  EXPECT_FALSE(sources[1].named);
}

TEST(SortSources, BytewiseByDisplayPathEachOnce) {
  // An empty identity has no known inode, so nothing merges by file here and the repeated paths
  // are folded by display path alone: seven entries become five.
  const std::vector<WalkedSource> walked{
      {"src/b.cbl", false, false, {}},
      {"src/a-c.cbl", false, false, {}},
      {"src/a/b.cbl", false, false, {}},
      {"src/B.cbl", false, false, {}},
      {"src/\xc3\xa9.cbl", false, false, {}},
      {"src/b.cbl", true, false, {}},  // named as well as walked
      {"src/a/b.cbl", false, false, {}},
  };
  const std::vector<RunSource> sources = sort_sources(walked);
  // '-' (0x2D) before '/' (0x2F); upper case before lower; a byte above
  // 0x7F after every ASCII byte.
  EXPECT_EQ((std::vector<std::string>{"src/B.cbl", "src/a-c.cbl", "src/a/b.cbl",
                                      "src/b.cbl", "src/\xc3\xa9.cbl"}),
            displays(sources));
  EXPECT_TRUE(sources[3].named);
  EXPECT_FALSE(sources[2].named);
}

class SourceList : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  InDirectory inside{scratch.path()};
};

TEST_F(SourceList, ResultsStandAtTheIndexOfTheirSource) {
  std::vector<WalkedSource> walked;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "P" + std::to_string(i) + ".cbl";
    write_file(name, "       PROGRAM-ID. P" + std::to_string(i) + ".\n");
    walked.push_back(WalkedSource{name, false, false, {}});
  }
  // Byte order is not number order: the list begins P0.cbl, P1.cbl, P10.cbl, P100.cbl, as '.'
  // (0x2E) sorts before '0' (0x30). Index 2 thus belongs to P10.cbl, not P2.cbl.
  const std::vector<RunSource> sources = sort_sources(walked);
  // One job runs the sources in list order on the calling thread; with eight, they may finish in
  // any order. Each round takes a new graph, so no program is added twice to one.
  for (const unsigned jobs : {1u, 8u}) {
    CallGraphBuilder graph;
    std::vector<std::vector<std::string>> unshown;
    const std::vector<FileResult> results =
        scan_sources(sources, ReadOptions{}, jobs, graph, {}, unshown);
    ASSERT_EQ(sources.size(), results.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
      EXPECT_EQ(sources[i].display, results[i].path) << i;
    }
  }
}

// A program whose one call comes from BOOK.cpy beside it.
std::string program_copying_book(const std::string& name) {
  return "       PROGRAM-ID. " + name +
         ".\n"
         "       PROCEDURE DIVISION.\n"
         "           COPY BOOK.\n";
}

TEST_F(SourceList, LongPathsAndTheirCopybooksAreRead) {
  // `callee` is called in this tree's BOOK.cpy and in no other, so the call found tells which
  // copybook was read. The lengths lie on both sides of Linux's PATH_MAX of 4096.
  struct Case {
    std::string top;
    std::string component;
    std::size_t length;
    std::string callee;
  };
  // Two trees deeper than PATH_MAX, each with its own BOOK.cpy: a
  // copybook must come from its own source's directory, even when the
  // two are read one after the other by one thread.
  const Case cases[] = {
      {"t4000", "d", 4000, "NEAR"},
      {"t9000a", std::string(250, 'a'), 9000, "FIRST"},
      {"t9000b", std::string(250, 'b'), 9000, "SECOND"},
  };
  std::vector<WalkedSource> walked;
  for (const Case& c : cases) {
    const std::string bottom = testing::make_deep_tree(
        c.top, c.component, c.length,
        {{"MAIN.cbl", program_copying_book("M" + c.callee)},
         {"BOOK.cpy", "           CALL '" + c.callee + "'.\n"}});
    walked.push_back(WalkedSource{bottom + "/MAIN.cbl", false, false, {}});
  }
  // The cases are listed in the byte order of `top`, so sorting leaves them in place and cases[i]
  // matches sources[i] below. A new case must keep to that order.
  const std::vector<RunSource> sources = sort_sources(walked);
  const std::size_t open_before =
      testing::directory_entries("/proc/self/fd").size();
  CallGraphBuilder builder;
  std::vector<std::vector<std::string>> unshown;
  const std::vector<FileResult> results =
      scan_sources(sources, ReadOptions{}, 1, builder, {}, unshown);
  // The deep directories are held only while the sources are read.
  EXPECT_EQ(open_before, testing::directory_entries("/proc/self/fd").size());
  ASSERT_EQ(3u, results.size());
  const CallGraph graph = finish_call_graph(builder);
  // The calls stand in the order of their files, which is the sources';
  // each file's COPY is a site too.
  std::vector<GraphSite> calls;
  for (const GraphSite& site : graph.sites) {
    if (site.kind == CallKind::call) calls.push_back(site);
  }
  ASSERT_EQ(3u, calls.size());
  ASSERT_EQ(6u, graph.sites.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].top);
    const std::string directory =
        sources[i].display.substr(0, sources[i].display.rfind('/') + 1);
    EXPECT_FALSE(results[i].read_failed);
    EXPECT_TRUE(results[i].warnings.empty());
    const GraphSite& call = calls[i];
    EXPECT_EQ(cases[i].callee, graph.texts[call.target]);
    // The call stands in BOOK.cpy, and its chain holds the one COPY that led there, in MAIN.cbl.
    // The caller is still the program defined in MAIN.cbl, though the CALL is not in that file's
    // own text.
    const SitePlace& place = graph.places[call.place];
    EXPECT_EQ(directory + "BOOK.cpy", graph.texts[place.file]);
    const std::vector<ChainPlace>& chain = graph.chains[place.copy_chain];
    ASSERT_EQ(1u, chain.size());
    EXPECT_EQ(sources[i].display, graph.texts[chain[0].file]);
    const GraphNode& caller = graph.nodes[call.caller];
    ASSERT_EQ(1u, caller.definitions.size());
    EXPECT_EQ(sources[i].display, caller.definitions[0].file);
  }
  for (const Case& c : cases) testing::remove_deep_tree(c.top);
}

TEST_F(SourceList, VanishedFileCountsOnlyWhenNamed) {
  ASSERT_EQ(0, ::mkdir("src", 0755));
  write_file("src/GONE.cbl", "       PROGRAM-ID. GONE.\n");
  write_file("src/KEPT.cbl", "       PROGRAM-ID. KEPT.\n");
  const std::vector<RunSource> sources =
      sort_sources(walk_paths({"src"}, {"cbl"}).sources);
  ASSERT_EQ(2u, sources.size());
  ASSERT_EQ(0, ::unlink("src/GONE.cbl"));  // between listing and opening
  CallGraphBuilder graph;
  std::vector<std::vector<std::string>> unshown;
  const std::vector<FileResult> results =
      scan_sources(sources, ReadOptions{}, 1, graph, {}, unshown);
  EXPECT_TRUE(results[0].read_failed);
  EXPECT_FALSE(read_failure_counts(sources[0]));
  EXPECT_FALSE(results[1].read_failed);
  // forget_if_vanished rewrites the result it is given, so it works on a copy, and the failed read
  // in `results` is kept for the named case below.
  std::vector<FileResult> settled = results;
  EXPECT_TRUE(forget_if_vanished(sources[0], settled[0]));
  EXPECT_FALSE(settled[0].read_failed);  // not a source not read
  ASSERT_EQ(1u, settled[0].warnings.size());
  EXPECT_EQ("src/GONE.cbl", settled[0].warnings[0].file);
  EXPECT_EQ(0u, settled[0].warnings[0].line);
  EXPECT_EQ("no longer exists; skipped", settled[0].warnings[0].message);
  EXPECT_FALSE(forget_if_vanished(sources[1], settled[1]));
  // Named on the command line, the same file is a source not read.
  RunSource named = sources[0];
  named.named = true;
  FileResult failed = results[0];
  EXPECT_FALSE(forget_if_vanished(named, failed));
  EXPECT_TRUE(failed.read_failed);
  EXPECT_EQ(results[0].warnings.size(), failed.warnings.size());

  // An empty file is enough, as these checks ask only whether the entry is there. Being a regular
  // file, it also makes here.cbl/x.cbl fail with ENOTDIR instead of ENOENT.
  write_file("here.cbl", "");
  EXPECT_TRUE(
      read_failure_counts(RunSource{"here.cbl", "here.cbl", false, {}}));
  EXPECT_FALSE(
      read_failure_counts(RunSource{"gone.cbl", "gone.cbl", false, {}}));
  EXPECT_TRUE(read_failure_counts(RunSource{"gone.cbl", "gone.cbl", true, {}}));
  // Not gone, only unreachable: that still loses a source.
  EXPECT_TRUE(read_failure_counts(
      RunSource{"here.cbl/x.cbl", "here.cbl/x.cbl", false, {}}));
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// A missing copybook's name follows in brackets, as in "N.cbl:900: copybook LOST not found
// [LOST]", so a name set where none is expected breaks the comparison.
std::string warning_text(const Warning& warning) {
  return warning.file + ":" + std::to_string(warning.line) + ": " +
         warning.message +
         (warning.missing_copybook.empty()
              ? ""
              : " [" + warning.missing_copybook + "]");
}

std::vector<std::string> warning_texts(const FileResult& result) {
  std::vector<std::string> texts;
  for (const Warning& warning : result.warnings) {
    texts.push_back(warning_text(warning));
  }
  return texts;
}

TEST(BoundWarnings, InLineOrderThoseOfOneLineAsFound) {
  FileResult result;
  result.path = "N.cbl";
  result.warnings = {{"N.cbl", 14, "b", ""},
                     {"N.cbl", 12, "a", ""},
                     {"N.cbl", 14, "c", ""},
                     {"N.cbl", 0, "no line", ""},
                     {"N.cbl", 3, "first", ""}};
  // Starts with a leftover name to show that the list is replaced, not added to, even when no
  // warning is dropped.
  std::vector<std::string> unshown{"stale"};
  bound_warnings(result, unshown);
  EXPECT_EQ(
      (std::vector<std::string>{"N.cbl:0: no line", "N.cbl:3: first",
                                "N.cbl:12: a", "N.cbl:14: b", "N.cbl:14: c"}),
      warning_texts(result));
  EXPECT_TRUE(unshown.empty());
}

// Warnings of the copybooks a source copies are grouped by file, after the
// source's own: one file's lines never interleave with another's.
TEST(BoundWarnings, ByFileThenLineTheSourceFirst) {
  FileResult result;
  // In byte order src/ comes after copy/, so a sort by file name alone would put the source's own
  // warnings last.
  result.path = "src/N.cbl";
  result.warnings = {{"copy/B.cpy", 2, "b2", ""}, {"src/N.cbl", 30, "n30", ""},
                     {"copy/A.cpy", 9, "a9", ""}, {"copy/B.cpy", 1, "b1", ""},
                     {"src/N.cbl", 4, "n4", ""},  {"copy/A.cpy", 3, "a3", ""}};
  std::vector<std::string> unshown;
  bound_warnings(result, unshown);
  EXPECT_EQ((std::vector<std::string>{"src/N.cbl:4: n4", "src/N.cbl:30: n30",
                                      "copy/A.cpy:3: a3", "copy/A.cpy:9: a9",
                                      "copy/B.cpy:1: b1", "copy/B.cpy:2: b2"}),
            warning_texts(result));
}

TEST(BoundWarnings, PastTheLimitCountedAndMissingNamesKept) {
  struct Case {
    std::size_t count;
    std::string last;  // the last warning shown
  };
  // The texts count on a FILE_WARNING_LIMIT of 100. With 101 warnings, 100 stay and one is
  // counted, in the singular; with 350, 100 stay and the added line says 250.
  const Case cases[] = {
      {FILE_WARNING_LIMIT, "N.cbl:100: w"},
      {FILE_WARNING_LIMIT + 1, "N.cbl:0: 1 more warning"},
      {FILE_WARNING_LIMIT + 250, "N.cbl:0: 250 more warnings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    FileResult result;
    result.path = "N.cbl";
    // Found in reverse line order: the first lines are the ones kept.
    for (std::size_t line = c.count; line > 0; --line) {
      result.warnings.push_back(
          {"N.cbl", static_cast<std::uint32_t>(line), "w", ""});
    }
    std::vector<std::string> unshown;
    bound_warnings(result, unshown);
    const std::size_t kept = std::min(c.count, FILE_WARNING_LIMIT);
    ASSERT_EQ(kept + (c.count > kept ? 1 : 0), result.warnings.size());
    EXPECT_EQ("N.cbl:1: w", warning_text(result.warnings.front()));
    EXPECT_EQ(c.last, warning_text(result.warnings.back()));
  }
  FileResult result;
  result.path = "N.cbl";
  for (std::uint32_t line = 1; line <= FILE_WARNING_LIMIT + 3; ++line) {
    result.warnings.push_back({"N.cbl", line, "w", ""});
  }
  result.warnings.push_back({"N.cbl", 900, "copybook LOST not found", "LOST"});
  result.warnings.push_back({"N.cbl", 901, "copybook lost not found", "lost"});
  std::vector<std::string> unshown;
  bound_warnings(result, unshown);
  const std::vector<std::string> texts = warning_texts(result);
  ASSERT_EQ(FILE_WARNING_LIMIT + 1, texts.size());
  EXPECT_EQ("N.cbl:0: 5 more warnings", texts[FILE_WARNING_LIMIT]);
  // LOST and lost are one COBOL name, so one entry is left, in the spelling met first.
  EXPECT_EQ(std::vector<std::string>{"LOST"}, unshown);
}

}  // namespace
}  // namespace tabulon
