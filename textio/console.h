// textio/console.h: the console and the rest of the process environment.
//
// Owns what the tool takes from its process apart from files: console
// output, the command-line text, the date and the stop of the run. Every
// message of the other components goes through show_line or show_text;
// what a message says is the business of the component that shows it.
//
// A Console is a plain record so that tests can build their own: a sink
// that collects the output, arguments of their choosing, a fixed date.
// stop_run does not end the process: it records the exit status, and the
// driver returns to main, which returns that status. Nothing here
// allocates or throws.
//
// On standard output, whole lines are held back until the next piece
// without a line end, the stop, or a full buffer, so that a run's lines
// cost a write each only where the user must see them at once: a piece
// shown without a line end (the progress text of a file being read) is on
// the terminal before show_text returns, with every line before it, and
// nothing is held back across a stop. A sink gets every piece at once.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <span>
#include <string_view>

#include "textio/fixed_text.h"

namespace tabulon {

inline constexpr std::string_view LINE_END{"\r\n"};
inline constexpr std::size_t COMMAND_LINE_LENGTH = 128;
inline constexpr std::size_t DATE_LENGTH = 6;  // YYMMDD
inline constexpr std::size_t CONSOLE_BUFFER_SIZE = 4096;

// Receives every byte shown, piece by piece, in call order.
using ConsoleSink = void (*)(void* context, const char* bytes,
                             std::size_t size);

struct Console {
  ConsoleSink sink = nullptr;  // nullptr: standard output
  void* sink_context = nullptr;
  // The program's arguments after its name (argv + 1, argc - 1).
  const char* const* arguments = nullptr;
  int argument_count = 0;
  // Six digits YYMMDD that take_current_date delivers instead of the
  // system date; nullptr takes the system date.
  const char* fixed_date = nullptr;
  bool stopped = false;
  int exit_status = 0;
  // Standard output only: lines shown but not yet written.
  std::array<char, CONSOLE_BUFFER_SIZE> pending{};
  std::size_t pending_size = 0;
};

// One console line assembled from its pieces (texts and fields at their
// full width), so that every message is built the same way and reaches
// the terminal in one write: show it with show_line, or with show_text
// when the line goes on. N is the widest that the pieces can add up to,
// a sum of named widths; a piece past it is a programming mistake, cut
// at N.
template <std::size_t N>
struct ConsoleLine {
  std::array<char, N> characters;
  std::size_t used = 0;

  ConsoleLine& operator<<(std::span<const char> piece) {
    assert(piece.size() <= N - used);
    const std::size_t count = piece.size() < N - used ? piece.size() : N - used;
    move_text(std::span<char>(characters).subspan(used, count),
              piece.first(count));
    used += count;
    return *this;
  }
  std::span<const char> text() const {
    return std::span<const char>(characters).first(used);
  }
};

// Shows the text without its trailing spaces, then LINE_END. A text of
// spaces only gives an empty line; an empty span shows nothing at all.
void show_line(Console& console, std::span<const char> text);

// Shows every character of the text, trailing spaces included, and no line
// end. The piece, and every line before it, reaches the sink (or the
// terminal) before this returns.
void show_text(Console& console, std::span<const char> text);

// Fills the field with spaces, then with the start of the command-line
// text: the arguments joined by single spaces, with leading spaces removed,
// cut to the field's width.
void take_command_line(const Console& console, std::span<char> field);

// Writes the current date as YYMMDD into the first DATE_LENGTH characters
// of the field (which must be at least that wide); YY is the year modulo
// 100.
void take_current_date(const Console& console, std::span<char> field);

// Ends the run: writes every line held back, records the exit status (the
// return code if it lies in 0 to 255, else 255) and marks the console
// stopped. The caller returns at once; main returns console.exit_status.
// Later stops keep the first status.
void stop_run(Console& console, int return_code);

// Readies the process for a run whose writes report their failures, and
// is called once, by main, before anything is shown. SIGPIPE and SIGXFSZ
// are ignored: a console whose reader has gone, or a file that would pass
// the file-size limit, makes the write fail instead of ending the process
// (the console drops such a write, a text file reports it in its status).
// Each of descriptors 0, 1 and 2 that is closed is opened on /dev/null, so
// that no file of the run takes its number and receives console output.
// Changes nothing else; never fails in a way the run could see.
void prepare_process();

}  // namespace tabulon
