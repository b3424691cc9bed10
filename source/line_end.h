// source/line_end.h: where a physical line ends, and whether it holds a
// tab.
//
// One question asked of every line of every source, so it has a portable
// version, the reference, and one for SSE2 where the processor offers it,
// picked at run time: every version gives the same answer for the same
// bytes. Nothing here reads a file, allocates or keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tabulon {

enum class LineEndSearch : std::uint8_t { portable, sse2 };

// Whether this processor runs `search`.
[[nodiscard]] bool can_run(LineEndSearch search);

// The fastest search that this processor runs.
[[nodiscard]] LineEndSearch fastest_line_end_search();

// Where the line that starts at `text` ends: the index of its first LF or
// CR, `size` when it holds neither; and whether a tab stands before that.
// (A CR ends a line alone, as in files written on old Macintosh systems,
// or with the LF after it: source/line_input.h takes the pair as one.)
struct LineEnd {
  std::size_t end = 0;
  bool tab = false;
};

// Looks at text[0, size) once, and at nothing past it. Needs a `search`
// that can_run allows.
[[nodiscard]] LineEnd find_line_end(LineEndSearch search, const char* text,
                                    std::size_t size);

}  // namespace tabulon
