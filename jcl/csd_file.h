// jcl/csd_file.h: a file of DFHCSDUP commands (.csd) read into the
// sites of the transactions it defines.
//
// The commands are read by csd/csd_reader.h; each DEFINE TRANSACTION(t)
// ... PROGRAM(p) is a site of kind starts from the transaction t to the
// program p, at the DEFINE word. Lives beside the jobs because both give
// the same records (jcl/job_sites.h).
#pragma once

#include <string>
#include <string_view>

#include "csd/csd_reader.h"
#include "filesystem/file_system.h"
#include "jcl/job_sites.h"

namespace tabulon {

// Reads `path` (opened as given, shown as `display_path`). A file that
// cannot be read or is binary comes back marked, with one warning.
JobFileResult read_csd_file(FileSystem& files, const std::string& path,
                            const std::string& display_path);

// The same on bytes in memory, for tests and fuzzers.
JobFileResult read_csd_text(std::string_view text,
                            const std::string& display_path);

// The sites and warnings of a finished read.
void add_csd_sites(const CsdReader& reader, JobFileResult& result);

}  // namespace tabulon
