#include "textio/plain_lines.h"

#include <cstring>

#include "textio/text_file.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define TABULON_X86_SEARCH 1
#endif

namespace tabulon {
namespace {

using namespace text_bytes;

// The most columns that one TAB adds beyond its own byte.
constexpr std::size_t TAB_EXTRA_COLUMNS = TAB_STOP_WIDTH - 1;

using Key = std::span<const char, PLAIN_KEY_LENGTH>;

bool key_at(const unsigned char* bytes, Key key) {
  return std::memcmp(bytes, key.data(), PLAIN_KEY_LENGTH) == 0;
}

// The reference: one line at a time, one byte at a time.
PlainLines find_portable(const unsigned char* bytes, std::size_t size, Key key,
                         std::size_t width) {
  PlainLines found;
  std::size_t at = 0;
  for (;;) {
    std::size_t column = 0;
    for (;; ++at) {
      if (at == size) return found;
      const unsigned char byte = bytes[at];
      if (byte == LF) break;
      if (byte == TAB) {
        column = next_tab_stop(column);
      } else if (byte == CR) {
        if (at + 1 == size || bytes[at + 1] != LF) return found;
      } else if (byte < FIRST_PLAIN_BYTE) {
        return found;
      } else {
        if (at + PLAIN_KEY_LENGTH <= size && key_at(bytes + at, key)) {
          return found;
        }
        ++column;
      }
      if (column >= width) return found;
    }
    ++at;
    found.byte_count = at;
    ++found.line_count;
  }
}

#if defined(TABULON_X86_SEARCH)

constexpr std::size_t BLOCK = 64;
// The most bytes before the LF of a line that begins and ends in one block.
constexpr std::size_t INNER_LINE_BYTES = BLOCK - 2;

// What the vector versions learn of 64 bytes: bit i stands for byte i.
struct BlockMasks {
  std::uint64_t line_ends = 0;  // LF
  std::uint64_t tabs = 0;
  // A control byte other than LF, TAB and a CR before LF, or the first
  // two bytes of the key: a stop only if the key follows in full.
  std::uint64_t stops = 0;
};

// What the vector compares give for 64 bytes, before the CRs are settled.
struct RawMasks {
  std::uint64_t line_ends = 0;
  std::uint64_t tabs = 0;
  std::uint64_t carriage_returns = 0;
  std::uint64_t controls_and_keys = 0;  // bytes below 0x20, key pairs
};

// A CR is allowed only right before an LF; `next` is the byte after the
// block.
[[gnu::always_inline]] inline BlockMasks settle(const RawMasks& raw,
                                                unsigned char next) {
  const std::uint64_t before_line_end =
      raw.line_ends >> 1 | std::uint64_t{next == LF} << 63;
  const std::uint64_t allowed =
      raw.line_ends | raw.tabs | (raw.carriage_returns & before_line_end);
  return {raw.line_ends, raw.tabs, raw.controls_and_keys & ~allowed};
}

// The columns of a line without stops, `length` bytes before its LF: its
// only control bytes are TABs and a CR at the end, so the columns are
// counted from one TAB to the next.
std::size_t columns_of(const unsigned char* line, std::size_t length) {
  if (length > 0 && line[length - 1] == CR) --length;
  std::size_t column = 0;
  const unsigned char* const end = line + length;
  for (const void* tab = std::memchr(line, TAB, length); tab != nullptr;
       tab = std::memchr(line, TAB, static_cast<std::size_t>(end - line))) {
    const auto* const at = static_cast<const unsigned char*>(tab);
    column = next_tab_stop(column + static_cast<std::size_t>(at - line));
    line = at + 1;
  }
  return column + static_cast<std::size_t>(end - line);
}

// Bits from..end-1, for from <= end <= 63.
constexpr std::uint64_t bits_between(unsigned from, unsigned end) {
  return ((std::uint64_t{1} << end) - 1) & (~std::uint64_t{0} << from);
}

// Walks the lines through the masks of one block after another. Both
// vector versions share it; they differ only in how a block's masks are
// made.
struct LineWalk {
  const unsigned char* bytes;
  std::size_t size;
  Key key;
  std::size_t width;
  std::size_t line_start = 0;  // the first byte of the line being walked
  std::size_t line_count = 0;  // the plain lines before line_start
  // At least as many as the TABs of the current line so far, and 0 only
  // when it has none: every use of it is a bound, or settled by the bytes.
  std::size_t line_tabs = 0;

  PlainLines found() const { return {line_start, line_count}; }

