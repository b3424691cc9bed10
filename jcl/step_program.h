// jcl/step_program.h: the programs one job step runs.
//
// Given a step's EXEC PGM= (symbols already put in place) and its DD
// statements, says what the graph shows the step running:
//   PGM=NAME                 NAME
//   PGM=*.STEP.DD            unknown: a program a step before wrote
//   PGM=&X (no value)        unknown, with the symbol as its reason
//   IKJEFT01/IKJEFT1A/1B     each RUN PROGRAM(NAME) of its SYSTSIN
//                            in-stream data; the utility itself when none
//   DFSRRC00                 NAME of PARM='BMP,NAME,...' (DLI, DBB too,
//                            also PARM=(BMP,NAME,...)); itself otherwise
//   DFHCSDUP                 itself, and the transactions its SYSIN
//                            in-stream data defines start their programs
// The utilities themselves are system programs (model's list), so a
// step the rules cannot see into still reaches a node.
#pragma once

#include <string>
#include <vector>

#include "jcl/jcl_document.h"
#include "jcl/job_sites.h"
#include "jcl/symbols.h"

namespace tabulon {

// One DD statement of a step: its in-stream data, where it stands.
struct StepDd {
  std::string ddname;                     // without the "PROCSTEP." in front
  const JclDocument* document = nullptr;  // the file holding it
  std::size_t data = NO_DATA;             // index in document->data
};

struct StepRun {
  std::string node;         // "JOB:STEP", "JOB:STEP.PROCSTEP", ...
  std::string pgm_written;  // PGM= as the EXEC writes it
  std::string pgm;          // PGM= with its symbols put in place
  std::string parm;         // PARM= with symbols in place, "" when none
  std::string parm_written;
  const SymbolTable* symbols = nullptr;  // those of the step's frame
  JobPlace at;                           // the EXEC
  std::vector<JobPlace> chain;           // the EXECs of the PROCs around it
  std::vector<StepDd> dds;               // its own and those overriding
};

// Appends the sites of `step` to `result`, and the warnings of the
// DFHCSDUP input it reads.
void add_step_sites(const StepRun& step, JobFileResult& result);

// Gives `site`, whose target `written` keeps a symbol, its reason: the
// symbol in a cycle (at the statement that gave it its value) or the
// first with no value (at no one statement).
void set_symbol_reason(std::string_view written, const SymbolTable& symbols,
                       JobSite& site);

// Whether `program` (any case) is one of the TSO batch programs.
[[nodiscard]] bool is_tso_batch_program(std::string_view program);

}  // namespace tabulon
