#include "textio/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tabulon {
namespace {

constexpr unsigned char LF = 0x0A;
constexpr unsigned char CR = 0x0D;
constexpr unsigned char TAB = 0x09;
constexpr unsigned char NUL = 0x00;
constexpr unsigned char CTRL_Z = 0x1A;
constexpr unsigned char FIRST_PLAIN_BYTE = 0x20;

using PathBuffer = std::array<char, FILE_NAME_LIMIT + 1>;

// The name is the field's text up to its first space or NUL. A longer name
// than the buffer holds is refused rather than cut: a cut name can be the
// name of some other file.
[[nodiscard]] bool form_path(std::span<const char> field, PathBuffer& path) {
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

FileStatus status_of_open_error(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return STATUS_NO_ACCESS;
    case ENOENT:
    case ENOTDIR:
      return STATUS_NO_SUCH_DIRECTORY;
    case EISDIR:
    case ENXIO:
    case ENODEV:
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

// ENOENT says only that some part of the path is missing; "35" is kept for
// a missing file in a directory that exists.
bool directory_of_exists(const PathBuffer& path) {
  const char* slash = std::strrchr(path.data(), '/');
  if (slash == nullptr) return true;  // the current directory
  PathBuffer directory{};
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

// Index of the first byte below 0x20 among the `limit` bytes at `bytes`, or
// `limit` if there is none. Loads may run up to 15 bytes past `limit`; the
// caller's array has room for them.
std::size_t find_control_byte(const unsigned char* bytes, std::size_t limit) {
#if defined(__SSE2__)
  const __m128i highest_control = _mm_set1_epi8(FIRST_PLAIN_BYTE - 1);
  for (std::size_t i = 0; i < limit; i += 16) {
    const __m128i chunk =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // min(x, 0x1F) == x exactly when x <= 0x1F, compared unsigned.
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_min_epu8(chunk, highest_control), chunk)));
    if (mask != 0) {
      const std::size_t found =
          i + static_cast<std::size_t>(__builtin_ctz(mask));
      return found < limit ? found : limit;
    }
  }
  return limit;
#else
  std::size_t i = 0;
  while (i < limit && bytes[i] >= FIRST_PLAIN_BYTE) ++i;
  return i;
#endif
}

#if defined(__SSE2__)
// The bytes of a plain line, with its line end, lie within this many bytes
// of its start: 80 characters, then CR LF.
constexpr std::size_t PLAIN_LINE_WINDOW = 96;
constexpr std::size_t PLAIN_RECORD_WIDTH = SOURCE_LINE_LENGTH;

// 80 bytes of all ones, then 80 of zeros: from KEEP_MASKS + 80 - n, the
// first n bytes are ones.
constexpr std::array<unsigned char, 2 * PLAIN_RECORD_WIDTH> KEEP_MASKS = [] {
  std::array<unsigned char, 2 * PLAIN_RECORD_WIDTH> masks{};
  for (std::size_t i = 0; i < PLAIN_RECORD_WIDTH; ++i) masks[i] = 0xFF;
  return masks;
}();

// Bit i is set when bytes[i] is below 0x20.
inline std::uint64_t control_mask(const unsigned char* bytes) {
  const __m128i chunk =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i highest_control = _mm_set1_epi8(FIRST_PLAIN_BYTE - 1);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_min_epu8(chunk, highest_control), chunk)));
}

// Marks the control bytes of the whole buffer once per refill, so that a
// line's end is found with a shift and a bit scan instead of by looking at
// its bytes again.
void map_control_bytes(TextFile& file) {
  const std::size_t words = (file.filled + 63) / 64;
  const unsigned char* block = file.bytes.data();
  for (std::size_t w = 0; w < words; ++w, block += 64) {
    file.control_map[w] = control_mask(block) | control_mask(block + 16) << 16 |
                          control_mask(block + 32) << 32 |
                          control_mask(block + 48) << 48;
  }
  for (std::size_t w = words; w < words + 3; ++w) file.control_map[w] = ~0ull;
}

