// End-to-end runs of the built tabulon-graph on the fixture tree under
// tests/graph/tree: every output format and filter compared byte for byte
// with tests/graph/expected, the dot document rendered by Graphviz and the
// JSON document read by a strict parser. Each file of the tree shows one
// rule of the reader (see the table of runs for what each expected file
// guards).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace tabulon::testing {
namespace {

// The build supplies this path as a macro. The tests read the fixtures here and run the tool on a
// copy.
const std::string TESTDATA = TABULON_GRAPH_TESTDATA;

// One row of the table below. The arguments go to run_on_tree, its output must equal the expected
// file, and the fault text is shown beside a failed check.
struct TreeRun {
  std::vector<std::string> arguments;  // before the PATH "."
  std::string_view expected;           // file under tests/graph/expected
  std::string_view fault;              // what a failure means
};

// Each row becomes a test of its own. The first row passes no arguments and so holds the default
// output to calls.csv; a new row needs its expected file in place.
const TreeRun TREE_RUNS[] = {
    {{},
     "calls.csv",
     "a kind, a resolution, a position, a copy chain or the order of the "
     "rows is wrong, or a decoy counts as a call"},
    {{"--format", "edges"},
     "edges.csv",
     "calls of one caller, callee and kind are not counted together"},
    {{"--format", "matrix"},
     "matrix.csv",
     "a count or a missing or unresolved column's heading is wrong"},
    {{"--format", "quickfix"},
     "quickfix.txt",
     "a line does not lead an editor to the verb of its call"},
    {{"--format", "dot"},
     "calls.dot",
     "a node's shape or an edge's style does not match its kind"},
    {{"--format", "json"},
     "calls.json",
     "a program's definitions or a call's fields are missing"},
    {{"--debug-lines", "--format", "quickfix"},
     "debug_lines.txt",
     "D and >>D lines are not read as code with --debug-lines"},
    {{"--callers", "suba", "--format", "quickfix"},
     "callers_suba.txt",
     "--callers misses a call of SUBA in another spelling"},
    {{"--callees", "CallKind", "--callees", "subb", "--format", "quickfix"},
     "callees_two.txt",
     "names given to --callees are not alternatives"},
    {{"--callers", "SUBC", "--callees", "lowcase", "--format", "quickfix"},
     "callers_and_callees.txt",
     "--callers and --callees do not both hold"},
    {{"--unresolved"},
     "unresolved.csv",
     "a call whose target is not known is left out or a known one kept"},
    {{"--missing", "--format", "edges"},
     "missing.csv",
     "a target that no program of the tree defines is not listed"},
    {{"--uncalled"},
     "uncalled.csv",
     "a program that nothing calls is not listed, or a called one is"},
    {{"--uncalled", "--format", "quickfix"},
     "uncalled.txt",
     "the uncalled programs do not lead an editor to their PROGRAM-ID"},
};

class TreeRuns : public ::testing::TestWithParam<TreeRun> {};

// googletest finds this function through the parameter's type and shows the expected file's name
// in place of the raw bytes of the struct.
void PrintTo(const TreeRun& run, std::ostream* out) { *out << run.expected; }

// Runs tabulon-graph -q -I copy ARGUMENTS . in a fresh copy of the tree.
ProcessRun run_on_tree(const std::vector<std::string>& arguments,
                       ScratchDirectory& scratch) {
  // Every run gets its own copy, so a test may add files beside the fixtures without changing what
  // another test sees.
  copy_tree(TESTDATA + "/tree", scratch.path());
  // "copy" and the final "." are relative to the scratch directory, where the process starts. An
  // absolute path would bring the directory's random name into the command and could not match a
  // fixed expected file.
  std::vector<std::string> command{TABULON_GRAPH_BINARY, "-q", "-I", "copy"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(".");
  return run_process(scratch.path(), command);
}

TEST_P(TreeRuns, WritesTheExpectedDocument) {
  const TreeRun& run = GetParam();
  ScratchDirectory scratch;
  const ProcessRun result = run_on_tree(run.arguments, scratch);
  // The trace covers the checks from here to the end of the test, not a failure met while copying
  // the tree or starting the process.
  SCOPED_TRACE(run.fault);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(read_file(TESTDATA + "/expected/" + std::string(run.expected)),
            result.out);
  // One warnings file serves all rows: the format and the filters must leave standard error the
  // same, even under -q.
  EXPECT_EQ(read_file(TESTDATA + "/expected/warnings.txt"), result.err);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TreeRuns, ::testing::ValuesIn(TREE_RUNS));

// Both runs use the same relative command on equal copies, so a difference in the bytes comes from
// the number of threads, for instance rows written in the order in which the work finished.
TEST(TreeRun, SameDocumentForEveryThreadCount) {
  ScratchDirectory one;
  ScratchDirectory eight;
  const ProcessRun serial = run_on_tree({"-j", "1", "--format", "json"}, one);
  const ProcessRun parallel =
      run_on_tree({"-j", "8", "--format", "json"}, eight);
  EXPECT_EQ(0, serial.status);
  EXPECT_EQ(serial.out, parallel.out);
  EXPECT_EQ(serial.err, parallel.err);
}

TEST(TreeRun, GraphvizRendersTheDotDocument) {
  if (!command_exists("dot")) {
    GTEST_SKIP() << "Graphviz's dot is not installed (Debian: graphviz)";
  }
  ScratchDirectory scratch;
  const ProcessRun graph = run_on_tree({"--format", "dot"}, scratch);
  // An ASSERT, because rendering the output of a failed run would only add a second, misleading
  // failure.
  ASSERT_EQ(0, graph.status);
  write_file(scratch / "graph.dot", graph.out);
  const ProcessRun svg =
      run_process(scratch.path(), {"dot", "-Tsvg", "graph.dot"});
  EXPECT_EQ(0, svg.status) << svg.err;
  EXPECT_EQ("", svg.err);  // no syntax warning either
  EXPECT_NE(std::string::npos, svg.out.find("<svg")) << svg.out;
}

// A strict reader of one JSON text (RFC 8259): objects, arrays, strings
// with their escapes and valid UTF-8, numbers, literals, nothing after.
class JsonReader {
 public:
  // The reader keeps a view, so the text must outlive it. It serves one read_document call, since
  // at_ is not set back afterwards.
  explicit JsonReader(std::string_view text) : text_(text) {}

  // True when the whole text is one JSON value; `error` says where not.
  bool read_document(std::string& error) {
    skip_blanks();
    if (!read_value()) {
      // at_ is where the failing rule stopped, not where the value began. For {"a": 1,} it is 8,
      // the closing brace found where a name had to follow the comma.
      error = "bad value at byte " + std::to_string(at_);
      return false;
    }
    skip_blanks();
    // A text can begin with a whole value and still be refused: {} {} stops here with at_ at 3,
    // the second opening brace.
    if (at_ != text_.size()) {
      error = "text after the value at byte " + std::to_string(at_);
      return false;
    }
    return true;
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  // The end of the text reads as '\0', which lets callers compare without a bounds check. A real
  // NUL byte looks the same, so read_string asks at_end instead.
  char peek() const { return at_end() ? '\0' : text_[at_]; }
  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\t' ||
                         peek() == '\r')) {
      ++at_;
    }
  }
  // Moves on only after a match. A failed take leaves at_ alone, so callers can try one character
  // after another.
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  bool take_word(std::string_view word) {
    // substr stops at the end of the text, so a cut-off word such as "tru" is shorter than "true"
    // and compares unequal.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool read_value() {
    // Bounds the recursion, as arrays and objects come back here for their contents. 200 nested
    // arrays pass and the 201st value inside is refused. A failed return may leave depth_ raised,
    // because a failure ends the whole reading.
    if (++depth_ > 200) return false;
    bool ok = false;
    // One character decides the kind, and peek leaves it in place for the chosen method to take.
    switch (peek()) {
      case '{':
        ok = read_object();
        break;
      case '[':
        ok = read_array();
        break;
      case '"':
        ok = read_string();
        break;
      case 't':
        ok = take_word("true");
        break;
      case 'f':
        ok = take_word("false");
        break;
      case 'n':
        ok = take_word("null");
        break;
      default:
        // An empty text and stray characters land here too; read_number refuses them because it
        // finds no digit.
        ok = read_number();
    }
    --depth_;
    return ok;
  }

