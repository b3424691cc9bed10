// fuzz/fuzz_csd.cc: arbitrary bytes read as DFHCSDUP input.
//
// The input is read twice: whole by read_csd_text, and record by record
// by read_csd_record. Both must give the same definitions, and each must
// hold together: a definition names a transaction and a program (no
// longer than CSD_VALUE_KEEP), stands on a line from 1 no later than the
// last, and at most CSD_WARNING_KEEP warnings are kept.
#include <cstdint>
#include <string>
#include <string_view>

#include "csd/csd_reader.h"
#include "fuzz/fuzz_support.h"
#include "jcl/csd_file.h"

namespace {

using namespace tabulon;

constexpr const char* TARGET = "fuzz_csd";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const JobFileResult result = read_csd_text(input, "D.csd");
  if (result.binary) return 0;
  CsdReader reader;
  std::uint32_t line = 0;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    std::string_view record = input.substr(at, end - at);
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    read_csd_record(reader, record.substr(0, 96), ++line);
    at = end + 1;
  }
  finish_csd(reader);
  if (reader.definitions.size() != result.sites.size()) {
    tabulon::fuzzing::fail(TARGET, "records and text read differently");
  }
  if (reader.warnings.size() > CSD_WARNING_KEEP) {
    tabulon::fuzzing::fail(TARGET, "more warnings kept than the bound");
  }
  for (const TransactionDefinition& definition : reader.definitions) {
    if (definition.transaction.empty() || definition.program.empty() ||
        definition.program.size() > CSD_VALUE_KEEP) {
      tabulon::fuzzing::fail(TARGET, "a definition with no names");
    }
    if (definition.line == 0 || definition.line > line) {
      tabulon::fuzzing::fail(TARGET, "a definition off the input");
    }
  }
  return 0;
}