// Distance from `position` to the next control byte: exact where the byte
// lies before `filled` and within 128 bytes, some larger value otherwise.
// Most lines end within the 64 bytes from `position`, which one funnel
// shift of two map words covers without a branch on where it lies.
std::size_t next_control_byte(const TextFile& file, std::size_t position) {
  const std::size_t word = position / 64;
  const unsigned bit = static_cast<unsigned>(position % 64);
  const std::uint64_t low = file.control_map[word];
  const std::uint64_t high = file.control_map[word + 1];
  // (high << 1) << (63 - bit) is high << (64 - bit), defined for bit 0.
  const std::uint64_t window = (low >> bit) | ((high << 1) << (63 - bit));
  if (window != 0) return static_cast<std::size_t>(__builtin_ctzll(window));
  // The top bit stands for "none in these 64 either" (127 then, which is
  // past any line).
  const std::uint64_t rest = file.control_map[word + 2];
  const std::uint64_t further = (high >> bit) | ((rest << 1) << (63 - bit));
  return 64 + static_cast<std::size_t>(
                  __builtin_ctzll(further | 0x8000000000000000ull));
}

// Copies `length` bytes of `source` into the record and fills the rest of
// its 80 characters with spaces: record byte i is ((byte ^ ' ') & keep[i])
// ^ ' ', keep[i] all ones for i below `length`.
inline void blend_into_record(char* record, const unsigned char* source,
                              std::size_t length) {
  const unsigned char* const keep =
      KEEP_MASKS.data() + PLAIN_RECORD_WIDTH - length;
  const __m128i spaces = _mm_set1_epi8(' ');
  for (std::size_t offset = 0; offset < PLAIN_RECORD_WIDTH; offset += 16) {
    const __m128i chunk =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + offset));
    const __m128i mask =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + offset));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(record + offset),
        _mm_xor_si128(_mm_and_si128(_mm_xor_si128(chunk, spaces), mask),
                      spaces));
  }
}

// A line whose only control bytes before its line end are TABs: its runs
// and tab fills are laid out in a staging area with whole 16-byte stores,
// which may run past what they need since the area has room for it, and
// the area is then blended into the record. The line lies within
// PLAIN_LINE_WINDOW bytes, as every byte takes at least one column, and
// its copies read at most a record's width past that, which the bytes set
// after `filled` cover.
// Returns false, having changed nothing, at any other control byte.
// Copies start before the line's 80th byte and read a record's width.
static_assert(2 * PLAIN_RECORD_WIDTH <= PLAIN_LINE_WINDOW + LOAD_OVERRUN);
bool read_tabbed_record(TextFile& file, std::size_t first_control) {
  // Each run is copied as a whole record's width, so that the copy has no
  // branch on the run's length; the area has room for the last of them.
  alignas(16) unsigned char stage[2 * PLAIN_RECORD_WIDTH];
  const __m128i spaces = _mm_set1_epi8(' ');
  const unsigned char* const bytes = file.bytes.data();
  std::size_t position = file.position;
  std::size_t used = 0;
  std::size_t next = first_control;  // from `position` to its control byte
  for (;;) {
    const std::size_t room = PLAIN_RECORD_WIDTH - used;
    const std::size_t run = next < room ? next : room;
    // Unrolled: five fixed copies predict better than a counted loop.
#pragma GCC unroll 5
    for (std::size_t offset = 0; offset < PLAIN_RECORD_WIDTH; offset += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(stage + used + offset),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                           bytes + position + offset)));
    }
    used += run;
    position += run;
    const unsigned char byte = bytes[position];
    if (used == PLAIN_RECORD_WIDTH) {
      // A line end right after a full record belongs to it.
      if (byte == LF) {
        position += 1;
      } else if (byte == CR && bytes[position + 1] == LF) {
        position += 2;
      }
      break;
    }
    // As on the plain path: LF and CR LF in one test.
    const bool crlf = (byte == CR) & (bytes[position + 1] == LF);
    if (byte == LF || crlf) {
      position += crlf ? 2 : 1;
      break;
    }
    if (byte != TAB) return false;
    std::size_t stop = (used / TAB_STOP_WIDTH + 1) * TAB_STOP_WIDTH;
    if (stop > PLAIN_RECORD_WIDTH) stop = PLAIN_RECORD_WIDTH;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stage + used), spaces);
    used = stop;
    position += 1;
    // A TAB that fills the record ends it without looking further.
    if (used == PLAIN_RECORD_WIDTH) break;
    next = next_control_byte(file, position);
  }
  blend_into_record(file.record.data(), stage, used);
  file.position = position;
  file.status = STATUS_OK;
  return true;
}

