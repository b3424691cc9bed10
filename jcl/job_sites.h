// jcl/job_sites.h: what the batch jobs and CICS definitions of one file
// contribute to the graph.
//
// A site is one edge of the graph as it stands in a file: a job step that
// runs a program (kind exec, caller "JOB:STEP", "JOB:STEP.PROCSTEP" for a
// step of a PROC it calls, one more ".PROCSTEP" per nested PROC), or a
// transaction that starts its program (kind starts, caller the
// transaction). These are the records the graph's call sites take for
// these two kinds; command/ maps them one to one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tabulon {

enum class JobSiteKind : std::uint8_t { exec, starts };

// How the target is known, as for calls: written as it is, made of
// symbols that all have a value, or not known at all.
enum class JobTargetKnown : std::uint8_t { literal, resolved, unknown };

struct JobPlace {
  std::string file;  // display path
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// One symbol that gave the target its text.
struct SymbolStep {
  std::string how;   // "set", "proc-default", "exec-override"
  std::string name;  // the symbol, without &
  std::string value;
  std::string file;
  std::uint32_t line = 0;
};

struct JobSite {
  std::string caller;
  JobSiteKind kind = JobSiteKind::exec;
  JobTargetKnown known = JobTargetKnown::literal;
  // The program (or, when unknown, the text as written: "&PGM",
  // "*.LKED.SYSLMOD", the name of a PROC not found).
  std::string target;
  std::string written;  // the target as the statement writes it
  std::string reason;   // unknown only: why
  // The statement the reason stands at: the site's own EXEC unless
  // `reason_elsewhere`, then `reason_at` (line 0: no one statement, as
  // for a symbol that nothing gives a value).
  bool reason_elsewhere = false;
  JobPlace reason_at;
  std::vector<SymbolStep> resolved_from;  // resolved only
  JobPlace at;                            // the EXEC (the DEFINE for starts)
  // The EXEC statements that called the PROCs holding `at`, outermost
  // first; empty for a step of the job itself.
  std::vector<JobPlace> chain;
};

struct JobWarning {
  std::string file;
  std::uint32_t line = 0;  // 0: no line
  std::string message;
};

struct JobFileResult {
  std::string path;            // display path
  std::vector<JobSite> sites;  // in the order the jobs run them
  std::vector<JobWarning> warnings;
  // Warnings the readers counted but did not keep (past their bound of a
  // hundred each), for the count that ends the file's warnings.
  std::size_t warnings_dropped = 0;
  std::uint64_t line_count = 0;
  bool read_failed = false;
  bool binary = false;
};

}  // namespace tabulon
