// copy/reader_workspace.h: what one worker thread's token readers reuse
// from source to source.
//
// The pool (command/scan_pool.h) gives each of its workers one workspace,
// by way of statements/source_scan.h's ScanWorkspace; every source that
// worker reads borrows it, one at a time. Nothing here is shared between
// threads, and nothing is kept in thread-local storage.
#pragma once

#include <memory>

#include "copy/copybook_cache.h"
#include "source/line_input.h"

namespace tabulon {

struct ReaderWorkspace {
  // The read buffer of the source being read (SOURCE_BUFFER_SIZE bytes,
  // made on first use): a buffer of this size given back to the C library
  // at the end of every file makes it merge its free lists each time.
  std::unique_ptr<char[]> read_buffer;
  // The answers the copybook cache gave this worker.
  CopybookMemo copybooks;
};

// The workspace's read buffer, made now when it has none. Not
// value-initialised: only bytes that a read filled are ever looked at.
inline char* source_read_buffer(ReaderWorkspace& workspace) {
  if (workspace.read_buffer == nullptr) {
    workspace.read_buffer.reset(new char[SOURCE_BUFFER_SIZE]);
  }
  return workspace.read_buffer.get();
}

}  // namespace tabulon
