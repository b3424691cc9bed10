// statements/source_scan.h: one source file read into its FileResult.
//
// Reads the token stream of copy/token_reader.h as COBOL statements:
// program units (PROGRAM-ID, END PROGRAM, nesting, ENTRY), the DATA
// DIVISION entries and MOVE statements that give a data name its possible
// literal values, and the calls (CALL, EXEC CICS LINK and XCTL). Knows
// nothing of other files of the tree. Safe to call from several threads
// at once with one shared cache.
#pragma once

#include <string>

#include "copy/reader_workspace.h"
#include "copy/token_reader.h"
#include "model/file_result.h"
#include "statements/statement_scanner.h"

namespace tabulon {

// What one thread reuses from source to source while it reads them: one
// per thread, passed to every scan_source_file on that thread, never to
// two at once.
struct ScanWorkspace {
  StatementWorkspace statements;
  ReaderWorkspace reader;
};

// Reads `path` (opened as given, shown as `display_path`) with its
// copybooks, reusing the storage of `workspace`. Never fails as a call: a file that cannot be read comes back
// with `read_failed` and a warning, a binary one with `binary` and a
// warning, both without program units. The reader's warnings and the
// statement scanner's (statements/statement_scanner.h, which states the
// rules) come in the order they arose; past 4 * FILE_WARNING_LIMIT of
// them, only those a run shows are kept and the rest counted in
// `dropped_warnings` (model/file_result.h keep_shown_warnings), so that
// warnings too cost bounded memory. Memory grows with the units, calls
// and data names of the file, never with its bytes.
FileResult scan_source_file(const std::string& path,
                            const std::string& display_path,
                            const ReadOptions& options, CopybookCache& cache,
                            ScanWorkspace& workspace);

}  // namespace tabulon
