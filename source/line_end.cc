/*
 * Finds the first LF or CR in a run of bytes and notes whether a tab precedes it. find_line_end
 * picks between a byte loop and, in builds with SSE2, a loop over 16-byte blocks that leaves its
 * tail to the byte loop. Whether SSE2 can run is settled at compile time.
 */
#include "source/line_end.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>

namespace tabulon {
namespace {

LineEnd find_portable(const char* text, std::size_t size) {
  bool tab = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\n' || text[i] == '\r') return {i, tab};
    tab = tab || text[i] == '\t';
  }
  return {size, tab};
}

#if defined(__SSE2__)
// SSE2 is part of every x86-64 processor: no target attribute needed.
LineEnd find_sse2(const char* text, std::size_t size) {
  const __m128i line_feeds = _mm_set1_epi8('\n');
  const __m128i returns = _mm_set1_epi8('\r');
  const __m128i tabs = _mm_set1_epi8('\t');
  bool tab = false;
  std::size_t at = 0;
  // Only whole blocks are loaded, so no byte past `size` is touched.
  for (; size - at >= 16; at += 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const auto ends = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, line_feeds),
                     _mm_cmpeq_epi8(bytes, returns))));
    const auto tab_bits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs)));
    if (ends != 0) {
      const unsigned end = static_cast<unsigned>(std::countr_zero(ends));
      // Only tabs before the line end count. With the end at byte 3 the mask is 0b111; at byte 0
      // it is empty.
      tab = tab || (tab_bits & ((1U << end) - 1)) != 0;
      return {at + end, tab};
    }
    tab = tab || tab_bits != 0;
  }
  const LineEnd rest = find_portable(text + at, size - at);
  // `rest.end` counts from `at`; with no line end in the tail it is size - at, so the sum is
  // `size`.
  return {at + rest.end, tab || rest.tab};
}
#endif

}  // namespace

bool can_run(LineEndSearch search) {
  switch (search) {
    case LineEndSearch::portable:
      return true;
    case LineEndSearch::sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
  }
  return false;
}

LineEndSearch fastest_line_end_search() {
  return can_run(LineEndSearch::sse2) ? LineEndSearch::sse2
                                      : LineEndSearch::portable;
}

LineEnd find_line_end(LineEndSearch search, const char* text,
                      std::size_t size) {
#if defined(__SSE2__)
  if (search == LineEndSearch::sse2) return find_sse2(text, size);
#endif
  (void)search;
  return find_portable(text, size);
}

}  // namespace tabulon