  bool read_object() {
    // read_value has already seen this brace, so the result needs no check.
    take('{');
    skip_blanks();
    // The only place where a brace may close without a member before it. After a comma the loop
    // demands a name, which is how a trailing comma is refused.
    if (take('}')) return true;
    for (;;) {
      skip_blanks();
      // The quote is checked first because read_string takes an opening quote without insisting on
      // one.
      if (peek() != '"' || !read_string()) return false;
      skip_blanks();
      if (!take(':')) return false;
      skip_blanks();
      if (!read_value()) return false;
      skip_blanks();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  bool read_array() {
    take('[');
    skip_blanks();
    // An empty array ends here; past this point a value must stand before each bracket or comma.
    // In [1 2] the 2 is neither of these after the first value, so the array is refused.
    if (take(']')) return true;
    for (;;) {
      skip_blanks();
      if (!read_value()) return false;
      skip_blanks();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

  static bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
           (c >= 'A' && c <= 'F');
  }

  // A UTF-8 sequence of two to four bytes, well formed.
  bool read_utf8() {
    // char may be signed, and then 0xC3 would be negative and fail the range tests below; the cast
    // makes the comparisons hold.
    const auto byte = [&](std::size_t i) {
      return static_cast<unsigned char>(text_[i]);
    };
    const unsigned char lead = byte(at_);
    std::size_t length = 0;
    // The range allowed for the second byte, narrowed below for four lead bytes. After E0 and F0
    // it shuts out overlong forms, after ED the surrogates, and after F4 code points above
    // U+10FFFF. Leads C0 and C1 could only start overlong forms, so the first range begins at C2.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The caller has seen a byte at at_, so the subtraction cannot wrap. Without this test a
    // sequence cut short by the end would be read past the text.
    if (text_.size() - at_ < length) return false;
    if (byte(at_ + 1) < low || byte(at_ + 1) > high) return false;
    // Later bytes have the full range whatever the lead. For C3 A9 the length is 2, so this loop
    // does not run.
    for (std::size_t i = 2; i < length; ++i) {
      if (byte(at_ + i) < 0x80 || byte(at_ + i) > 0xBF) return false;
    }
    // at_ moves only past a whole sequence, so an error message names the lead byte of a bad one.
    at_ += length;
    return true;
  }

  bool read_string() {
    take('"');
    for (;;) {
      // A string still open at the end of the text is refused here, before the byte is read.
      if (at_end()) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      // JSON wants control characters escaped, so a raw line end or TAB inside a string is an
      // error.
      if (c < 0x20) return false;
      if (c == '\\') {
        ++at_;
        // A backslash as the last byte gives '\0' here and puts at_ one past the size. The escape
        // is then refused and no byte is read after that.
        const char e = peek();
        ++at_;
        if (e == 'u') {
          // Checks for four hex digits, not which code point they name.
          for (int i = 0; i < 4; ++i) {
            if (!is_hex(peek())) return false;
            ++at_;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) ==
                       std::string_view::npos ||
                   e == '\0') {
          return false;
        }
      } else if (c >= 0x80) {
        if (!read_utf8()) return false;
      } else {
        ++at_;
      }
    }
  }

  bool read_digits() {
    const std::size_t start = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    // False when no digit stood here, which is how "-", "1." and "1e" are refused.
    return at_ > start;
  }

  bool read_number() {
    take('-');
    // After a leading zero no more digits are taken. "01" therefore reads as the value 0, and
    // read_document refuses the 1 at byte 1 as text after it.
    if (take('0')) {
      // no leading zeros
    } else if (!read_digits()) {
      return false;
    }
    // A point is optional, but once taken it needs a digit after it. The exponent follows the same
    // rule, with one sign allowed between.
    if (take('.') && !read_digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!read_digits()) return false;
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

// Checks the reader itself, since the JSON tests below rest on its verdict. The refused texts
// include a trailing comma, a missing comma or colon, a raw line end, an unknown escape, a bad
// byte and an open string.
TEST(JsonReader, AcceptsJsonAndRefusesWhatIsNot) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {R"({"a": [1, -2.5e3, true, false, null, "x\"\\\u00e9"]})", true},
      {"{}", true},
      {"[]", true},
      {"\"caf\xC3\xA9\"", true},
      {"{\"a\": 1,}", false},
      {"[1 2]", false},
      {"\"a\nb\"", false},
      {"\"\\x41\"", false},
      {"\"\xFF\"", false},
      {"{\"a\" 1}", false},
      {"01", false},
      {"{} {}", false},
      {"\"open", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(c.valid, JsonReader(c.text).read_document(error)) << error;
  }
}

TEST(TreeRun, JsonDocumentIsValidJson) {
  ScratchDirectory scratch;
  // A file name with a line end, a quote, a backslash and a byte that is
  // not UTF-8 must still give valid JSON.
  const ProcessRun result = run_on_tree({"--format", "json"}, scratch);
  ASSERT_EQ(0, result.status);
  std::string error;
  EXPECT_TRUE(JsonReader(result.out).read_document(error)) << error;

  // The name is awkward in the file system and the called name is awkward in the source, so both
  // ways into the JSON text are tried.
  write_file(scratch / "odd\n\"\\\xFF.cbl",
             "       PROGRAM-ID. ODD.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL 'X\xFE\"Y'.\n");
  const ProcessRun odd = run_process(
      scratch.path(),
      {TABULON_GRAPH_BINARY, "-q", "--format", "json", "odd\n\"\\\xFF.cbl"});
  EXPECT_EQ(0, odd.status) << odd.err;
  EXPECT_TRUE(JsonReader(odd.out).read_document(error)) << error << odd.out;
}

// The rows of an RFC 4180 document, each a list of fields; false when a
// quote is left open or stray.
bool read_csv(std::string_view text,
              std::vector<std::vector<std::string>>& rows) {
  rows.clear();
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool after_quote = false;  // a quoted field has ended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a comma or a line end is data, so one row can run over several lines of
      // text.
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        // Two quotes stand for one. The field "a""b" comes out as a"b, and the extra step of i
        // keeps the second quote from closing it.
        field += '"';
        ++i;
      } else {
        quoted = false;
        after_quote = true;
      }
    } else if (c == '"') {
      // A quote may open a field only as its first character; ab"c and a quote after a closed
      // field are both refused.
      if (!field.empty() || after_quote) return false;
      quoted = true;
    } else if (c == ',' || c == '\n') {
      row.push_back(field);
      field.clear();
      after_quote = false;
      if (c == '\n') {
        rows.push_back(row);
        row.clear();
      }
    } else {
      // After a closing quote only a comma, a line end or the end of the text may follow.
      if (after_quote) return false;
      field += c;
    }
  }
  // A last row such as a,b without its line end leaves text behind and gives false. An empty text
  // gives true with no rows, so the caller checks for rows as well.
  return !quoted && field.empty() && row.empty();
}

