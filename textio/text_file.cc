#include "textio/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tabulon {
namespace {

using namespace text_bytes;

// ENOENT says only that some part of the path is missing; "35" is kept for
// a missing file in a directory that exists.
bool directory_of_exists(const FilePath& path) {
  const char* slash = std::strrchr(path.data(), '/');
  if (slash == nullptr) return true;  // the current directory
  FilePath directory{};
  const std::size_t length =
      slash == path.data() ? 1 : static_cast<std::size_t>(slash - path.data());
  std::memcpy(directory.data(), path.data(), length);
  struct stat info {};
  return ::stat(directory.data(), &info) == 0 && S_ISDIR(info.st_mode);
}

[[nodiscard]] bool is_regular_file(int descriptor, std::uint64_t& size) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

void leave_open(TextFile& file, int descriptor, OpenMode mode) {
  file.descriptor = descriptor;
  file.mode = mode;
  file.position = 0;
  file.filled = 0;
  file.end_of_data = false;
  file.bytes_read = 0;
  file.at_file_end = false;
  file.status = STATUS_OK;
}

enum class Refill { data, end, error };

// Moves the undelivered bytes to the front of the byte buffer and reads
// more after them.
[[nodiscard]] Refill refill(TextFile& file) {
  const std::size_t kept = file.filled - file.position;
  if (kept > 0 && file.position > 0) {
    std::memmove(file.bytes.data(), file.bytes.data() + file.position, kept);
  }
  file.position = 0;
  file.filled = kept;
  Refill outcome = Refill::error;
  for (;;) {
    if (file.at_file_end) {
      outcome = Refill::end;
      break;
    }
    const std::size_t wanted = BYTE_BUFFER_SIZE - kept;
    const ssize_t got =
        ::read(file.descriptor, file.bytes.data() + kept, wanted);
    if (got > 0) {
      file.filled = kept + static_cast<std::size_t>(got);
      file.bytes_read += static_cast<std::uint64_t>(got);
      file.at_file_end = static_cast<std::size_t>(got) < wanted &&
                         file.opened_size > 0 &&
                         file.bytes_read >= file.opened_size;
      outcome = Refill::data;
      break;
    }
    if (got == 0) {
      outcome = Refill::end;
      break;
    }
    if (errno != EINTR) break;
  }
  std::memset(file.bytes.data() + file.filled, 0, LOAD_OVERRUN);
  return outcome;
}

// Makes at least `count` undelivered bytes available unless the file ends
// first. Returns false only for a failed system read.
[[nodiscard]] bool look_ahead(TextFile& file, std::size_t count) {
  while (file.filled - file.position < count) {
    const Refill outcome = refill(file);
    if (outcome == Refill::error) return false;
    if (outcome == Refill::end) return true;
  }
  return true;
}

// Writes the output bytes held so far. A failure drops them, so that later
// records do not retry a write that the system refuses.
void flush_output(TextFile& file) {
  std::size_t done = 0;
  while (done < file.filled) {
    const ssize_t put =
        ::write(file.descriptor, file.bytes.data() + done, file.filled - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    file.status = (put < 0 && (errno == ENOSPC || errno == EDQUOT))
                      ? STATUS_DISK_FULL
                      : STATUS_WRITE_ERROR;
    break;
  }
  file.filled = 0;
}

void put_output(TextFile& file, const char* data, std::size_t size) {
  static_assert(OUTPUT_BATCH_SIZE <= BYTE_BUFFER_SIZE);
  while (size > 0) {
    if (file.filled >= OUTPUT_BATCH_SIZE) flush_output(file);
    const std::size_t room = OUTPUT_BATCH_SIZE - file.filled;
    const std::size_t step = size < room ? size : room;
    std::memcpy(file.bytes.data() + file.filled, data, step);
    file.filled += step;
    data += step;
    size -= step;
  }
}

}  // namespace

bool form_file_path(std::span<const char> field, FilePath& path) {
  std::size_t length = 0;
  while (length < field.size() && field[length] != ' ' &&
         field[length] != '\0') {
    if (length == FILE_NAME_LIMIT) return false;
    path[length] = field[length] == '\\' ? '/' : field[length];
    ++length;
  }
  path[length] = '\0';
  return length > 0;
}

FileStatus status_of_system_error(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return STATUS_NO_ACCESS;
    case ENOENT:
    case ENOTDIR:
      return STATUS_NO_SUCH_DIRECTORY;
    // ENXIO and ENODEV: a FIFO without a reader, a device without its
    // driver. EEXIST and ENOTEMPTY: a rename onto a directory.
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case EEXIST:
    case ENOTEMPTY:
      return STATUS_NOT_A_FILE;
    case EMFILE:
    case ENFILE:
      return STATUS_TOO_MANY_FILES;
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
      return STATUS_BAD_NAME;
    case ENOSPC:
    case EDQUOT:
      return STATUS_DISK_FULL;
    default:
      return STATUS_SYSTEM_ERROR;
  }
}