inline bool read_plain_record(TextFile& file) {
  if (file.record.size() != PLAIN_RECORD_WIDTH ||
      file.filled - file.position < PLAIN_LINE_WINDOW) {
    return false;
  }
  const unsigned char* const line = file.bytes.data() + file.position;
  const std::size_t first_control = next_control_byte(file, file.position);

  std::size_t length = first_control;
  std::size_t consumed;
  if (first_control >= PLAIN_RECORD_WIDTH) {
    // The record is full; a line end right after it belongs to it.
    length = PLAIN_RECORD_WIDTH;
    consumed = PLAIN_RECORD_WIDTH;
    if (line[consumed] == LF) {
      consumed += 1;
    } else if (line[consumed] == CR && line[consumed + 1] == LF) {
      consumed += 2;
    }
  } else {
    // LF, or CR LF: one test for both, since a file keeps to one of them.
    const unsigned char end = line[first_control];
    const bool crlf = (end == CR) & (line[first_control + 1] == LF);
    if (end != LF && !crlf) {
      return end == TAB && read_tabbed_record(file, first_control);
    }
    consumed = first_control + 1 + (crlf ? 1 : 0);
  }
  blend_into_record(file.record.data(), line, length);
  file.position += consumed;
  file.status = STATUS_OK;
  return true;
}

#else
void map_control_bytes(TextFile&) {}
bool read_plain_record(TextFile&) { return false; }
#endif

// Inline rather than memset: the counts are small and a call costs more
// than the stores.
inline void fill_spaces(char* target, std::size_t count) {
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  for (; count >= 16; count -= 16, target += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), spaces);
  }
#endif
  for (; count > 0; --count) *target++ = ' ';
}

// The record's length without its trailing spaces, sixteen bytes at a
// time: an XRF record is 2300 characters, most of them fill. Never reads
// outside the record.
std::size_t length_without_trailing_spaces(const char* text,
                                           std::size_t length) {
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  while (length >= 16) {
    const __m128i chunk =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + length - 16));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(
                                _mm_cmpeq_epi8(chunk, spaces))) &
                            0xFFFFu;
    if (others != 0) {
      return length - 16 + static_cast<std::size_t>(32 - __builtin_clz(others));
    }
    length -= 16;
  }
