// tabulon and tabulon-graph on groups that both can read whole: at most 10
// fixed-format, upper-case files without COPY, each one program whose
// PROGRAM-ID is its file's base name, every CALL the first word of its
// line. The graph's matrix and tabulon's XRF file must then agree on every
// cell whose row and column names have at most 8 characters, an XRF `*`
// standing for ten calls or more. The groups are drawn from a seeded
// generator, so every run checks the same ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

// A small generator of our own, so that the groups are the same with
// every standard library.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u) {}
  // A number in [0, bound).
  std::uint32_t below(std::uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ % bound);
  }

 private:
  std::uint64_t state_;
};

struct Program {
  std::string name;
  std::vector<std::pair<std::string, int>> calls;  // target, count
};

// A target written as a literal, or as an identifier that holds none
// (both tools then name the column after the identifier).
bool is_data_name(std::string_view target) {
  return target.substr(0, 3) == "WS-";
}

std::string source_text(const Program& program, Draw& draw) {
  std::string text =
      "       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. " +
      program.name +
      ".\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n"
      "       01  WS-AREA         PIC X(10).\n";
  std::set<std::string> declared;
  for (const auto& [target, count] : program.calls) {
    if (is_data_name(target) && declared.insert(target).second) {
      text += "       01  " + target + "         PIC X(8).\n";
    }
  }
  text += "       PROCEDURE DIVISION.\n";
  text += "      *    CALL 'COMMENT'.\n";
  for (const auto& [target, count] : program.calls) {
    for (int i = 0; i < count; ++i) {
      const std::string operand =
          is_data_name(target) ? target : "'" + target + "'";
      text += draw.below(2) == 0
                  ? "           CALL " + operand + ".\n"
                  : "           CALL " + operand + " USING WS-AREA.\n";
    }
  }
  text += "           GOBACK.\n";
  return text;
}

// One group: programs named G..., calls of each other, of short and long
// external names, and of identifiers. A long name's first 8 characters
// are no other name, so that tabulon's cut merges nothing.
std::vector<Program> draw_group(Draw& draw) {
  static const char* const EXTERNAL[] = {
      "EXTLOG",          "X1",     "ABCDEFGH", "LONGNAME1X",
      "VERYLONGPROGRAM", "WS-PGM", "WS-NEXT"};
  std::vector<Program> group(1 + draw.below(10));
  std::set<std::string> names;
  for (Program& program : group) {
    do {
      program.name = "G";
      const std::uint32_t length = 1 + draw.below(7);
      for (std::uint32_t i = 0; i < length; ++i) {
        program.name += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[draw.below(36)];
      }
    } while (!names.insert(program.name).second);
  }
  std::vector<std::string> targets(names.begin(), names.end());
  targets.insert(targets.end(), std::begin(EXTERNAL), std::end(EXTERNAL));
  for (Program& program : group) {
    for (const std::string& target : targets) {
      if (draw.below(3) != 0) continue;
      // Counts near 10 matter most: 9 shows as 9, 10 and more as `*`.
      program.calls.emplace_back(target, static_cast<int>(draw.below(13)));
    }
  }
  return group;
}

using Cells = std::map<std::pair<std::string, std::string>, char>;

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The XRF file's matrix: one cell character per row and column.
Cells xrf_cells(const std::string& xrf) {
  const std::vector<std::string> lines = split(xrf, '\n');
  Cells cells;
  if (lines.size() < 2) {
    ADD_FAILURE() << "no heading in " << xrf;
    return cells;
  }
  const auto strip = [](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  const std::vector<std::string> summary = split(strip(lines[0]), ',');
  const std::size_t rows = summary.size() > 2 ? std::stoul(summary[2]) : 0;
  const std::vector<std::string> columns = split(strip(lines[1]), ',');
  for (std::size_t r = 0; r < rows && 2 + r < lines.size(); ++r) {
    const std::vector<std::string> fields = split(strip(lines[2 + r]), ',');
    for (std::size_t c = 1; c < columns.size(); ++c) {
      const char cell =
          c < fields.size() && !fields[c].empty() ? fields[c][0] : ' ';
      cells[{trimmed(fields[0]), columns[c]}] = cell;
    }
  }
  return cells;
}

// The graph's matrix in XRF cell characters; a column's name without the
// mark of a missing program or an unknown data name.
Cells graph_cells(const std::string& matrix) {
  std::vector<std::string> lines = split(matrix, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  Cells cells;
  if (lines.empty()) {
    ADD_FAILURE() << "no heading in the matrix";
    return cells;
  }
  std::vector<std::string> columns = split(lines[0], ',');
  for (std::string& column : columns) {
    for (const std::string_view mark : {" (missing)", " (unknown)"}) {
      if (column.size() > mark.size() &&
          column.compare(column.size() - mark.size(), mark.size(), mark) == 0) {
        column.resize(column.size() - mark.size());
      }
    }
  }
  for (std::size_t r = 1; r < lines.size(); ++r) {
    const std::vector<std::string> fields = split(lines[r], ',');
    for (std::size_t c = 1; c < columns.size() && c < fields.size(); ++c) {
      if (fields[c].empty()) continue;
      const int count = std::stoi(fields[c]);
      cells[{fields[0], columns[c]}] =
          count >= 10 ? '*' : static_cast<char>('0' + count);
    }
  }
  return cells;
}

TEST(ToolsAgree, GraphMatrixMatchesTheXrfFileOnShortNames) {
  int counted_cells = 0;  // cells with a call, over every group
  int starred_cells = 0;  // cells of ten calls or more
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Draw draw(seed);
    const std::vector<Program> group = draw_group(draw);
    ScratchDirectory scratch;
    for (const Program& program : group) {
      write_file(scratch / (program.name + ".CBL"), source_text(program, draw));
    }
    const ProcessRun graph =
        run_process(scratch.path(),
                    {TABULON_GRAPH_BINARY, "-q", "--format", "matrix", "."});
    ASSERT_EQ(0, graph.status) << graph.err;
    const ToolResult xrf_run = run_tool(scratch.path(), {"G*.CBL"});
    ASSERT_EQ(0, xrf_run.exit_status) << xrf_run.console;
    const Cells xrf = xrf_cells(read_file(scratch / "G.XRF"));
    const Cells matrix = graph_cells(graph.out);

    std::set<std::pair<std::string, std::string>> keys;
    for (const auto& [key, cell] : xrf) keys.insert(key);
    for (const auto& [key, cell] : matrix) keys.insert(key);
    for (const auto& key : keys) {
      if (key.first.size() > 8 || key.second.size() > 8) continue;
      const auto in_xrf = xrf.find(key);
      const auto in_matrix = matrix.find(key);
      // tabulon cuts a long name to 8 characters; such a column has no
      // counterpart in the graph and is left out.
      if (in_matrix == matrix.end() && key.second.size() == 8 &&
          (key.second == "LONGNAME" || key.second == "VERYLONG")) {
        continue;
      }
      const char want = in_matrix == matrix.end() ? ' ' : in_matrix->second;
      const char got = in_xrf == xrf.end() ? ' ' : in_xrf->second;
      EXPECT_EQ(want, got) << key.first << " -> " << key.second << "\n"
                           << graph.out;
      if (want != ' ') ++counted_cells;
      if (want == '*') ++starred_cells;
    }
  }
  // The groups must exercise what they are for.
  EXPECT_GT(counted_cells, 100);
  EXPECT_GT(starred_cells, 10);
}

}  // namespace
}  // namespace tabulon::testing
