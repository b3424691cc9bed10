// End-to-end runs of the built tabulon-graph on small trees made in a
// scratch directory, for what the graph answers about the tree as a whole:
// the names the runtime supplies, how many sites whose target is not known
// could reach a program, and what starts a program nobody calls.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

ProcessRun run_graph_in(const ScratchDirectory& scratch,
                        std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), TABULON_GRAPH_BINARY);
  return run_process(scratch.path(), arguments);
}

// Drops the summary (the lines that start "tabulon-graph: N file" and
// "tabulon-graph: targets:") so that a test compares the rest of stderr.
std::string without_summary(const std::string& err) {
  std::string kept;
  std::size_t at = 0;
  while (at < err.size()) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string_view line(err.data() + at, end - at);
    constexpr std::string_view PREFIX = "tabulon-graph: ";
    const bool summary =
        line.starts_with("tabulon-graph: targets:") ||
        (line.starts_with(PREFIX) && line.size() > PREFIX.size() &&
         line[PREFIX.size()] >= '0' && line[PREFIX.size()] <= '9');
    if (!summary) {
      kept += line;
    }
    at = end;
  }
  return kept;
}

void write_runtime_caller(const ScratchDirectory& scratch) {
  write_file(scratch / "MAIN.cbl",
             "       PROGRAM-ID. MAIN.\n"
             "       PROCEDURE DIVISION.\n"
             "           COPY DFHAID.\n"
             "           COPY SHOPBOOK.\n"
             "           CALL 'CEE3ABD'.\n"
             "           CALL 'SHOPLOG'.\n"
             "           CALL 'GONE'.\n");
}

// A call of a name the runtime supplies is not missing and a COPY of one
// that is not found is no warning; --system and --system-file add names
// and patterns, --no-system-names forgets the built-in ones.
TEST(ModelRun, SystemNamesAreNeitherMissingNorWarned) {
  ScratchDirectory scratch;
  write_runtime_caller(scratch);
  write_file(scratch / "shop.txt", "# the shop's runtime\nSHOP*\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string_view missing;  // --missing --format edges, callee column
    std::string_view warned;   // stderr without the summary
  };
  const Case cases[] = {
      // Programs first, then copybooks: the namespaces' order.
      {{},
       "GONE,SHOPLOG,SHOPBOOK",
       "MAIN.cbl:4: copybook SHOPBOOK not found\n"},
      {{"--system=SHOPLOG,SHOPBOOK"}, "GONE", ""},
      {{"--system", "SHOPLOG", "--system", "SHOPBOOK"}, "GONE", ""},
      {{"--system-file=shop.txt"}, "GONE", ""},
      {{"--no-system-names"},
       "CEE3ABD,GONE,SHOPLOG,DFHAID,SHOPBOOK",
       "MAIN.cbl:3: copybook DFHAID not found\n"
       "MAIN.cbl:4: copybook SHOPBOOK not found\n"},
      // The options' order does not matter: the built-in names go, the
      // file's come.
      {{"--system-file=shop.txt", "--no-system-names"},
       "CEE3ABD,GONE,DFHAID",
       "MAIN.cbl:3: copybook DFHAID not found\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    for (const char* a : {"--missing", "--format=edges", "."}) {
      arguments.push_back(a);
    }
    const ProcessRun run = run_graph_in(scratch, arguments);
    SCOPED_TRACE(arguments.front());
    EXPECT_EQ(0, run.status);
    std::string missing;
    std::size_t at = run.out.find('\n') + 1;  // past the heading
    while (at < run.out.size()) {
      const std::size_t comma = run.out.find(',', at) + 1;
      if (!missing.empty()) missing += ',';
      missing += run.out.substr(comma, run.out.find(',', comma) - comma);
      at = run.out.find('\n', at) + 1;
    }
    EXPECT_EQ(c.missing, missing) << run.out;
    EXPECT_EQ(c.warned, without_summary(run.err));
  }
}

// A system target is flagged in json; a list that cannot be read or holds
// a pattern that matches everything is a usage error, before anything is
// read.
TEST(ModelRun, SystemNamesInJsonAndBadLists) {
  ScratchDirectory scratch;
  write_runtime_caller(scratch);
  const ProcessRun json = run_graph_in(scratch, {"-q", "--format=json", "."});
  EXPECT_EQ(0, json.status);
  EXPECT_NE(std::string::npos,
            json.out.find("{\"name\": \"CEE3ABD\", \"namespace\": \"program\", \"definitions\": [], "
                          "\"entries\": [], \"missing\": false, \"system\": "
                          "true, \"started_by\": [], \"called\": true}"))
      << json.out;
  write_file(scratch / "bad.txt", "OK\nA*B\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string_view err;
  };
  const Case cases[] = {
      {{"--system=*", "."},
       "tabulon-graph: invalid argument '*' for '--system'; system name '*' "
       "would make every name the runtime's\n"},
      {{"--system-file=none.txt", "."},
       "tabulon-graph: cannot read system names 'none.txt': No such file or "
       "directory\n"},
      {{"--system-file=bad.txt", "."},
       "tabulon-graph: bad.txt: system name 'A*B': '*' may only end a "
       "pattern\n"},
  };
  for (const Case& c : cases) {
    const ProcessRun run = run_graph_in(scratch, c.arguments);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
  }
}

}  // namespace
}  // namespace tabulon::testing
