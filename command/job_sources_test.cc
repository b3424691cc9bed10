#include "command/job_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filesystem/memory_file_system.h"

namespace tabulon {
namespace {

TEST(SourceKind, TellsJclAndCsdByExtensionAndNamedJclByItsText) {
  MemoryFileSystem files;
  files.add_file("PAYJOB", "\n//* nightly\n//PAY JOB 1\n");
  files.add_file("NOTES", "       IDENTIFICATION DIVISION.\n");
  files.add_file("STEP.cbl", "//S1 EXEC PGM=A\n");
  const JobReadOptions options;
  const std::vector<std::string> cobol{"cbl", "cob"};
  struct Case {
    std::string path;
    bool named;
    SourceKind kind;
  };
  const Case cases[] = {
      {"jobs/PAY.jcl", false, SourceKind::jcl},
      {"jobs/PAY.JCL", false, SourceKind::jcl},
      {"procs/NIGHT.prc", false, SourceKind::jcl},
      {"procs/NIGHT.PROC", false, SourceKind::jcl},
      {"cics/BANK.CSD", false, SourceKind::csd},
      {"src/PAY.cbl", false, SourceKind::cobol},
      // Named on the command line with no known extension: its first
      // statement decides.
      {"PAYJOB", true, SourceKind::jcl},
      {"NOTES", true, SourceKind::cobol},
      // A COBOL extension stays COBOL, whatever the text.
      {"STEP.cbl", true, SourceKind::cobol},
      // Found by the walk, a file with no known extension is never read.
      {"PAYJOB", false, SourceKind::cobol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RunSource source;
    source.path = c.path;
    source.display = c.path;
    source.named = c.named;
    EXPECT_EQ(c.kind, source_kind(source, options, cobol, files));
  }
  JobReadOptions more;
  more.jcl_extensions.push_back("jcx");
  RunSource extra;
  extra.path = extra.display = "x/RUN.jcx";
  EXPECT_EQ(SourceKind::jcl, source_kind(extra, more, cobol, files));
}

}  // namespace
}  // namespace tabulon
