// jcl/job_expansion.h: the jobs of a JCL file expanded into the steps
// they run.
//
// Each JOB statement starts a job, which runs to the next JOB or the
// null statement. Its statements are read in order: SET gives symbols
// their values from there on; INCLUDE MEMBER=NAME reads that member's
// statements in its place; an in-stream PROC (PROC ... PEND) is kept for
// the EXECs after it; EXEC PGM= is a step (jcl/step_program.h says what
// it runs); EXEC NAME and EXEC PROC=NAME call the in-stream PROC of that
// name, else the PROC member of the library, whose steps then run with
// the symbols of the job's SETs, the PROC statement's defaults and the
// EXEC's own symbol parameters, in rising order of weight. Parameters
// of the EXEC that name a PROC step (PARM.STEP=) and DD statements
// named STEP.DDNAME after it go to that step; PARM= without a step goes
// to the first one. PROCs nest to JCL's fifteen levels.
//
// Nothing is lost silently: a PROC or INCLUDE member not found, a PROC
// or member that calls itself (directly or through others), nesting past
// fifteen levels, symbols that expand in a cycle and a job of more than
// JCL's 255 steps each give a warning at the statement, and the step an
// unknown target with that reason. A file with no JOB statement (a PROC
// or INCLUDE member) runs nothing of its own. The work is bounded by
// the 255 steps of each job, whatever the members hold.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "jcl/jcl_document.h"
#include "jcl/job_sites.h"

namespace tabulon {

inline constexpr std::size_t JOB_STEP_LIMIT = 255;
inline constexpr std::size_t PROC_NESTING_LIMIT = 15;

// The members a job can call by name: every JCL file of the run and of
// the --proc-dir directories, by its base name without extension in
// upper case. The documents must outlive the library.
struct JclLibrary {
  std::map<std::string, const JclDocument*, std::less<>> members;
  // Display paths of members that lost to an earlier one of their name.
  std::vector<std::pair<std::string, std::string>> shadowed;
};

// The member name of `path`: its last component without the extension,
// in upper case ("procs/DLIBATCH.prc" gives "DLIBATCH").
std::string member_name_of(std::string_view path);

// Adds `document` under its member name; the first one added of a name
// stays, a later one is noted in `shadowed` (loser, winner).
void add_library_member(JclLibrary& library, const JclDocument& document);

// The sites of every job in `document`, with its own reading warnings
// first and then those of the expansion (each once).
JobFileResult expand_jobs(const JclDocument& document,
                          const JclLibrary& library);

}  // namespace tabulon