// Names with a quote, a backslash, a comma, a TAB and a byte that is not
// UTF-8 keep every format whole: each CSV row has its heading's fields,
// quickfix one line per call, dot renders without a warning, JSON parses.
TEST(TreeRun, HostileNamesKeepEveryFormatWhole) {
  ScratchDirectory scratch;
  write_file(scratch / "HOSTILE.cbl",
             "       PROGRAM-ID. HOSTILE.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL 'QU\"OTE'.\n"
             "           CALL 'BACK\\SLASH'.\n"
             "           CALL 'COM,MA'.\n"
             "           CALL 'T\tAB'.\n"
             "           CALL 'BAD\xFF'.\n");
  const std::string dir = "odd,\"dir\\";
  ASSERT_EQ(0, ::mkdir((scratch / dir).c_str(), 0755));
  // The file name itself begins with a line end, so a name written out raw would add a line to the
  // quickfix output and break the count below.
  write_file(scratch / (dir + "/\nNAME.cbl"),
             "       PROGRAM-ID. ODD.\n"
             "       PROCEDURE DIVISION.\n"
             "           CALL 'HOSTILE'.\n");
  const auto run = [&](const char* format) {
    const ProcessRun result = run_process(
        scratch.path(), {TABULON_GRAPH_BINARY, "-q", "--format", format, "."});
    EXPECT_EQ(0, result.status) << format << ": " << result.err;
    return result.out;
  };
  // Five calls in HOSTILE.cbl and one in ODD. No two share both caller and callee, so edges cannot
  // merge any and has as many rows as calls: 1 heading + 6 = 7.
  const std::size_t call_count = 6;
  for (const char* format : {"calls", "edges", "matrix"}) {
    SCOPED_TRACE(format);
    std::vector<std::vector<std::string>> rows;
    const std::string document = run(format);
    ASSERT_TRUE(read_csv(document, rows)) << document;
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
      EXPECT_EQ(rows.front().size(), row.size()) << document;
    }
    // The matrix has no row per call, so only the width of its rows is checked.
    if (std::string_view(format) != "matrix") {
      EXPECT_EQ(1 + call_count, rows.size()) << document;
    }
  }
  const std::string quickfix = run("quickfix");
  EXPECT_EQ(call_count, static_cast<std::size_t>(
                            std::count(quickfix.begin(), quickfix.end(), '\n')))
      << quickfix;
  std::string error;
  const std::string json = run("json");
  EXPECT_TRUE(JsonReader(json).read_document(error)) << error << json;
  // The test is not skipped without dot, because the checks of the other formats have already run.
  if (command_exists("dot")) {
    write_file(scratch / "graph.dot", run("dot"));
    const ProcessRun svg =
        run_process(scratch.path(), {"dot", "-Tsvg", "graph.dot"});
    EXPECT_EQ(0, svg.status) << svg.err;
    EXPECT_EQ("", svg.err);
  }
}

}  // namespace
}  // namespace tabulon::testing
