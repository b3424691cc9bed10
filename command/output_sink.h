// command/output_sink.h: where tabulon-graph's console text goes.
//
// The command writes its document and its messages through two sinks, one
// for standard output and one for standard error, so that a test can run
// the whole command in-process and read both. A sink is a plain record: a
// write function, its context and whether it stands for a terminal (the
// progress line is shown only on one). Nothing here buffers: each piece
// reaches the sink's function when it is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabulon {

// Writes every byte of the piece, or returns false with errno telling why
// (EPIPE for a closed pipe, EBADF for a closed descriptor, ...).
using SinkWrite = bool (*)(void* context, const char* bytes, std::size_t size);

struct OutputSink {
  SinkWrite write = nullptr;  // nullptr: everything is dropped
  void* context = nullptr;
  bool terminal = false;  // a person watches it: progress may be shown
};

// Writes the whole text; false (errno set) when the sink refused some of
// it. An empty text is written as nothing and succeeds.
[[nodiscard]] bool write_to_sink(OutputSink& sink, std::string_view text);

// A sink on an open file descriptor, which must stay open while the sink
// is used; `terminal` is taken from isatty. Retries short writes and
// EINTR; never closes the descriptor.
OutputSink descriptor_sink(int& descriptor);

// A sink that appends everything to `text`, never a terminal unless the
// caller says so.
OutputSink string_sink(std::string& text);

}  // namespace tabulon
