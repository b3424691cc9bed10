// fuzz/fuzz_graph_run.cc: whole runs of tabulon-graph on a tiny tree made
// of arbitrary bytes.
//
// The input is split as fuzz/fuzz_tree.h says: the first piece is the
// source src/MAIN.cbl, each later piece a file at the path its marker line
// gives (up to three directories deep, copy/ being the -I directory; the
// two characters \n in a name stand for a line end). The
// command then runs in-process on the tree once per output format, and
// once more with -j 4 for the calls format. Each run must end with status
// 0 or 1, and:
//   - every output is whole lines: it ends with a line end, and holds no
//     control byte but the line end, so that a file name with a newline or
//     a CR in it cannot break a line; quickfix writes paths as their bytes
//     for the editor to open, so there only CR is checked for;
//   - calls, edges and matrix are CSV (RFC 4180) with one field count on
//     every row, 10 for calls and 6 for edges;
//   - json is one JSON value, valid UTF-8;
//   - dot is a digraph whose braces and quotes match;
//   - quickfix lines have FILE:LINE:COLUMN: in them, one line per row of
//     calls, and the counts of edges add up to the rows of calls;
//   - -j 1 and -j 4 write the same bytes;
//   - tree (MAIN's callees, to any depth) is indented level by level,
//     and dot with --cluster and --show still matches its braces;
//   - --unused-copybooks is CSV of two fields (the same with -j 4), a
//     JSON value and a digraph, and lists only .cpy and .copy files;
//   - standard error is whole lines too.
//
// An input whose first byte has its high bit set is a mode byte, not
// data: bit 0 adds --missing, bit 1 --uncalled, bit 2 --unresolved, bit 3
// --source-format free, bit 4 --debug-lines, bit 5 --callers MAIN, bit 6
// --callees with the first word of the tree's first copybook name.
// --uncalled lists programs and takes none of the call filters, so with
// bit 1 the bits of those filters are dropped.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command/output_sink.h"
#include "command/run_graph.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_tree.h"
#include "tests/document_check.h"

namespace {

using namespace tabulon;

constexpr std::size_t PIECE_LIMIT = 8;
constexpr std::size_t PATH_DEPTH = 3;

[[noreturn]] void fail(const char* what) {
  fuzzing::fail("fuzz_graph_run", what);
}

void check_lines(std::string_view text, const char* what) {
  if (!text.empty() && text.back() != '\n') fail(what);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) fail(what);
  }
}

using CsvRecord = testing::CsvRow;

// The records of a CSV text, or fails when it is not RFC 4180.
std::vector<CsvRecord> csv_records(std::string_view text) {
  std::vector<CsvRecord> records;
  std::string error;
  if (!testing::read_csv(text, records, error)) fail("CSV: not RFC 4180");
  return records;
}

std::vector<CsvRecord> check_csv(std::string_view text,
                                 std::size_t expected_fields) {
  std::vector<CsvRecord> records = csv_records(text);
  if (records.empty()) fail("CSV: no header line");
  if (expected_fields != 0 && records[0].size() != expected_fields) {
    fail("CSV: the header has the wrong field count");
  }
  for (const CsvRecord& record : records) {
    if (record.size() != records[0].size()) {
      fail("CSV: rows of different field counts");
    }
  }
  return records;
}

void check_dot(std::string_view text) {
  if (text.substr(0, 7) != "digraph") fail("dot: no digraph");
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else if (c == '\n') {
        fail("dot: a quote open at a line end");
      }
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) fail("dot: a brace closed twice");
  }
  if (quoted || depth != 0) fail("dot: braces or quotes left open");
}

void check_quickfix(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // FILE:LINE:COLUMN: somewhere, the file name being free text.
    bool found = false;
    for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
         colon = line.find(':', colon + 1)) {
      std::size_t k = colon + 1;
      const auto digits = [&] {
        const std::size_t start = k;
        while (k < line.size() &&
               std::isdigit(static_cast<unsigned char>(line[k]))) {
          ++k;
        }
        return k > start;
      };
      if (digits() && k < line.size() && line[k] == ':' && (++k, digits()) &&
          line.substr(k, 2) == ": ") {
        found = true;
        break;
      }
    }
    if (!found) fail("quickfix: a line without FILE:LINE:COLUMN:");
  }
}