#endif
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// The first index in [from, to) whose byte is below 0x20, or `to`. Never
// reads outside [from, to), unlike find_control_byte.
std::size_t next_control_within(const char* text, std::size_t from,
                                std::size_t to) {
#if defined(__SSE2__)
  for (; from + 16 <= to; from += 16) {
    const unsigned mask = static_cast<unsigned>(
        control_mask(reinterpret_cast<const unsigned char*>(text + from)));
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (from < to &&
         static_cast<unsigned char>(text[from]) >= FIRST_PLAIN_BYTE) {
    ++from;
  }
  return from;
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
  map_control_bytes(file);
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

void bind_text_file(TextFile& file, std::span<const char> name_field,
                    std::span<char> record) {
  file.name_field = name_field;
  file.record = record;
  file.mode = OpenMode::closed;
  file.descriptor = -1;
}

namespace {

// What both opens check first: the file is closed, and its name field
// holds a whole name. Leaves the status when either fails.
[[nodiscard]] bool prepare_open(TextFile& file, PathBuffer& path) {
  if (file.mode != OpenMode::closed) {
    file.status = STATUS_ALREADY_OPEN;
    return false;
  }
  if (!form_path(file.name_field, path)) {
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
  PathBuffer path;
  if (!prepare_open(file, path)) return;
  // O_NONBLOCK: opening a FIFO must not wait for a writer. It changes
  // nothing for the regular files that are read.
  const int descriptor =
      ::open(path.data(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    const int error = errno;
    file.status = (error == ENOENT && directory_of_exists(path))
                      ? STATUS_NO_SUCH_FILE
                      : status_of_open_error(error);
    return;
  }
  std::uint64_t size = 0;
  if (!keep_regular_file(file, descriptor, size)) return;
  leave_open(file, descriptor, OpenMode::input);
  file.opened_size = size;
}

void open_text_output(TextFile& file) {
  PathBuffer path;
  if (!prepare_open(file, path)) return;
  // Without O_TRUNC first: a FIFO or device of this name is refused before
  // anything is emptied. O_NONBLOCK keeps a FIFO without a reader from
  // blocking the open.
  const int descriptor =
      ::open(path.data(),
             O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (descriptor < 0) {
    file.status = status_of_open_error(errno);
    return;
  }
  std::uint64_t size = 0;
  if (!keep_regular_file(file, descriptor, size)) return;
  if (::ftruncate(descriptor, 0) != 0) {
    const int error = errno;
    ::close(descriptor);
    file.status = status_of_open_error(error);
    return;
  }
  leave_open(file, descriptor, OpenMode::output);
}

namespace {

// The reader for every line that read_plain_record leaves: all the rules,
// a byte at a time where a rule applies and a block copy between them.
[[gnu::noinline]] void read_general_record(TextFile& file) {
  char* const record = file.record.data();
  const std::size_t width = file.record.size();
  std::size_t used = 0;
  bool stored = false;  // a line of nothing but CRs is no line at end of data
  bool complete = false;
  bool failed = false;

  while (!complete && !file.end_of_data) {
    if (file.position == file.filled) {
      const Refill outcome = refill(file);
      if (outcome == Refill::error) {
        failed = true;
        break;
      }
      if (outcome == Refill::end) {
        file.end_of_data = true;
        break;
      }
    }
    const unsigned char* next = file.bytes.data() + file.position;
    const std::size_t available = file.filled - file.position;
    const std::size_t room = width - used;
    const std::size_t run =
        find_control_byte(next, available < room ? available : room);
    if (run > 0) {
      std::memcpy(record + used, next, run);
      used += run;
      file.position += run;
      stored = true;
    }
    if (used == width) {
      // A line that exactly fills the record takes its line end with it.
      if (!look_ahead(file, 2)) {
        failed = true;
        break;
      }
      const std::size_t ahead = file.filled - file.position;
      const unsigned char* after = file.bytes.data() + file.position;
      if (ahead >= 1 && after[0] == LF) {
        file.position += 1;
      } else if (ahead >= 2 && after[0] == CR && after[1] == LF) {
        file.position += 2;
      }
      complete = true;
      break;
    }
    if (run == available) continue;  // the byte buffer ran empty

    const unsigned char byte = file.bytes[file.position];
    switch (byte) {
      case LF:
        ++file.position;
        complete = true;
        break;
      case CR:
        ++file.position;
        break;
      case TAB: {
        ++file.position;
        std::size_t stop = (used / TAB_STOP_WIDTH + 1) * TAB_STOP_WIDTH;
        if (stop > width) stop = width;
        fill_spaces(record + used, stop - used);
        used = stop;
        stored = true;
        // A TAB that fills the record ends it without looking further: the
        // line end that follows makes a record of its own.
        if (used == width) complete = true;
        break;
      }
      case NUL:
        if (!look_ahead(file, 2)) {
          failed = true;
          break;
        }
        if (file.filled - file.position < 2) {
          // NUL as the file's last byte escapes nothing and is dropped.
          file.position = file.filled;
          file.end_of_data = true;
          break;
        }
        record[used++] = static_cast<char>(file.bytes[file.position + 1]);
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
    if (failed) break;
  }

  if (failed) {
    fill_spaces(record, width);
    file.status = STATUS_READ_ERROR;
    return;
  }
  fill_spaces(record + used, width - used);
  file.status = (complete || stored) ? STATUS_OK : STATUS_END_OF_FILE;
}

}  // namespace

void read_text_record(TextFile& file) {
  if (file.mode != OpenMode::input) {
    file.status = STATUS_NOT_INPUT;
    return;
  }
  if (!file.end_of_data && read_plain_record(file)) return;
  read_general_record(file);
}

void write_text_record(TextFile& file) {
  if (file.mode != OpenMode::output) {
    file.status = STATUS_NOT_OUTPUT;
    return;
  }
  file.status = STATUS_OK;
  const char* const record = file.record.data();
  const std::size_t length =
      length_without_trailing_spaces(record, file.record.size());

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

bool remove_text_file(const TextFile& file) {
  PathBuffer path;
  if (file.mode != OpenMode::closed || !form_path(file.name_field, path)) {
    return false;
  }
  return ::unlink(path.data()) == 0 || errno == ENOENT;
}

}  // namespace tabulon