  // Takes the block at `base`, which must follow the one before. False
  // once a line is met that is not plain or does not end inside the range.
  [[gnu::always_inline]] bool take(std::size_t base, BlockMasks masks) {
    if (size - base < BLOCK) {
      // Bytes past the range end every line that reaches them.
      const std::uint64_t inside = (std::uint64_t{1} << (size - base)) - 1;
      masks.line_ends &= inside;
      masks.stops |= ~inside;
    }
    if (masks.stops == 0) return take_without_stops(base, masks);
    return take_lines(base, masks);
  }

  // Any block, one line at a time.
  [[gnu::always_inline]] bool take_lines(std::size_t base,
                                         const BlockMasks& masks) {
    std::uint64_t ends = masks.line_ends;
    unsigned from = 0;
    while (ends != 0) {
      const unsigned end = static_cast<unsigned>(__builtin_ctzll(ends));
      const std::uint64_t in_line = bits_between(from, end);
      if (stops_within(base, masks.stops & in_line)) return false;
      line_tabs +=
          static_cast<std::size_t>(__builtin_popcountll(masks.tabs & in_line));
      if (!fits(base + end, line_tabs)) return false;
      ++line_count;
      line_start = base + end + 1;
      line_tabs = 0;
      from = end + 1;
      ends &= ends - 1;
    }
    const std::uint64_t rest = from < BLOCK ? ~std::uint64_t{0} << from : 0;
    if (stops_within(base, masks.stops & rest)) return false;
    line_tabs +=
        static_cast<std::size_t>(__builtin_popcountll(masks.tabs & rest));
    // A plain line has at most `width` bytes before its LF.
    return base + BLOCK - line_start <= width;
  }

  // Whether the line from line_start to the LF at `end`, with `tabs`
  // TABs, stays below the width. Counting TABs as their widest fill settles
  // most lines that have them without adding up their columns.
  [[gnu::always_inline]] bool fits(std::size_t end, std::size_t tabs) const {
    const std::size_t length = end - line_start;  // a CR included
    if (tabs == 0) {
      return length < width || (length == width && bytes[end - 1] == CR);
    }
    if (length + TAB_EXTRA_COLUMNS * tabs < width) return true;
    return columns_of(bytes + line_start, length) < width;
  }

  // The common block: no stop, so only the lengths and TABs of its lines
  // decide, and most blocks are settled by two bounds without a branch per
  // line. A line that begins and ends in the block has at most
  // INNER_LINE_BYTES bytes before its LF; the line that ends at the first
  // LF, or runs on past the block, began earlier. Counting each TAB as
  // its widest fill, a block within both bounds holds only plain lines.
  // Every TAB of the block is charged to each line of it: one count in
  // place of three, and with TABs in one line in eight, the block that
  // needs the exact walk for it is rare. Any other block is walked line
  // by line.
  [[gnu::always_inline]] bool take_without_stops(std::size_t base,
                                                 const BlockMasks& masks) {
    const std::uint64_t ends = masks.line_ends;
    const bool any_end = ends != 0;
    const std::size_t first =
        any_end ? static_cast<std::size_t>(__builtin_ctzll(ends)) : BLOCK;
    const std::size_t last =
        any_end ? 63 - static_cast<std::size_t>(__builtin_clzll(ends)) : 0;
    const std::size_t tabs = popcount(masks.tabs);
    const std::size_t first_length = base + first - line_start;
    if (first_length + TAB_EXTRA_COLUMNS * (line_tabs + tabs) >= width ||
        INNER_LINE_BYTES + TAB_EXTRA_COLUMNS * tabs >= width) {
      return take_lines(base, masks);
    }
    line_count += popcount(ends);
    line_start = any_end ? base + last + 1 : line_start;
    line_tabs = any_end ? tabs : line_tabs + tabs;
    return true;
  }

  [[gnu::always_inline]] static std::size_t popcount(std::uint64_t bits) {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
  }

  [[gnu::always_inline]] bool stops_within(std::size_t base,
                                           std::uint64_t candidates) const {
    for (; candidates != 0; candidates &= candidates - 1) {
      if (stops_at(base +
                   static_cast<std::size_t>(__builtin_ctzll(candidates)))) {
        return true;
      }
    }
    return false;
  }

