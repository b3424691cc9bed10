// jcl/job_file_result.h: the sites of jobs and transactions as the
// records every stage shares (model/file_result.h).
//
// A job step or a transaction defines no program unit; each of its sites
// becomes one CallSite (kinds exec and starts) whose caller is the step
// ("JOB:STEP...") or the transaction, whose copy_chain is the chain of
// EXEC statements that called the PROCs around it (outermost first), and
// whose target, when made of symbols, is the symbol text as written with
// one value set: the program it came to and, as its steps, where each
// symbol got its value. An unknown target keeps its reason at the EXEC.
#pragma once

#include "jcl/job_sites.h"
#include "model/file_result.h"

namespace tabulon {

// The FileResult of `result`, which it empties. Sites that stand twice
// alike (a DFHCSDUP step of a PROC called twice) are kept once.
FileResult job_file_result(JobFileResult&& result);

}  // namespace tabulon
