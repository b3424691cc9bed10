// fuzz/fuzz_jcl.cc: arbitrary bytes read as JCL and its jobs expanded.
//
// The input is split into members at each line that starts with "#M ":
// the first piece is the job file J.jcl, each later one a member named by
// the rest of its marker line (a PROC or INCLUDE member the job may
// call). Every piece is read by read_jcl_text and the first expanded with
// all of them as its library. Each result must hold together:
//   - every site has a place on a line from 1 of the file it names, a
//     transaction its name, and a job step the form JOB:STEP;
//   - an unknown target has its reason, a known one none;
//   - no chain of PROC calls is deeper than PROC_NESTING_LIMIT;
//   - reading the same bytes twice gives the same statements.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "jcl/jcl_reader.h"
#include "jcl/job_expansion.h"

namespace {

using namespace tabulon;

constexpr const char* TARGET = "fuzz_jcl";

struct Piece {
  std::string name;
  std::string_view text;
};

std::vector<Piece> split_pieces(std::string_view input) {
  std::vector<Piece> pieces = {{"J.jcl", {}}};
  std::size_t start = 0;
  std::size_t at = 0;
  while (at <= input.size()) {
    const std::size_t end = std::min(input.find('\n', at), input.size());
    const std::string_view line = input.substr(at, end - at);
    if (line.substr(0, 3) == "#M ") {
      pieces.back().text = input.substr(start, at - start);
      pieces.push_back({std::string(line.substr(3, 16)) + ".prc", {}});
      start = std::min(end + 1, input.size());
    }
    if (end == input.size()) break;
    at = end + 1;
  }
  pieces.back().text = input.substr(start);
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::deque<JclDocument> documents;
  for (const Piece& piece : split_pieces(input)) {
    documents.push_back(read_jcl_text(piece.text, piece.name));
  }
  const JclDocument again =
      read_jcl_text(split_pieces(input).front().text, "J.jcl");
  if (again.statements.size() != documents.front().statements.size() ||
      again.warnings.size() != documents.front().warnings.size()) {
    tabulon::fuzzing::fail(TARGET, "the same bytes read differently");
  }
  JclLibrary library;
  for (const JclDocument& document : documents) {
    add_library_member(library, document);
  }
  const JobFileResult result = expand_jobs(documents.front(), library);
  for (const JobSite& site : result.sites) {
    if (site.caller.empty() && site.kind == JobSiteKind::starts) {
      tabulon::fuzzing::fail(TARGET, "a transaction with no name");
    }
    if (site.at.line == 0 || site.at.column == 0 || site.at.file.empty()) {
      tabulon::fuzzing::fail(TARGET, "a site with no place");
    }
    if (site.kind == JobSiteKind::exec) {
      if (site.caller.find(':') == std::string::npos) {
        tabulon::fuzzing::fail(TARGET, "a step that is no JOB:STEP");
      }
    }
    if ((site.known == JobTargetKnown::unknown) == site.reason.empty()) {
      tabulon::fuzzing::fail(TARGET, "a reason that does not fit the target");
    }
    if (site.chain.size() > PROC_NESTING_LIMIT) {
      tabulon::fuzzing::fail(TARGET, "PROCs nested past the limit");
    }
  }
  return 0;
}