  // Whether the stop bit at `position` ends the walk: past the range, a
  // control byte, or the key in full.
  [[gnu::always_inline]] bool stops_at(std::size_t position) const {
    return position >= size || bytes[position] < FIRST_PLAIN_BYTE ||
           key_at(bytes + position, key);
  }
};

// SSE2 is part of every x86-64 processor: no target attribute needed.
struct Sse2Bytes {
  __m128i lf, tab, cr, highest_control, key0, key1;
};

Sse2Bytes sse2_bytes(Key key) {
  return {_mm_set1_epi8(LF),     _mm_set1_epi8(TAB),
          _mm_set1_epi8(CR),     _mm_set1_epi8(FIRST_PLAIN_BYTE - 1),
          _mm_set1_epi8(key[0]), _mm_set1_epi8(key[1])};
}

inline __m128i load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline std::uint64_t mask16(__m128i flags) {
  return static_cast<std::uint16_t>(_mm_movemask_epi8(flags));
}

// The masks of 16 bytes, in the low 16 bits of each field.
RawMasks sse2_masks16(const unsigned char* p, const Sse2Bytes& b) {
  const __m128i v = load16(p);
  // min(v, 0x1F) == v exactly for the bytes below 0x20, unsigned.
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, b.highest_control), v);
  const __m128i key = _mm_and_si128(_mm_cmpeq_epi8(v, b.key0),
                                    _mm_cmpeq_epi8(load16(p + 1), b.key1));
  return {mask16(_mm_cmpeq_epi8(v, b.lf)), mask16(_mm_cmpeq_epi8(v, b.tab)),
          mask16(_mm_cmpeq_epi8(v, b.cr)), mask16(_mm_or_si128(control, key))};
}

BlockMasks sse2_masks(const unsigned char* block, const Sse2Bytes& b) {
  const RawMasks m0 = sse2_masks16(block, b);
  const RawMasks m1 = sse2_masks16(block + 16, b);
  const RawMasks m2 = sse2_masks16(block + 32, b);
  const RawMasks m3 = sse2_masks16(block + 48, b);
  const auto join = [](std::uint64_t a, std::uint64_t b1, std::uint64_t c,
                       std::uint64_t d) {
    return a | b1 << 16 | c << 32 | d << 48;
  };
  return settle({join(m0.line_ends, m1.line_ends, m2.line_ends, m3.line_ends),
                 join(m0.tabs, m1.tabs, m2.tabs, m3.tabs),
                 join(m0.carriage_returns, m1.carriage_returns,
                      m2.carriage_returns, m3.carriage_returns),
                 join(m0.controls_and_keys, m1.controls_and_keys,
                      m2.controls_and_keys, m3.controls_and_keys)},
                block[BLOCK]);
}

PlainLines find_sse2(const unsigned char* bytes, std::size_t size, Key key,
                     std::size_t width) {
  const Sse2Bytes constants = sse2_bytes(key);
  LineWalk walk{bytes, size, key, width};
  for (std::size_t base = 0; base < size; base += BLOCK) {
    if (!walk.take(base, sse2_masks(bytes + base, constants))) break;
  }
  return walk.found();
}

// The walk counts and scans bits with POPCNT and BMI1, which come with
// every processor that has AVX2; can_run checks all three.
#define AVX2_TARGET "avx2,popcnt,bmi"

struct Avx2Bytes {
  __m256i lf, tab, cr, highest_control, key0, key1;
};

[[gnu::target(AVX2_TARGET)]] inline __m256i load32(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target(AVX2_TARGET)]] inline std::uint64_t mask32(__m256i flags) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(flags));
}

// The masks of 32 bytes, in the low 32 bits of each field.
[[gnu::target(AVX2_TARGET)]] inline RawMasks avx2_masks32(
    const unsigned char* p, const Avx2Bytes& b) {
  const __m256i v = load32(p);
  const __m256i control =
      _mm256_cmpeq_epi8(_mm256_min_epu8(v, b.highest_control), v);
  const __m256i key = _mm256_and_si256(
      _mm256_cmpeq_epi8(v, b.key0), _mm256_cmpeq_epi8(load32(p + 1), b.key1));
  return {mask32(_mm256_cmpeq_epi8(v, b.lf)),
          mask32(_mm256_cmpeq_epi8(v, b.tab)),
          mask32(_mm256_cmpeq_epi8(v, b.cr)),
          mask32(_mm256_or_si256(control, key))};
}

[[gnu::target(AVX2_TARGET)]] inline BlockMasks avx2_masks(
    const unsigned char* block, const Avx2Bytes& b) {
  const RawMasks low = avx2_masks32(block, b);
  const RawMasks high = avx2_masks32(block + 32, b);
  return settle(
      {low.line_ends | high.line_ends << 32, low.tabs | high.tabs << 32,
       low.carriage_returns | high.carriage_returns << 32,
       low.controls_and_keys | high.controls_and_keys << 32},
      block[BLOCK]);
}

