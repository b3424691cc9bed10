// lexer/word_bytes.h: what each byte does between and inside words, and
// where a run of word bytes ends.
//
// The lexer asks where a word ends once for every word of every source,
// so that search has a portable version, the reference, and one for SSE2
// where the processor offers it, picked by the same LineEndSearch as the
// line ends (source/line_end.h): every version gives the same answer for
// the same bytes. Inline and free of state. Internal to lexer/.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "source/line_end.h"
#include "source/text_bytes.h"

namespace tabulon {

// What a byte does between and inside words. Every byte has a class, so
// no input can reach an unhandled case.
enum ByteClass : std::uint8_t {
  BLANK,   // space, tab, comma, semicolon, control characters
  WORD,    // part of a word
  QUOTE,   // ' or "
  OPEN,    // (
  CLOSE,   // )
  PERIOD,  // .: a separator only before a blank or the line end
  STAR,    // *: part of a word unless `*>` starts a comment
  EQUAL,   // =: `==` delimits pseudo-text, so = never joins a word
};

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) classes[c] = BLANK_BYTES[c] ? BLANK : WORD;
  classes['\''] = QUOTE;
  classes['"'] = QUOTE;
  classes['('] = OPEN;
  classes[')'] = CLOSE;
  classes['.'] = PERIOD;
  classes['*'] = STAR;
  classes['='] = EQUAL;
  return classes;
}

inline constexpr std::array<std::uint8_t, 256> BYTE_CLASSES =
    make_byte_classes();

inline std::uint8_t byte_class(char c) {
  return BYTE_CLASSES[static_cast<unsigned char>(c)];
}

// The first byte at or after `q` that is not a WORD byte, `end` when all
// of [q, end) are. Looks at no byte past `end`.
inline const char* word_end_portable(const char* q, const char* end) {
  while (q < end && byte_class(*q) == WORD) ++q;
  return q;
}

#if defined(__SSE2__)
// The bytes of the 16 at `at` that are not WORD bytes, one bit each. The
// bytes that are not: 0x00-0x20, '"', 0x27-0x2A (' ( ) *), ',', '.', ';',
// '=' and DEL (make_byte_classes).
[[gnu::always_inline]] inline unsigned not_word_bits(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const auto is = [&](char c) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
  };
  const auto at_most = [](__m128i x, char top) {  // unsigned x <= top
    return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(top)), x);
  };
  const __m128i low = at_most(bytes, 0x20);
  const __m128i quote_to_star =
      at_most(_mm_sub_epi8(bytes, _mm_set1_epi8(0x27)), 0x2A - 0x27);
  const __m128i singles =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(is('"'), is(',')),
                                _mm_or_si128(is('.'), is(';'))),
                   _mm_or_si128(is('='), is('\x7f')));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_or_si128(low, quote_to_star), singles)));
}

// word_end_portable, sixteen bytes at a time while [q, readable) holds
// them: those past `end` may be read, if they can be, but never count.
[[gnu::always_inline]] inline const char* word_end_sse2(
    const char* q, const char* end, const char* readable) {
  while (q < end && readable - q >= 16) {
    const unsigned stops = not_word_bits(q);
    if (stops != 0) {
      const char* stop = q + std::countr_zero(stops);
      return stop < end ? stop : end;
    }
    q += 16;
  }
  return q < end ? word_end_portable(q, end) : end;
}
#endif

// The first byte at or after `q` that is not a WORD byte, `end` when all
// of [q, end) are. `readable` (not before `end`) bounds the bytes that
// may be loaded, initialised and owned by the caller; `search` must be
// one that can_run allows.
[[gnu::always_inline]] inline const char* word_end(LineEndSearch search,
                                                   const char* q,
                                                   const char* end,
                                                   const char* readable) {
#if defined(__SSE2__)
  if (search == LineEndSearch::sse2) return word_end_sse2(q, end, readable);
#endif
  (void)search;
  (void)readable;
  return word_end_portable(q, end);
}

}  // namespace tabulon