void bind_text_file(TextFile& file, std::span<const char> name_field,
                    std::span<char> record) {
  file.name_field = name_field;
  file.record = record;
  file.mode = OpenMode::closed;
  file.descriptor = -1;
  file.plain_line_search = fastest_plain_line_search();
}

namespace {

// What both opens check first: the file is closed, and its name field
// holds a whole name. Leaves the status when either fails.
[[nodiscard]] bool prepare_open(TextFile& file, FilePath& path) {
  if (file.mode != OpenMode::closed) {
    file.status = STATUS_ALREADY_OPEN;
    return false;
  }
  if (!form_file_path(file.name_field, path)) {
    file.status = STATUS_BAD_NAME;
    return false;
  }
  return true;
}

// Keeps the descriptor only for a regular file; closes it otherwise.
[[nodiscard]] bool keep_regular_file(TextFile& file, int descriptor,
                                     std::uint64_t& size) {
  if (is_regular_file(descriptor, size)) return true;
  ::close(descriptor);
  file.status = STATUS_NOT_A_FILE;
  return false;
}

}  // namespace

void open_text_input(TextFile& file) {
  FilePath path;
  if (!prepare_open(file, path)) return;
  // O_NONBLOCK: opening a FIFO must not wait for a writer. It changes
  // nothing for the regular files that are read.
  const int descriptor =
      ::open(path.data(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    const int error = errno;
    file.status = (error == ENOENT && directory_of_exists(path))
                      ? STATUS_NO_SUCH_FILE
                      : status_of_system_error(error);
    return;
  }
  std::uint64_t size = 0;
  if (!keep_regular_file(file, descriptor, size)) return;
  leave_open(file, descriptor, OpenMode::input);
  file.opened_size = size;
}

void open_text_output(TextFile& file) {
  FilePath path;
  if (!prepare_open(file, path)) return;
  // Without O_TRUNC first: a FIFO or device of this name is refused before
  // anything is emptied. O_NONBLOCK keeps a FIFO without a reader from
  // blocking the open.
  const int descriptor =
      ::open(path.data(),
             O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (descriptor < 0) {
    file.status = status_of_system_error(errno);
    return;
  }
  std::uint64_t size = 0;
  if (!keep_regular_file(file, descriptor, size)) return;
  if (::ftruncate(descriptor, 0) != 0) {
    const int error = errno;
    ::close(descriptor);
    file.status = status_of_system_error(error);
    return;
  }
  leave_open(file, descriptor, OpenMode::output);
}

void open_text_output_descriptor(TextFile& file, int descriptor) {
  if (file.mode != OpenMode::closed) {
    ::close(descriptor);
    file.status = STATUS_ALREADY_OPEN;
    return;
  }
  std::uint64_t size = 0;
  if (!keep_regular_file(file, descriptor, size)) return;
  leave_open(file, descriptor, OpenMode::output);
}

namespace {

enum class LineOutcome { delivered, none, failed };

// How many bytes from `bytes` on, at most `limit`, are 0x20 or above. It
// reads them eight at a time and so up to seven bytes past `limit`, which
// the LOAD_OVERRUN bytes after the buffer's data allow. In a word, a byte
// below 0x20 borrows in the subtraction and so has its top bit set where
// its own top bit was clear; a borrow reaches only the bytes after it, so
// the lowest such bit marks the first of them.
std::size_t plain_run_length(const unsigned char* bytes, std::size_t limit) {
  static_assert(LOAD_OVERRUN >= sizeof(std::uint64_t) - 1);
  constexpr std::uint64_t EACH_BYTE = 0x0101010101010101;
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t run = 0; run < limit; run += sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + run, sizeof word);
      const std::uint64_t below =
          (word - EACH_BYTE * FIRST_PLAIN_BYTE) & ~word & EACH_BYTE * 0x80;
      if (below != 0) {
        const std::size_t end =
            run + static_cast<std::size_t>(__builtin_ctzll(below)) / 8;
        return end < limit ? end : limit;
      }
    }
    return limit;
  }
  std::size_t run = 0;
  while (run < limit && bytes[run] >= FIRST_PLAIN_BYTE) ++run;
  return run;
}

