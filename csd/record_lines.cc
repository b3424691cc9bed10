/*
 * Cuts bytes into numbered lines while holding at most RECORD_KEEP bytes of the current one, and
 * words the warnings for files that were not read whole. Files and in-memory text take the same
 * path: split_records collects bytes in the splitter and hands a line on at each LF, then
 * finish_records hands on a last line without one. The splitter carries its state from chunk to
 * chunk, so where a chunk ends does not change the lines. A handed-on line is a view of the
 * splitter's own buffer, so a handler must copy text it wants to keep.
 */
#include "csd/record_lines.h"

#include <cstring>
#include <span>

namespace tabulon {
namespace {

// Larger than RECORD_BINARY_PROBE, because read_record_file probes only the first block it gets.
constexpr std::size_t READ_BLOCK = 64 * 1024;

void keep_bytes(RecordSplitter& splitter, std::string_view bytes) {
  // An LF may open a chunk whose predecessor ended in CR. Returning here keeps last_cr set for
  // that line.
  if (bytes.empty()) return;
  splitter.partial_open = true;
  // Taken before the bytes are shortened, so that a CR that is about to be dropped is still
  // noticed.
  splitter.last_cr = bytes.back() == '\r';
  // The kept part never exceeds RECORD_KEEP, so this cannot wrap. With 90 bytes kept and 10
  // arriving, 6 are appended and 4 counted as dropped.
  const std::size_t room = RECORD_KEEP - splitter.partial.size();
  if (bytes.size() > room) {
    splitter.dropped += bytes.size() - room;
    bytes = bytes.substr(0, room);
  }
  splitter.partial.append(bytes);
}

void hand_on(RecordSplitter& splitter, const RecordHandler& handler) {
  // A CR at the end of the line stands before its LF and is no part of
  // it, whether it was kept or fell among the dropped bytes.
  if (splitter.last_cr) {
    // Once bytes were dropped, the last one is among them. A line of 96 bytes and a CR has dropped
    // 1, which goes back to 0, so it is not marked as cut.
    if (splitter.dropped > 0) {
      --splitter.dropped;
    } else {
      splitter.partial.pop_back();
    }
  }
  ++splitter.line_count;
  handler(
      RecordLine{splitter.partial, splitter.line_count, splitter.dropped > 0});
  // Cleared only after the handler returns, since the line it was given points into this string.
  splitter.partial.clear();
  splitter.dropped = 0;
  splitter.last_cr = false;
  splitter.partial_open = false;
}

// strerror_r returns an int or a char* depending on the C library; the
// overloads take either.
[[maybe_unused]] std::string from_strerror(int, const char* buffer) {
  return buffer;
}
// This form may return a text that is not in the buffer, so the returned pointer is the one to
// use.
[[maybe_unused]] std::string from_strerror(const char* text, const char*) {
  return text;
}

std::string error_text(int error) {
  char buffer[256] = "";
  return from_strerror(::strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace

std::string record_file_problem(const RecordFileStatus& status) {
  if (status.binary) return "binary file, not read";
  // Tested before the failure flags: read_record_file also sets read_failed for such a file but
  // leaves error at 0, which would give a meaningless reason.
  if (status.not_regular) return "not a regular file, not read";
  if (!status.opened) return "cannot open: " + error_text(status.error);
  if (status.read_failed) return "cannot read: " + error_text(status.error);
  return {};
}

std::string record_file_growth(const RecordFileStatus& status) {
  return "grew while it was read; only its first " +
         std::to_string(status.size) + (status.size == 1 ? " byte" : " bytes") +
         " read";
}

void split_records(RecordSplitter& splitter, std::string_view chunk,
                   const RecordHandler& handler) {
  while (!chunk.empty()) {
    const std::size_t end = chunk.find('\n');
    if (end == std::string_view::npos) {
      keep_bytes(splitter, chunk);
      return;
    }
    keep_bytes(splitter, chunk.substr(0, end));
    splitter.partial_open = true;
    hand_on(splitter, handler);
    chunk.remove_prefix(end + 1);
  }
}

void finish_records(RecordSplitter& splitter, const RecordHandler& handler) {
  if (splitter.partial_open) hand_on(splitter, handler);
}

bool looks_binary(std::string_view start) {
  return start.substr(0, RECORD_BINARY_PROBE).find('\0') !=
         std::string_view::npos;
}

RecordFileStatus split_record_text(std::string_view text,
                                   const RecordHandler& handler) {
  RecordFileStatus status;
  status.opened = true;
  if (looks_binary(text)) {
    status.binary = true;
    return status;
  }
  RecordSplitter splitter;
  split_records(splitter, text, handler);
  finish_records(splitter, handler);
  status.line_count = splitter.line_count;
  return status;
}

RecordFileStatus read_record_file(FileSystem& files, const std::string& path,
                                  const RecordHandler& handler) {
  RecordFileStatus status;
  OpenedFile opened = files.open_sequential(path);
  if (opened.not_regular) {
    status.opened = true;
    status.read_failed = true;
    status.not_regular = true;
    return status;
  }
  if (opened.file == nullptr) {
    status.read_failed = true;
    status.error = opened.error;
    return status;
  }
  status.opened = true;
  SequentialFile& file = *opened.file;
  RecordSplitter splitter;
  std::string block(READ_BLOCK, '\0');
  bool first = true;
  for (;;) {
    const std::size_t got =
        file.read(std::span<char>(block.data(), block.size()));
    if (got == 0) break;
    const std::string_view bytes(block.data(), got);
    if (first && looks_binary(bytes)) {
      status.binary = true;
      break;
    }
    first = false;
    split_records(splitter, bytes, handler);
  }
  // A read of 0 bytes ends the loop at the end of the file and on a failure alike; the error field
  // tells them apart.
  if (file.error != 0) {
    status.read_failed = true;
    status.error = file.error;
  }
  status.grew = file.grew;
  status.size = file.size;
  // After a failed read the line begun so far is still handed on. A binary file has handed on
  // nothing and must stay that way.
  if (!status.binary) finish_records(splitter, handler);
  status.line_count = splitter.line_count;
  return status;
}

}  // namespace tabulon
