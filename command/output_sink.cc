/*
 * Implements the two kinds of sink as plain functions that get their target back through the
 * context pointer, with write_to_sink as the common entry.
 */
#include "command/output_sink.h"

#include <unistd.h>

#include <cerrno>

namespace tabulon {
namespace {

bool write_descriptor(void* context, const char* bytes, std::size_t size) {
  const int descriptor = *static_cast<const int*>(context);
  while (size > 0) {
    const ssize_t written = ::write(descriptor, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress on a nonempty piece would loop forever, and write sets no errno for it, so one
    // is supplied.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool append_to_string(void* context, const char* bytes, std::size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
  return true;
}

}  // namespace

bool write_to_sink(OutputSink& sink, std::string_view text) {
  if (text.empty() || sink.write == nullptr) return true;
  return sink.write(sink.context, text.data(), text.size());
}

// The sink keeps the address of the caller's variable, which must therefore outlive it.
OutputSink descriptor_sink(int& descriptor) {
  return OutputSink{write_descriptor, &descriptor, ::isatty(descriptor) == 1};
}

OutputSink string_sink(std::string& text) {
  return OutputSink{append_to_string, &text, false};
}

}  // namespace tabulon