// Takes the next line into the record by all the line rules: a byte at a
// time where a rule applies, one copy for each run of plain bytes between
// them. `used` is how many characters were stored.
LineOutcome take_line(TextFile& file, std::size_t& used) {
  char* const record = file.record.data();
  const std::size_t width = file.record.size();
  bool stored = false;  // a line of nothing but CRs is no line at end of data
  while (!file.end_of_data) {
    // Two bytes at hand where the file has them: the line end after a full
    // record and the byte after a NUL are decided on the pair.
    if (file.filled - file.position < 2 && !look_ahead(file, 2)) {
      return LineOutcome::failed;
    }
    const std::size_t available = file.filled - file.position;
    if (available == 0) {
      file.end_of_data = true;
      break;
    }
    const unsigned char* const next = file.bytes.data() + file.position;
    if (used == width) {
      // A line that exactly fills the record takes its line end with it.
      if (next[0] == LF) {
        file.position += 1;
      } else if (available >= 2 && next[0] == CR && next[1] == LF) {
        file.position += 2;
      }
      return LineOutcome::delivered;
    }
    const unsigned char byte = next[0];
    if (byte >= FIRST_PLAIN_BYTE) {
      const std::size_t room = width - used;
      const std::size_t limit = available < room ? available : room;
      const std::size_t run = plain_run_length(next, limit);
      std::memcpy(record + used, next, run);
      used += run;
      file.position += run;
      stored = true;
      continue;
    }
    switch (byte) {
      case LF:
        ++file.position;
        return LineOutcome::delivered;
      case CR:
        ++file.position;
        break;
      case TAB: {
        ++file.position;
        std::size_t stop = next_tab_stop(used);
        if (stop > width) stop = width;
        std::memset(record + used, ' ', stop - used);
        used = stop;
        // A TAB that fills the record ends it without looking further: the
        // line end that follows makes a record of its own.
        if (used == width) return LineOutcome::delivered;
        stored = true;
        break;
      }
      case NUL:
        if (available < 2) {
          // NUL as the file's last byte escapes nothing and is dropped.
          file.position = file.filled;
          file.end_of_data = true;
          break;
        }
        record[used++] = static_cast<char>(next[1]);
        file.position += 2;
        stored = true;
        break;
      case CTRL_Z:
        file.end_of_data = true;  // not consumed: every later read meets it
        break;
      default:
        record[used++] = static_cast<char>(byte);
        ++file.position;
        stored = true;
        break;
    }
  }
  return stored ? LineOutcome::delivered : LineOutcome::none;
}

// The first index in [from, to) whose byte is below 0x20, or `to`.
std::size_t next_control_within(const char* text, std::size_t from,
                                std::size_t to) {
  while (from < to &&
         static_cast<unsigned char>(text[from]) >= FIRST_PLAIN_BYTE) {
    ++from;
  }
  return from;
}

}  // namespace

void read_text_record(TextFile& file) {
  if (file.mode != OpenMode::input) {
    file.status = STATUS_NOT_INPUT;
    return;
  }
  std::size_t used = 0;
  const LineOutcome outcome = take_line(file, used);
  if (outcome == LineOutcome::failed) used = 0;
  std::memset(file.record.data() + used, ' ', file.record.size() - used);
  file.status = outcome == LineOutcome::delivered ? STATUS_OK
                : outcome == LineOutcome::none    ? STATUS_END_OF_FILE
                                                  : STATUS_READ_ERROR;
}

std::size_t skip_plain_records(TextFile& file,
                               std::span<const char, PLAIN_KEY_LENGTH> key) {
  if (file.mode != OpenMode::input || file.end_of_data) return 0;
  const std::size_t width = file.record.size();
  std::size_t records = 0;
  for (;;) {
    const PlainLines plain = find_plain_lines(
        file.plain_line_search, file.bytes.data() + file.position,
        file.filled - file.position, key, width);
    file.position += plain.byte_count;
    records += plain.line_count;
    // A plain line has at most `width` bytes before its LF, so with that
    // many and one more at hand the search has decided on the next line;
    // with fewer, the rest of it may lie in the file beyond the buffer.
    if (file.filled - file.position > width) return records;
    if (refill(file) != Refill::data) return records;
  }
}

void write_text_record(TextFile& file) {
  if (file.mode != OpenMode::output) {
    file.status = STATUS_NOT_OUTPUT;
    return;
  }
  file.status = STATUS_OK;
  const char* const record = file.record.data();
  std::size_t length = file.record.size();
  while (length > 0 && record[length - 1] == ' ') --length;

  std::size_t start = 0;
  for (std::size_t i = next_control_within(record, 0, length); i < length;
       i = next_control_within(record, i + 1, length)) {
    // A control byte reads back as data only behind a NUL.
    put_output(file, record + start, i - start);
    const char escape = '\0';
    put_output(file, &escape, 1);
    start = i;
  }
  put_output(file, record + start, length - start);
  put_output(file, "\r\n", 2);
}

void close_text_file(TextFile& file) {
  if (file.mode == OpenMode::closed) {
    file.status = STATUS_NOT_OPEN;
    return;
  }
  file.status = STATUS_OK;
  if (file.mode == OpenMode::output) flush_output(file);
  if (::close(file.descriptor) != 0 && file.status == STATUS_OK &&
      file.mode == OpenMode::output) {
    file.status = STATUS_WRITE_ERROR;
  }
  file.descriptor = -1;
  file.mode = OpenMode::closed;
  file.position = 0;
  file.filled = 0;
  file.end_of_data = false;
  file.at_file_end = false;
}

}  // namespace tabulon