// Which of 32 bytes would be stops: a control byte other than LF, TAB and
// a CR right before LF, or the first byte of a key pair. Leaves the LF and
// TAB bytes in `line_ends` and `tabs`.
[[gnu::target(AVX2_TARGET)]] inline __m256i avx2_stops32(const unsigned char* p,
                                                         const Avx2Bytes& b,
                                                         __m256i& line_ends,
                                                         __m256i& tabs) {
  const __m256i v = load32(p);
  const __m256i next = load32(p + 1);
  line_ends = _mm256_cmpeq_epi8(v, b.lf);
  tabs = _mm256_cmpeq_epi8(v, b.tab);
  const __m256i control =
      _mm256_cmpeq_epi8(_mm256_min_epu8(v, b.highest_control), v);
  const __m256i cr_before_lf = _mm256_and_si256(_mm256_cmpeq_epi8(v, b.cr),
                                                _mm256_cmpeq_epi8(next, b.lf));
  const __m256i key = _mm256_and_si256(_mm256_cmpeq_epi8(v, b.key0),
                                       _mm256_cmpeq_epi8(next, b.key1));
  // LF, TAB and a CR before LF are control bytes, and no byte is two of
  // them, so the exclusive or takes exactly them out.
  const __m256i allowed =
      _mm256_or_si256(_mm256_or_si256(line_ends, tabs), cr_before_lf);
  return _mm256_or_si256(_mm256_xor_si256(control, allowed), key);
}

[[gnu::target(AVX2_TARGET)]] PlainLines find_avx2(const unsigned char* bytes,
                                                  std::size_t size, Key key,
                                                  std::size_t width) {
  const Avx2Bytes constants{
      _mm256_set1_epi8(LF),     _mm256_set1_epi8(TAB),
      _mm256_set1_epi8(CR),     _mm256_set1_epi8(FIRST_PLAIN_BYTE - 1),
      _mm256_set1_epi8(key[0]), _mm256_set1_epi8(key[1])};
  LineWalk walk{bytes, size, key, width};
  std::size_t base = 0;
  // Blocks followed by a byte of the range: nineteen in twenty have no
  // stop, which one test of the vectors tells, and only for them are the
  // LF and TAB masks all that the walk needs. The others, and the blocks
  // at the range's end, have all their masks made.
  for (; size - base > BLOCK; base += BLOCK) {
    const unsigned char* const block = bytes + base;
    __m256i low_ends, low_tabs, high_ends, high_tabs;
    const __m256i stops = _mm256_or_si256(
        avx2_stops32(block, constants, low_ends, low_tabs),
        avx2_stops32(block + 32, constants, high_ends, high_tabs));
    const bool more =
        _mm256_testz_si256(stops, stops)
            ? walk.take_without_stops(
                  base, {mask32(low_ends) | mask32(high_ends) << 32,
                         mask32(low_tabs) | mask32(high_tabs) << 32, 0})
            : walk.take(base, avx2_masks(block, constants));
    if (!more) return walk.found();
  }
  for (; base < size; base += BLOCK) {
    if (!walk.take(base, avx2_masks(bytes + base, constants))) break;
  }
  return walk.found();
}

#endif

}  // namespace

bool can_run(PlainLineSearch search) {
  switch (search) {
    case PlainLineSearch::portable:
      return true;
#if defined(TABULON_X86_SEARCH)
    case PlainLineSearch::sse2:
      return true;
    case PlainLineSearch::avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") &&
             __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
#else
    case PlainLineSearch::sse2:
    case PlainLineSearch::avx2:
      return false;
#endif
  }
  return false;
}

PlainLineSearch fastest_plain_line_search() {
  if (can_run(PlainLineSearch::avx2)) return PlainLineSearch::avx2;
  if (can_run(PlainLineSearch::sse2)) return PlainLineSearch::sse2;
  return PlainLineSearch::portable;
}

PlainLines find_plain_lines(PlainLineSearch search, const unsigned char* bytes,
                            std::size_t size, Key key, std::size_t width) {
#if defined(TABULON_X86_SEARCH)
  switch (search) {
    case PlainLineSearch::avx2:
      return find_avx2(bytes, size, key, width);
    case PlainLineSearch::sse2:
      return find_sse2(bytes, size, key, width);
    case PlainLineSearch::portable:
      break;
  }
#else
  static_cast<void>(search);
#endif
  return find_portable(bytes, size, key, width);
}

}  // namespace tabulon
