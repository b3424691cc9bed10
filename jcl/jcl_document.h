// jcl/jcl_document.h: the statements of one JCL file, as read.
//
// The jcl/ stage reads batch jobs: each JCL file (a job, a PROC member,
// an INCLUDE member) is read once into a JclDocument by jcl/jcl_reader.h,
// and the jobs are then expanded, PROCs and INCLUDEs put in place and
// symbols resolved, by jcl/job_expansion.h into the steps each job runs
// (jcl/job_sites.h). A document keeps only what the expansion needs: the
// statements by JCL's rules (comments gone, continuations joined) and,
// of in-stream data, only what it says to the programs that read it
// (RUN PROGRAM in SYSTSIN, DFHCSDUP commands in SYSIN), never its text,
// so that a document costs memory by its statements, not its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "csd/csd_reader.h"

namespace tabulon {

enum class JclOperation : std::uint8_t {
  job,
  exec,
  dd,
  proc,
  pend,
  set,
  include,
  jcllib,
  end_of_job,  // the null statement: `//` and blanks
  other,       // OUTPUT, IF, ENDIF, CNTL, ...: read past, never looked into
};

// A RUN PROGRAM(NAME) command of TSO's DSN, in SYSTSIN data.
struct TsoRun {
  std::string program;  // as written, apostrophes dropped
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// What the in-stream data after one DD statement says.
struct InstreamData {
  std::vector<TsoRun> runs;  // when the DD is SYSTSIN
  // When the DD is SYSIN: its DFHCSDUP commands, and their warnings,
  // shown only when the step turns out to run DFHCSDUP.
  std::vector<TransactionDefinition> definitions;
  std::vector<CsdWarning> csd_warnings;
  std::size_t csd_warnings_dropped = 0;
};

inline constexpr std::size_t NO_DATA = static_cast<std::size_t>(-1);

struct JclStatement {
  JclOperation operation = JclOperation::other;
  std::string name;            // the name field as written, "" when none
  std::string operands;        // over all its continuations, comments dropped
  std::uint32_t line = 0;      // the line of the operation word
  std::uint32_t column = 0;    // 1-based column of the operation word
  std::size_t data = NO_DATA;  // DD: index in JclDocument::data
};

struct JclWarning {
  std::uint32_t line = 0;
  std::string message;
};

struct JclDocument {
  std::string path;                      // display path
  std::vector<JclStatement> statements;  // in file order
  std::vector<InstreamData> data;
  // The first JCL_WARNING_KEEP in the order found; the rest counted.
  std::vector<JclWarning> warnings;
  std::size_t warnings_dropped = 0;
  std::uint32_t line_count = 0;
  bool read_failed = false;
  bool binary = false;
  bool has_job = false;  // a JOB statement stands in it
};

inline constexpr std::size_t JCL_WARNING_KEEP = 100;

// Adds a warning at `line`, or counts it past JCL_WARNING_KEEP.
void add_jcl_warning(JclDocument& document, std::uint32_t line,
                     std::string message);

}  // namespace tabulon
