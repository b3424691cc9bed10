// Each system's jcl/: its jobs, its PROC and its CICS .csd file.
#include <algorithm>
#include <string>

#include "bench/graph_tree_files.h"

namespace tabulon::tree_gen {
namespace {

// A name JCL can run: at most eight characters, no hyphen.
bool jcl_name(const std::string& name) {
  return name.size() <= 8 && name.find('-') == std::string::npos;
}

// Fills the digits from the right, padded with zeros: 250 at width 4 is 6 * 36 + 34, giving 006Y.
// Digits beyond the width are dropped; four hold values up to 1,679,615, above the largest program
// number.
std::string base36(unsigned value, int width) {
  static constexpr char DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = DIGITS[value % 36];
    value /= 36;
  }
  return text;
}

std::string proc_name(unsigned system) {
  return std::string(SYSTEM_CODES[system % SYSTEM_CODE_COUNT]) + "BATCH";
}

// One step of a job that runs `program`, in one of four ways.
void job_step(unsigned step, const std::string& program, unsigned system,
              Random& rng, std::string& text) {
  const std::string name = "STEP" + digits(step, 2);
  switch (rng.below(4)) {
    case 0:
      // The trailing comma continues the EXEC statement on the next line, where the text after the
      // operands and a blank is a comment.
      text += "//" + name + "   EXEC PGM=" + program + ",\n";
      text += "//             REGION=0M,COND=(4,LT)   " +
              comment_text(rng, 3) + "\n";
      text += "//SYSOUT   DD SYSOUT=*\n";
      break;
    case 1:
      // PROG= overrides the IEFBR14 default of the system's PROC, so the program name appears only
      // as a parameter.
      text += "//" + name + "   EXEC " + proc_name(system) + ",PROG=" +
              program + "\n";
      break;
    case 2:
      text += "//" + name + "   EXEC PGM=IKJEFT01,DYNAMNBR=20\n";
      text += "//SYSTSPRT DD SYSOUT=*\n//SYSTSIN  DD *\n";
      text += "  DSN SYSTEM(DB2P)\n  RUN PROGRAM(" + program +
              ") PLAN(PLAN" + digits(system, 3) + ") -\n";
      text += "      LIB('PROD.LOADLIB')\n  END\n/*\n";
      break;
    default:
      text += "//" + name + "   EXEC PGM=DFSRRC00,PARM='BMP," + program +
              ",PSB" + digits(step, 3) + "'\n";
      text += "//IMS      DD DSN=IMS.PSBLIB,DISP=SHR\n";
      break;
  }
  if (rng.chance(300)) {
    // Control cards whose text looks like a step but is data.
    text += "//SYSIN    DD *\n  SORT FIELDS=(1,8,CH,A)\n";
    text += " EXEC PGM=" + program + "\n/*\n";
  }
}

}  // namespace

// File `k` of system `system`'s jcl/: a job, the PROC or the .csd file.
std::size_t generate_jcl_file(const TreeShape& shape, unsigned system,
                              unsigned k, std::string& path, std::string& text,
                              Random& rng) {
  const std::string code = SYSTEM_CODES[system % SYSTEM_CODE_COUNT];
  const std::string directory = system_directory(system) + "/jcl/";
  const unsigned first = system * PROGRAMS_PER_SYSTEM;
  const unsigned last = std::min(shape.programs, first + PROGRAMS_PER_SYSTEM);
  // Files below JOBS_PER_SYSTEM are jobs; the next two numbers are the PROC and the .csd file.
  if (k == JOBS_PER_SYSTEM) {
    path = directory + proc_name(system) + ".prc";
    text += "//" + proc_name(system) + " PROC PROG=IEFBR14,HLQ=PROD\n";
    text += "//* the system's batch step: its program and its files\n";
    text += "//RUN      EXEC PGM=&PROG\n";
    // The first period ends the symbol name and the second stays, so &HLQ..LOADLIB becomes
    // PROD.LOADLIB.
    text += "//STEPLIB  DD DSN=&HLQ..LOADLIB,DISP=SHR\n";
    text += "//SYSOUT   DD SYSOUT=*\n";
  } else if (k == JOBS_PER_SYSTEM + 1) {
    path = directory + code + "CICS.csd";
    text += "* CICS transactions of system " + code + "\n";
    // Online programs follow the batch ones in a system's range. If the last system ends before
    // them, the file holds just its heading comment.
    for (unsigned p = first + BATCH_PER_SYSTEM; p < last; ++p) {
      if (!jcl_name(program_name(p))) continue;
      // The transaction name comes from the tree-wide program number, so no two systems define the
      // same one.
      text += "DEFINE TRANSACTION(" + base36(p, 4) + ") GROUP(" + code +
              digits(system, 3) + ")\n";
      if (rng.chance(200)) text += "* " + comment_text(rng, 4) + "\n";
      text += "       PROGRAM(" + program_name(p) + ") TWASIZE(0)\n";
    }
  } else {
    path = directory + code + "J" + digits(k, 3) + ".jcl";
    text += "//" + code + "J" + digits(k, 3) + " JOB (" + code +
            "),'NIGHTLY RUN',CLASS=A,\n";
    text += "//             MSGCLASS=X\n//*\n//* " + comment_text(rng, 6) +
            "\n//*\n";
    for (unsigned step = 0; step < STEPS_PER_JOB; ++step) {
      // Job k takes the k-th run of STEPS_PER_JOB programs, so each batch program falls to one
      // job: at ten steps, step 4 of job 3 runs program first + 34.
      const unsigned p = first + k * STEPS_PER_JOB + step;
      if (p >= last || p >= first + BATCH_PER_SYSTEM) break;
      const std::string program = program_name(p);
      // A skipped program leaves a gap in the step numbers, so a step's number still gives its
      // program's place.
      if (!jcl_name(program)) continue;
      job_step(step, program, system, rng, text);
    }
  }
  // Counts the whole string, so `text` has to be empty on entry; generate_tree_file clears it.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace tabulon::tree_gen
