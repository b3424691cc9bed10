// fuzz/fuzz_graph_scan.cc: arbitrary bytes read as a source and its
// copybooks by the statement scanner.
//
// The input is split as fuzz/fuzz_tree.h says: the first piece is the
// source SRC.cbl, each later piece a copybook under the name its marker
// line gives, written beside the source (odd pieces) or in a copybook
// directory that the options name with -I (even pieces). The source is
// then read with scan_source_file, twice, each time with a cache of its
// own. The two results must be equal, and each must hold together:
//   - a source that was read defines at least one program unit;
//   - every site names a caller that is a unit of the file, stands on a
//     line and column from 1 (on a line of the source when it was not
//     brought by COPY), and has the fields its class says: a literal a
//     target and no data name or values, a resolved or open site a data
//     name and values that each say where they came from, an unknown one
//     its data name as the target, a malformed one no target; an open or
//     unknown site says why;
//   - a literal target keeps no trailing blank.
//
// An input whose first byte has its high bit set is a mode byte, not
// data: bits 0-1 choose the source format (auto, fixed, free, auto) and
// bit 2 makes debugging lines code. Bit 3 puts blanks in front of the
// source so that the reader's buffer ends inside it: the next byte B
// places the edge 16 * B + 1 bytes into the source's own text, behind
// blank lines, or with bit 4 behind one blank line that long (a line
// longer than the buffer). Bit 5 defines X=1 and MODE='TEST' for >>IF
// (--define); bit 6 searches the copybook directory as one of the tree's
// (RunTree, after the source's own directory) rather than with -I, and
// names the source as a source of the run, so that a COPY of it is one.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "copy/token_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_tree.h"
#include "model/file_result.h"
#include "statements/source_scan.h"

