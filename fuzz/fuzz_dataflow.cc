// fuzz/fuzz_dataflow.cc: the values that reach a call, against every path.
//
// An input whose first byte is even drives the generator of
// dataflow/flow_program_generator.h, one choice a byte: the program it
// makes is analysed, and every value that a brute-force run of its paths
// sees at a CALL must be among the analysis's values of that CALL, and a
// value the runs cannot know must make the analysis open. An input whose
// first byte is odd is read as the text of a unit itself (words, literals,
// periods, parentheses): its layout, flow and every site's values are
// worked out, which must end without a crash, within the time and memory
// limits, and give each site values or a reason; its layout as far as
// some of its names bear on is read both by stepping through every token
// and by skipping from entry start to entry start, which must agree (and
// the entry starts noted as the tokens were added must be those that a
// pass over them finds); and
// its flow as far as those names bear on is read both by passing over
// the statements that can write nothing kept and by reading every one,
// which must agree too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataflow/control_flow.h"
#include "dataflow/flow_equality.h"
#include "dataflow/flow_program_generator.h"
#include "dataflow/flow_test_text.h"
#include "dataflow/reaching_values.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace tabulon;

constexpr const char* TARGET = "fuzz_dataflow";

// Passing over the statements that can write nothing kept must give the
// flow that reading every statement gives.
void check_passing(const UnitTokens& unit, const NameSet& relevant) {
  std::size_t header = 0;
  std::vector<std::uint32_t> starts;
  const std::size_t begin = procedure_start(unit, header, &starts);
  StorageLayout fast_layout =
      read_storage_layout(unit, 0, header, &relevant, &starts);
  StorageLayout plain_layout = fast_layout;
  std::vector<FlowWord> words;
  const ProcedureFlow fast =
      read_procedure_flow(unit, begin, fast_layout, &relevant, words);
  const ProcedureFlow plain =
      read_procedure_flow_plain(unit, begin, plain_layout, &relevant, words);
  const std::string difference =
      testing::flow_difference(fast, fast_layout, plain, plain_layout);
  if (!difference.empty()) {
    std::fprintf(stderr, "%s\n", difference.c_str());
    fuzzing::fail(TARGET, "passing over statements reads another flow");
  }
}

void check_generated(const std::uint8_t* data, std::size_t size) {
  testing::Choices choices;
  choices.data = data;
  choices.size = size;
  const testing::GeneratedProgram program = testing::generate_program(choices);
  const UnitTokens unit = testing::unit_tokens_of(program.text);
  UnitAnalysis analysis = analyse_unit(unit);
  NameSet called;
  for (const FlowSite& site : analysis.flow.sites) {
    called.emplace(site.target.name);
  }
  check_passing(unit, called);
  if (analysis.flow.sites.size() != program.sites.size()) {
    fuzzing::fail(TARGET, "the analysis finds other calls than the program has");
  }
  for (std::size_t k = 0; k < program.sites.size(); ++k) {
    const SiteValues got = site_values(analysis, analysis.flow.sites[k]);
    for (const std::string& value : program.sites[k].values) {
      bool found = false;
      for (const FlowValue& v : got.values) found = found || v.text == value;
      if (!found) {
        std::fprintf(stderr, "%s\nline %u misses %s\n", program.text.c_str(),
                     program.sites[k].line, value.c_str());
        fuzzing::fail(TARGET, "a value that a path brings is missing");
      }
    }
    if (program.sites[k].unknown && !got.open) {
      std::fprintf(stderr, "%s\nline %u\n", program.text.c_str(),
                   program.sites[k].line);
      fuzzing::fail(TARGET, "a value no one can know leaves the site closed");
    }
  }
}

// Reading only the entry starts of the records not laid out must lay out
// what stepping through every token does.
void check_relevant_layout(const UnitTokens& unit, const NameSet& relevant) {
  std::size_t header = 0;
  std::vector<std::uint32_t> starts;
  procedure_start(unit, header, &starts);
  const StorageLayout stepped = read_storage_layout(unit, 0, header, &relevant);
  const StorageLayout skipped =
      read_storage_layout(unit, 0, header, &relevant, &starts);
  bool same = stepped.items.size() == skipped.items.size() &&
              stepped.conditions.size() == skipped.conditions.size() &&
              stepped.aliases.size() == skipped.aliases.size() &&
              stepped.index_names == skipped.index_names;
  for (std::size_t k = 0; same && k < stepped.items.size(); ++k) {
    const DataItem& x = stepped.items[k];
    const DataItem& y = skipped.items[k];
    same = x.name.data() == y.name.data() && x.level == y.level &&
           x.parent == y.parent && x.section == y.section &&
           x.laid_out == y.laid_out && x.offset == y.offset &&
           x.size == y.size && x.image == y.image;
  }
  if (!same) fuzzing::fail(TARGET, "skipping by entry starts lays out other items");
}

// What add_unit_token noted of the header and the entry starts must be
// what a pass over the tokens finds.
void check_noted_starts(const UnitTokens& unit) {
  std::size_t noted_header = 0;
  std::size_t passed_header = 0;
  std::vector<std::uint32_t> noted;
  std::vector<std::uint32_t> passed;
  const std::size_t noted_begin = procedure_start(unit, noted_header, &noted);
  const std::size_t passed_begin =
      testing::procedure_start_by_pass(unit, passed_header, &passed);
  if (noted_begin != passed_begin || noted_header != passed_header ||
      noted != passed) {
    fuzzing::fail(TARGET, "the noted header or entry starts differ from a pass");
  }
}

void check_text(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const UnitTokens unit = testing::unit_tokens_of(text);
  check_noted_starts(unit);
  UnitAnalysis analysis = analyse_unit(unit);
  // The names of the sites, and every other word, as the names a caller
  // asks about.
  NameSet relevant;
  for (const FlowSite& site : analysis.flow.sites) {
    relevant.emplace(site.target.name);
  }
  check_relevant_layout(unit, relevant);
  check_passing(unit, relevant);
  for (std::size_t k = 0; k < unit.tokens.size(); k += 2) {
    if (unit.tokens[k].kind == TokenKind::word) relevant.emplace(unit.text(k));
  }
  check_relevant_layout(unit, relevant);
  check_passing(unit, relevant);
  {
    FlowWorkspace workspace;
    UnitAnalysis narrowed = analyse_unit(unit, &relevant, workspace);
    for (const FlowSite& site : narrowed.flow.sites) {
      const SiteValues got = site_values(narrowed, site);
      if (got.values.empty() && !got.open) {
        fuzzing::fail(TARGET, "a site with no value gives no reason");
      }
    }
  }
  for (const FlowSite& site : analysis.flow.sites) {
    const SiteValues got = site_values(analysis, site);
    if (got.values.empty() && !got.open) {
      fuzzing::fail(TARGET, "a site with no value gives no reason");
    }
    if (got.open && got.reason.empty()) {
      fuzzing::fail(TARGET, "an open site gives no reason");
    }
    for (const FlowValue& v : got.values) {
      if (v.text.empty() || v.text.back() == ' ' || v.steps.empty()) {
        fuzzing::fail(TARGET, "a value is blank or has no steps");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    check_generated(data + 1, size - 1);
  } else {
    check_text(data + 1, size - 1);
  }
  return 0;
}
