// dataflow/flow_program_generator.h: small generated programs and the
// values that a brute-force run of their paths finds at each call.
//
// What the analysis of dataflow/reaching_values.h must never miss, shown
// by another means: a program of a few paragraphs (MOVE of literals and
// of data names, ACCEPT, SET of an 88, IF, EVALUATE, inline and
// out-of-line PERFORM, PERFORM THRU, GO TO, EXIT PARAGRAPH, GOBACK, CALL
// through a data name) is run by a small interpreter down every path
// within a bound, every condition taken both ways, every loop run any
// number of times, PERFORM returning as COBOL's PERFORM stack says. Each
// value the runs see at a CALL must be among the analysis's values, and a
// value the runs cannot know (ACCEPT, a data name without VALUE) must
// make the analysis's answer open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tabulon::testing {

// The choices a generator makes: from fuzzer bytes (each choice takes the
// next byte, 0 when they are used up) or from a seed.
struct Choices {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  std::uint64_t state = 0;  // used when there is no data

  // A number in [0, bound).
  std::uint32_t next(std::uint32_t bound);
};

struct GeneratedSite {
  std::uint32_t line = 0;    // of its CALL
  std::set<std::string> values;  // seen by the runs
  bool unknown = false;      // a run saw a value it cannot know
};

struct GeneratedProgram {
  std::string text;
  std::vector<GeneratedSite> sites;
};

GeneratedProgram generate_program(Choices& choices);

}  // namespace tabulon::testing
