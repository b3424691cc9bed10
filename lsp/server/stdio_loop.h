// lsp/server/stdio_loop.h: the server on a pair of descriptors.
//
// Owns the threads and the streams: one thread reads the input, frames it
// (lsp/protocol/framing.h) and parses each body, noting cancellations as
// soon as they are read; one thread at a time runs a workspace scan; the
// calling thread runs the Server (lsp/server/server.h) on the events both
// post, in order, and is the only one that writes the output. When the
// input is idle the server's marked edits are flushed. Ends on `exit`,
// at the end of the input, or when the output can no longer be written,
// and returns the exit status: that of `exit`, or 1 when the session ended
// without one. Writes nothing but framed messages to `output`; its own
// troubles go to the client as window/logMessage, and to `log` (a
// descriptor, -1 for none) when the client cannot be told.
#pragma once

#include <string>

namespace tabulon {

struct LoopOptions {
  int input = 0;
  int output = 1;
  int log = 2;
  std::string version;
};

[[nodiscard]] int run_stdio_loop(const LoopOptions& options);

}  // namespace tabulon