// A tree: each root at level 0, each edge line "-> " after two blanks a
// level, one level deeper at most than the line before it.
void check_tree(std::string_view text) {
  std::size_t previous = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t blanks = line.find_first_not_of(' ');
    if (blanks == std::string_view::npos || blanks % 2 != 0) {
      fail("tree: a line that is blank or oddly indented");
    }
    const std::size_t level = blanks / 2;
    if (level > previous + 1) fail("tree: a line two levels below its parent");
    if (level > 0 && line.substr(blanks, 3) != "-> ") {
      fail("tree: an edge line without its arrow");
    }
    previous = level;
  }
}

struct Run {
  int status = 0;
  std::string out;
  std::string err;
};

Run run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Run result;
  OutputSink out = string_sink(result.out);
  OutputSink err = string_sink(result.err);
  result.status =
      run_graph(static_cast<int>(args.size()), argv.data(), out, err);
  if (result.status != EXIT_DONE && result.status != EXIT_NOT_READ) {
    std::fprintf(stderr, "%s", result.err.c_str());
    fail("a run ended with a status other than 0 or 1");
  }
  const bool raw_paths =
      std::find(args.begin(), args.end(), "--format=quickfix") != args.end();
  if (!raw_paths) {
    check_lines(result.out, "an output that is not whole lines of text");
  } else if ((!result.out.empty() && result.out.back() != '\n') ||
             result.out.find('\r') != std::string::npos) {
    fail("quickfix: not whole lines");
  }
  check_lines(result.err, "stderr that is not whole lines of text");
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static fuzzing::ScratchDirectory scratch;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  unsigned mode = 0;
  if (!input.empty() && (data[0] & 0x80) != 0) {
    mode = data[0];
    input.remove_prefix(1);
  }
  const std::vector<fuzzing::Piece> pieces =
      fuzzing::split_pieces(input, PIECE_LIMIT);
  scratch.clear();
  if (!scratch.write("src/MAIN.cbl", pieces[0].bytes)) fail("no source");
  std::string first_name;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    // A name cannot hold the line end that ends its marker line, so the
    // two characters \n stand for one.
    std::string name = pieces[i].name;
    for (std::size_t at = name.find("\\n"); at != std::string::npos;
         at = name.find("\\n", at + 1)) {
      name.replace(at, 2, "\n");
    }
    const std::string path = fuzzing::safe_relative_path(name, PATH_DEPTH);
    if (path.empty()) continue;
    if (scratch.write(path, pieces[i].bytes) && first_name.empty()) {
      first_name = path.substr(path.rfind('/') + 1);
      first_name = first_name.substr(0, first_name.find('.'));
    }
  }

  std::vector<std::string> common{"tabulon-graph", "-q", "-I",
                                  scratch.root + "/copy"};
  if (mode & 2) mode &= ~(1u | 4u | 32u | 64u);
  if (mode & 1) common.push_back("--missing");
  if (mode & 2) common.push_back("--uncalled");
  if (mode & 4) common.push_back("--unresolved");
  if (mode & 8) common.push_back("--source-format=free");
  if (mode & 16) common.push_back("--debug-lines");
  if (mode & 32) common.push_back("--callers=MAIN");
  if ((mode & 64) && !first_name.empty()) {
    common.push_back("--callees");
    common.push_back(first_name);
  }
  const bool plain_document = (mode & 3) == 0;

  static constexpr std::string_view FORMATS[] = {"calls",    "edges", "matrix",
                                                 "quickfix", "dot",   "json"};
  std::string calls_output;
  std::size_t call_count = 0;  // rows of calls
  for (const std::string_view format : FORMATS) {
    std::vector<std::string> args = common;
    args.push_back("--format=" + std::string(format));
    args.push_back("-j1");
    args.push_back("--");
    args.push_back(scratch.root);
    const Run result = run(args);
    const std::string_view out = result.out;
    if (format == "calls") calls_output = result.out;
    if (format == "json") {
      std::string error;
      if (!testing::is_json_document(out, error)) {
        fail("json: not one JSON value in valid UTF-8");
      }
    } else if (!plain_document) {
      continue;  // the lists have a layout of their own
    } else if (format == "calls") {
      call_count = check_csv(out, 10).size() - 1;
    } else if (format == "edges") {
      // Each call counts in exactly one row.
      const std::vector<CsvRecord> rows = check_csv(out, 6);
      std::size_t counted = 0;
      for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string& count = rows[i][3];
        if (count.empty() || count.size() > 9 ||
            count.find_first_not_of("0123456789") != std::string::npos ||
            count == "0") {
          fail("edges: a count that is no number from 1");
        }
        counted += std::strtoul(count.c_str(), nullptr, 10);
      }
      if (counted != call_count) fail("edges: the counts are not the calls");
    } else if (format == "matrix") {
      check_csv(out, 0);
    } else if (format == "dot") {
      check_dot(out);
    } else if (format == "quickfix") {
      check_quickfix(out);
      const auto lines = static_cast<std::size_t>(
          std::count(result.out.begin(), result.out.end(), '\n'));
      if (lines != call_count) fail("quickfix: not one line per call");
    }
  }

  std::vector<std::string> args = common;
  args.insert(args.end(), {"--format=calls", "-j", "4", "--", scratch.root});
  const Run parallel = run(args);
  if (parallel.out != calls_output) {
    std::fprintf(stderr, "-j 1:\n%s\n-j 4:\n%s\n", calls_output.c_str(),
                 parallel.out.c_str());
    fail("-j 1 and -j 4 wrote different outputs");
  }

  // The hierarchy and dot's drawing options on the same tree: MAIN's
  // callees to any depth, and every node drawn in folders.
  const std::string copy_dir = scratch.root + "/copy";
  const Run tree = run({"tabulon-graph", "-q", "-I", copy_dir, "--format=tree",
                        "--callees=MAIN", "--depth=all", "--", scratch.root});
  check_tree(tree.out);
  const Run drawn =
      run({"tabulon-graph", "-q", "-I", copy_dir, "--format=dot", "--cluster",
           "--show=system,copybook", "--", scratch.root});
  check_dot(drawn.out);

  // The copybook files no COPY read, on the same tree.
  std::string unused_output;
  for (const char* jobs : {"-j1", "-j4"}) {
    const Run unused =
        run({"tabulon-graph", "-q", "-I", copy_dir, "--unused-copybooks", jobs,
             "--", scratch.root});
    for (const CsvRecord& row : check_csv(unused.out, 2)) {
      const std::string& file = row[1];
      const std::size_t dot = file.rfind('.');
      std::string extension = dot == std::string::npos ? "" : file.substr(dot);
      for (char& c : extension) c = static_cast<char>(std::tolower(c));
      if (row[0] != "copybook" && extension != ".cpy" && extension != ".copy") {
        fail("--unused-copybooks: a file with no copybook extension");
      }
    }
    if (unused_output.empty()) {
      unused_output = unused.out;
    } else if (unused.out != unused_output) {
      fail("--unused-copybooks: -j 1 and -j 4 wrote different outputs");
    }
  }
  const Run unused_json = run({"tabulon-graph", "-q", "-I", copy_dir,
                               "--unused-copybooks", "--format=json", "--",
                               scratch.root});
  std::string error;
  if (!testing::is_json_document(unused_json.out, error)) {
    fail("--unused-copybooks json: not one JSON value in valid UTF-8");
  }
  check_dot(run({"tabulon-graph", "-q", "-I", copy_dir, "--unused-copybooks",
                 "--format=dot", "--cluster", "--", scratch.root})
                .out);
  return 0;
}