namespace {

using namespace tabulon;

constexpr std::size_t PIECE_LIMIT = 8;
// The reader's buffer: SOURCE_BUFFER_SIZE in lexer/lexer.h.
constexpr std::size_t READ_BUFFER_SIZE = 64 * 1024;
constexpr std::size_t BLANK_LINE_WIDTH = 80;

// Blanks that end `offset` bytes before the reader's buffer does.
std::string padding(std::size_t offset, bool one_line) {
  const std::size_t size = READ_BUFFER_SIZE - offset;
  std::string text(size, ' ');
  if (!one_line) {
    for (std::size_t at = BLANK_LINE_WIDTH - 1; at < size;
         at += BLANK_LINE_WIDTH) {
      text[at] = '\n';
    }
    text.back() = '\n';
  }
  return text;
}

[[noreturn]] void fail(const char* what) {
  fuzzing::fail("fuzz_graph_scan", what);
}

void describe_place(std::string& text, const FilePlace& place) {
  text.append(place.file).append(":").append(std::to_string(place.line));
  text.push_back(' ');
}

// Everything of a result, so that two results compare as two strings.
std::string describe(const FileResult& result) {
  std::string text = result.path + "\n";
  for (const ProgramUnit& unit : result.programs) {
    text.append("unit ").append(unit.name).append(" in ").append(unit.parent);
    text.push_back(' ');
    describe_place(text, unit.defined_at);
    for (const EntryName& entry : unit.entries) {
      text.append("entry ").append(entry.name).append(" ");
      describe_place(text, entry.at);
    }
    for (const FilePlace& place : unit.copy_chain) describe_place(text, place);
    text.push_back('\n');
  }
  for (const CallSite& call : result.sites) {
    text.append(call.caller).append(" -> ").append(call.target);
    text.append(" ").append(call_kind_name(call.kind));
    text.append(" ").append(target_known_name(call.known)).append(" [");
    for (const ResolvedValue& value :
         result.value_sets.at(call.values).values) {
      text.append(value.value).append(" <");
      for (const ResolvedStep& step : value.from) {
        text.append(step_how_name(step.how)).append(" ").append(step.name);
        text.push_back(' ');
        describe_place(text, step.at);
      }
      text.append("> ");
    }
    text.append("] ").append(call.reason.text).append(" ");
    text.append(call.data_name).append(" ");
    describe_place(text, call.at);
    text.append(std::to_string(call.column)).append(" ");
    for (const FilePlace& place : call.copy_chain) describe_place(text, place);
    text.push_back('\n');
  }
  for (const Warning& warning : result.warnings) {
    text.append(warning.file).append(":").append(std::to_string(warning.line));
    text.append(": ").append(warning.message).append(" ");
    text.append(warning.missing_copybook).append("\n");
  }
  text.append(std::to_string(result.line_count));
  text.append(result.read_failed ? " failed" : "");
  text.append(result.binary ? " binary" : "");
  return text;
}

bool has_unit(const FileResult& result, const std::string& name) {
  for (const ProgramUnit& unit : result.programs) {
    if (unit.name == name) return true;
  }
  return false;
}

void check_call(const FileResult& result, const CallSite& call,
                const std::string& source) {
  if (!has_unit(result, call.caller)) fail("a caller that is no unit");
  if (call.at.line == 0 || call.column == 0) fail("a call at line or column 0");
  if (call.at.file.empty()) fail("a call in no file");
  for (const FilePlace& place : call.copy_chain) {
    if (place.line == 0 || place.file.empty()) fail("a COPY at no place");
  }
  if (call.copy_chain.empty()) {
    if (call.at.file != source) fail("a call outside its source");
    if (call.at.line > result.line_count) fail("a call past the last line");
  }
  if (call.values >= result.value_sets.size()) fail("a set that is not kept");
  const std::vector<ResolvedValue>& values =
      result.value_sets[call.values].values;
  for (const ResolvedValue& value : values) {
    if (value.value.empty() || value.from.empty()) {
      fail("a value without its text or its origin");
    }
  }
  if (call.kind == CallKind::malformed) {
    if (!call.target.empty()) fail("a malformed call with a target");
    if (call.known != TargetKnown::unknown) fail("a malformed call known");
    return;
  }
  if (call.target.empty()) fail("a call without a target");
  switch (call.known) {
    case TargetKnown::literal:
      if (!call.data_name.empty()) fail("a literal call with a data name");
      if (call.values != 0) fail("a literal call with values");
      if (call.target.back() == ' ') {
        fail("a literal target with a trailing blank");
      }
      break;
    case TargetKnown::resolved:
    case TargetKnown::open:
      if (call.data_name.empty() || values.empty()) {
        fail("a resolved call without its data name or values");
      }
      break;
    case TargetKnown::unknown:
      if (call.data_name.empty() || call.target != call.data_name) {
        fail("an unknown call whose target is not its data name");
      }
      break;
  }
  if (target_not_known(call.known) && call.reason.text.empty()) {
    fail("a call not known without its reason");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static fuzzing::ScratchDirectory scratch;

  ReadOptions options;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string pad;
  bool tree = false;
  if (!input.empty() && (data[0] & 0x80) != 0) {
    static constexpr SourceFormat FORMATS[] = {
        SourceFormat::automatic, SourceFormat::fixed, SourceFormat::free,
        SourceFormat::automatic};
    const std::uint8_t mode = data[0];
    options.format = FORMATS[mode & 3];
    options.debug_lines = (mode & 4) != 0;
    if ((mode & 32) != 0) options.defines = {{"X", "1"}, {"MODE", "'TEST'"}};
    tree = (mode & 64) != 0;
    input.remove_prefix(1);
    if ((mode & 8) != 0 && !input.empty()) {
      pad = padding(
          16 * static_cast<std::size_t>(static_cast<std::uint8_t>(input[0])) +
              1,
          (mode & 16) != 0);
      input.remove_prefix(1);
    }
  }
  const std::vector<fuzzing::Piece> pieces =
      fuzzing::split_pieces(input, PIECE_LIMIT);

  scratch.clear();
  const std::string copy_directory = scratch.root + "/copy";
  if (!scratch.write("SRC.cbl", pad + pieces[0].bytes)) {
    fail("no source written");
  }
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string name = fuzzing::safe_relative_path(pieces[i].name, 1);
    if (name.empty()) continue;
    // A name that cannot be a file (a second piece of one name) is left
    // out, as a copybook that is not there.
    (void)scratch.write(i % 2 == 1 ? name : "copy/" + name, pieces[i].bytes);
  }
  if (!tree) options.copy_directories.push_back(copy_directory);

  const std::string path = scratch.root + "/SRC.cbl";
  const std::string shown = display_path(path);
  std::string first;
  // One workspace for both runs: what the first leaves in it must not
  // change the second.
  ScanWorkspace workspace;
  for (int run = 0; run < 2; ++run) {
    const std::unique_ptr<CopybookCache> cache = make_copybook_cache();
    if (tree) {
      RunTree run_tree;
      run_tree.copybook_directories = {copy_directory};
      run_tree.directories = {scratch.root, copy_directory};
      struct stat status;
      if (::stat(path.c_str(), &status) == 0) {
        run_tree.sources.push_back({status.st_dev, status.st_ino});
      }
      set_run_tree(*cache, std::move(run_tree));
    }
    const FileResult result =
        scan_source_file(path, shown, options, *cache, workspace);
    if (result.path != shown) fail("the result names another file");
    if (!result.read_failed && !result.binary && result.programs.empty()) {
      fail("a source that was read defines no unit");
    }
    for (const CallSite& call : result.sites) check_call(result, call, shown);
    for (const Warning& warning : result.warnings) {
      if (warning.message.empty()) fail("a warning without a message");
    }
    const std::string text = describe(result);
    if (run == 0) {
      first = text;
    } else if (text != first) {
      fail("two readings of the same files differ");
    }
  }
  return 0;
}
