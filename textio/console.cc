/*
 * Moves console output to a sink or to standard output, and passes the command line, the date and
 * the exit status between the process and a Console. Both show functions end in emit, which calls
 * the sink directly when one is set and otherwise collects text in the console's pending buffer. A
 * run on standard output has to end in stop_run, or lines still in that buffer are never written.
 * prepare_process uses no Console at all.
 */
#include "textio/console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tabulon {
namespace {

// Writes all of the pieces to standard output. The console cannot fail as
// far as the tool is concerned, so an error other than EINTR drops the
// rest of the pieces instead of retrying for ever.
void write_all(iovec* pieces, int piece_count) {
  while (piece_count > 0) {
    const ssize_t written = ::writev(STDOUT_FILENO, pieces, piece_count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::size_t left = static_cast<std::size_t>(written);
    // writev may stop partway, so finished pieces are skipped and the cut one is advanced. With
    // pieces of 5 and 3 bytes and 6 written, the first goes and the second keeps its last 2. Empty
    // pieces are skipped here too, so they cannot keep the loop running.
    while (piece_count > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      ++pieces;
      --piece_count;
    }
    if (piece_count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
}

void flush_pending(Console& console) {
  if (console.pending_size == 0) return;
  iovec pieces[1] = {{console.pending.data(), console.pending_size}};
  write_all(pieces, 1);
  console.pending_size = 0;
}

void emit(Console& console, std::span<const char> text, bool line_end) {
  if (console.sink != nullptr) {
    if (!text.empty()) {
      console.sink(console.sink_context, text.data(), text.size());
    }
    if (line_end) {
      console.sink(console.sink_context, LINE_END.data(), LINE_END.size());
    }
    return;
  }
  const std::size_t size = text.size() + (line_end ? LINE_END.size() : 0);
  // The line end counts towards the fit: with 4090 bytes held, a 4-character line fills the buffer
  // exactly and a 5-character one takes the direct path below.
  if (console.pending_size + size <= console.pending.size()) {
    std::memcpy(console.pending.data() + console.pending_size, text.data(),
                text.size());
    console.pending_size += text.size();
    if (line_end) {
      std::memcpy(console.pending.data() + console.pending_size,
                  LINE_END.data(), LINE_END.size());
      console.pending_size += LINE_END.size();
    }
    if (!line_end) flush_pending(console);
    return;
  }
  // Too long to hold: what is held goes first, then the text itself.
  iovec pieces[3] = {
      {console.pending.data(), console.pending_size},
      {const_cast<char*>(text.data()), text.size()},
      {const_cast<char*>(LINE_END.data()), line_end ? LINE_END.size() : 0}};
  write_all(pieces, 3);
  console.pending_size = 0;
}

void put_two_digits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void show_line(Console& console, std::span<const char> text) {
  if (text.empty()) return;
  std::size_t length = text.size();
  while (length > 0 && text[length - 1] == ' ') --length;
  emit(console, text.first(length), true);
}

void show_text(Console& console, std::span<const char> text) {
  emit(console, text, false);
}

void take_command_line(const Console& console, std::span<char> field) {
  std::memset(field.data(), ' ', field.size());
  std::size_t used = 0;
  bool started = false;  // leading spaces of the joined text are dropped
  for (int a = 0; a < console.argument_count && used < field.size(); ++a) {
    // The loop condition has just checked that one more character fits, so this separator needs no
    // test of its own.
    if (a > 0 && started) field[used++] = ' ';
    for (const char* c = console.arguments[a];
         *c != '\0' && used < field.size(); ++c) {
      if (!started && *c == ' ') continue;
      started = true;
      field[used++] = *c;
    }
  }
}

void take_current_date(const Console& console, std::span<char> field) {
  if (console.fixed_date != nullptr) {
    std::memcpy(field.data(), console.fixed_date, DATE_LENGTH);
    return;
  }
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  // tm_year counts from 1900, so 2005 is held as 105 and gives 05; tm_mon counts from 0.
  put_two_digits(&field[0], local.tm_year % 100);
  put_two_digits(&field[2], local.tm_mon + 1);
  put_two_digits(&field[4], local.tm_mday);
}

void stop_run(Console& console, int return_code) {
  // Comes before the stopped check, so lines shown after a first stop still go out with a later
  // one.
  flush_pending(console);
  if (console.stopped) return;
  console.stopped = true;
  // The system passes on only the low 8 bits, so an unclamped 256 would look like success.
  console.exit_status =
      (return_code >= 0 && return_code <= 255) ? return_code : 255;
}

void prepare_process() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    // open takes the lowest free number, which is this one.
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
}

}  // namespace tabulon
