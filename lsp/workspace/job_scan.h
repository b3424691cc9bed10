// lsp/workspace/job_scan.h: the batch jobs and CICS definitions of a
// folder read into FileIndex records.
//
// The one place where the server meets jcl/ and csd/: every JCL file of
// a folder (.jcl .prc .proc) is read, the whole set is the library that
// jobs call their PROCs and INCLUDE members from, each job is expanded
// into its steps, and each DFHCSDUP input (.csd) read into its
// definitions; each file's sites become a FileIndex with no units, whose
// sites are kind exec (caller "JOB:STEP") or starts (caller the
// transaction), each with the range of its program name in the file.
// Reads through `files`, so that JCL open in the editor is read as the
// editor holds it. Any change of one JCL file can change every job that
// calls it, so the folder's jobs are read again whole.
#pragma once

#include <string>
#include <vector>

#include "filesystem/file_system.h"
#include "lsp/protocol/text_position.h"
#include "lsp/workspace/file_index.h"
#include "settings/project_settings.h"

namespace tabulon {

// Extensions (lower case) of JCL files and of DFHCSDUP input.
inline const std::vector<std::string> JCL_EXTENSIONS{"jcl", "prc", "proc"};
inline const std::vector<std::string> CSD_EXTENSIONS{"csd"};

// Whether `path` names a JCL or CSD file by its extension.
[[nodiscard]] bool is_job_file(const std::string& path);

// The key under which a transaction's name is kept in the name tables,
// apart from programs of the same name.
[[nodiscard]] std::string transaction_key(std::string_view name);

// Every job and CSD file under `root` (less the settings' excludes),
// read and expanded.
std::vector<FileIndex> scan_folder_jobs(FileSystem& files, const std::string& root,
                                        const FolderSettings& settings,
                                        PositionEncoding encoding,
                                        std::vector<std::string>& messages);

}  // namespace tabulon
