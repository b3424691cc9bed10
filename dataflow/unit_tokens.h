// dataflow/unit_tokens.h: the tokens of one program unit, kept for the
// analysis of its data and its flow.
//
// The statement scanner reads a source one token at a time and keeps
// nothing; the analysis of a unit's values needs the unit's DATA and
// PROCEDURE DIVISION whole. UnitTokens holds them: each token's kind,
// class and position, its text in one byte store. Memory grows with the
// unit's tokens (past a first reservation that costs pages only as it is
// filled), and a cleared record keeps its storage for the next unit up
// to a bound.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dataflow/word_text.h"
#include "lexer/token.h"

namespace tabulon {

// The bits of a word's class (statements/word_class.h) that the analysis
// reads, and all that UnitToken::word_class keeps of it: the word was
// classified, and it starts a statement or a phrase of one (or ends one:
// END-IF...), or opens a header. A classified word with neither bit is an
// operand, which saves the analysis from looking at its text. The class
// holds them UNIT_WORD_SHIFT bits higher.
inline constexpr std::uint8_t UNIT_WORD_STATEMENT = 0x1;
inline constexpr std::uint8_t UNIT_WORD_HEADER = 0x2;
inline constexpr std::uint8_t UNIT_WORD_CLASSIFIED = 0x4;
inline constexpr unsigned UNIT_WORD_SHIFT = 5;

// Where a kept token stands: a SourcePosition in 12 bytes. A unit whose
// tokens come from more than UNIT_PLACE_LIMIT files or COPY chains is not
// kept whole (UnitTokens::cut), which no real source comes near.
inline constexpr std::uint32_t UNIT_PLACE_LIMIT = UINT16_MAX;

struct UnitPosition {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint16_t file = 0;
  std::uint16_t chain = 0;

  // Read wherever a SourcePosition is wanted, as the analysis reports it.
  operator SourcePosition() const {
    return SourcePosition{file, line, column, chain};
  }
};

// Most bytes of text a unit's token record holds (it holds fewer); a unit
// past it is analysed no further than its calls (the scanner says so),
// so that one huge unit cannot hold memory beyond a bound that the
// file's size sets anyway. Every offset of a text then fits in
// UnitToken::offset.
inline constexpr std::size_t UNIT_TOKEN_BYTE_LIMIT = std::size_t{1} << 26;

// 16 bytes: a unit keeps one per token of its DATA and PROCEDURE
// DIVISION, so each byte here is a megabyte of a large unit, on every
// worker. The texts lie back to back, so a token's text ends where the
// next one's starts (UnitTokens::text) and no size is kept. The kinds
// kept are those up to close_parenthesis, as no copy_statement is kept.
struct UnitToken {
  UnitToken() = default;
  UnitToken(std::uint32_t at, TokenKind token_kind, std::uint8_t bits,
            UnitPosition place)
      : offset(at), word_class(bits), kind(token_kind), position(place) {}

  // The kind in the top bits takes a reader one shift to read.
  std::uint32_t offset : 26 = 0;  // of its text in UnitTokens::bytes
  std::uint8_t word_class : 3 = 0;  // UNIT_WORD_* bits, 0 if not known
  TokenKind kind : 3 = TokenKind::word;
  UnitPosition position;
};

static_assert(sizeof(UnitToken) == 16, "a unit record's token grew");
static_assert(static_cast<unsigned>(TokenKind::copy_statement) < 8,
              "UnitToken::kind holds every kind");

inline constexpr std::uint32_t NO_UNIT_HEADER = UINT32_MAX;

struct UnitTokens {
  std::vector<UnitToken> tokens;
  // Noted as the tokens are added, so that the analysis finds where the
  // PROCEDURE DIVISION starts, and where each data entry may start,
  // without a pass over every token of the DATA DIVISION, whose tokens
  // have left the cache by the unit's end: the index of the PROCEDURE of
  // the first PROCEDURE DIVISION header (PROCEDURE not read as an operand,
  // DIVISION the next token), and the index of each word before it that
  // starts the record or follows a period.
  std::uint32_t header = NO_UNIT_HEADER;
  std::vector<std::uint32_t> entry_starts;
  // The state of that noting: the last token was a period (or none came
  // yet); the index of a PROCEDURE that the next token may make a header.
  bool after_period = true;
  std::uint32_t procedure_word = NO_UNIT_HEADER;
  // The texts, back to back, in the first `byte_count` bytes; the rest is
  // room for those to come, so that adding one is a copy and no more.
  std::vector<char> bytes;
  std::size_t byte_count = 0;
  // bytes.size() - byte_count, and 0 once the record is cut: a token
  // whose text is not shorter than it takes the slow way
  // (make_room_for_token), which also sees to the cut.
  std::size_t byte_room = 0;
  // Tokens were left out from the first one past UNIT_TOKEN_BYTE_LIMIT,
  // or past UNIT_PLACE_LIMIT files or chains, on.
  bool cut = false;

  // The offsets are in range by construction (add_unit_token); the
  // last text ends at byte_count, which no later token moves once the
  // record is cut.
  std::string_view text(std::size_t index) const {
    const std::size_t begin = tokens[index].offset;
    const std::size_t end =
        index + 1 < tokens.size() ? tokens[index + 1].offset : byte_count;
    return std::string_view(bytes.data() + begin, end - begin);
  }
};

// The storage an empty record takes at its first token: room for 131072
// tokens and 512 KiB of their texts (the largest unit of a bench tree of
// 1000 programs takes 73,000 tokens with its copybooks' tokens), taken
// at once and touched only as it is filled. A record that grew step by
// step would leave each smaller store it outgrew in its thread's heap,
// where, on a worker that reads unit after unit, it stays resident beside
// the larger one.
inline constexpr std::size_t UNIT_TOKENS_RESERVED = std::size_t{1} << 17;
inline constexpr std::size_t UNIT_BYTES_RESERVED = std::size_t{1} << 19;
// What the reserved storage takes in all, for the bound on what a cleared
// record keeps.
inline constexpr std::size_t UNIT_RESERVED_BYTES =
    UNIT_TOKENS_RESERVED * sizeof(UnitToken) + UNIT_BYTES_RESERVED;

// What add_unit_token does when the record has no room for a token of
// `size` bytes at `at`, or is cut: grows it, or cuts it there. Past what
// was reserved, both stores grow by half, not doubled: the copies of a
// growing record stay linear in its size, and the storage a worker keeps
// from unit to unit is that of its largest unit, where a doubled one
// would leave most of its last half unused. The texts' store is zeroed
// (std::vector::resize) only 64 KiB ahead of the texts, so that its
// reserved part stays untouched until it is needed. False: the token is
// not kept.
bool make_room_for_token(UnitTokens& unit, std::size_t size,
                         const SourcePosition& at);

// Copies `size` bytes as memcpy does. Most texts are a few bytes long,
// and a memcpy of a size the compiler cannot see becomes `rep movs`,
// whose start costs more than the copy: up to 32 bytes, these take two
// moves that may overlap, never reading or writing outside the `size`
// bytes.
inline void copy_token_text(char* to, const char* from, std::size_t size) {
  if (size < 4) {
    if (size == 0) return;
    // 1, 2 or 3 bytes: the first, the middle and the last.
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  } else if (size < 8) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size <= 16) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size <= 32) {
    // Data names run to 30 characters: two moves of 16 bytes.
    std::array<char, 16> head;
    std::array<char, 16> tail;
    std::memcpy(head.data(), from, 16);
    std::memcpy(tail.data(), from + size - 16, 16);
    std::memcpy(to, head.data(), 16);
    std::memcpy(to + size - 16, tail.data(), 16);
  } else {
    std::memcpy(to, from, size);
  }
}

// What add_unit_token notes of the token it just kept at `index`, with
// its UNIT_WORD_* `bits`, until the header is found.
inline void note_header_and_starts(UnitTokens& unit, const Token& token,
                                   std::uint8_t bits, std::uint32_t index) {
  if (token.kind == TokenKind::period) {
    unit.after_period = true;
    return;
  }
  if (token.kind != TokenKind::word) return;
  if (unit.procedure_word != NO_UNIT_HEADER &&
      unit.procedure_word + 1 == index && same_word(token.text, "DIVISION")) {
    unit.header = unit.procedure_word;
    // The header's PROCEDURE starts no data entry.
    if (!unit.entry_starts.empty() &&
        unit.entry_starts.back() == unit.procedure_word) {
      unit.entry_starts.pop_back();
    }
    return;
  }
  // A word the reader classified as none that starts or ends a statement
  // is an operand, whatever its text (dataflow/control_flow_build.h).
  const bool operand = (bits & UNIT_WORD_CLASSIFIED) != 0 &&
                       (bits & (UNIT_WORD_STATEMENT | UNIT_WORD_HEADER)) == 0;
  if (!operand && same_word(token.text, "PROCEDURE")) {
    unit.procedure_word = index;
  }
  if (unit.after_period) {
    unit.entry_starts.push_back(index);
    unit.after_period = false;
  }
}

// Adds `token` with its text and the UNIT_WORD_* bits of `word_class`. A
// text can be longer than TOKEN_TEXT_LIMIT only if its maker broke the
// reader's contract; it is then kept cut, as the reader cuts. Each token
// costs a copy of its text and its record, and a test that sends every
// rare case the slow way.
inline void add_unit_token(UnitTokens& unit, const Token& token,
                           std::uint8_t word_class) {
  const std::size_t size = std::min(token.text.size(), TOKEN_TEXT_LIMIT);
  if (size >= unit.byte_room || unit.tokens.size() == unit.tokens.capacity() ||
      (token.position.file | token.position.chain) > UNIT_PLACE_LIMIT)
      [[unlikely]] {
    if (!make_room_for_token(unit, size, token.position)) return;
  }
  copy_token_text(unit.bytes.data() + unit.byte_count, token.text.data(), size);
  // Made by its constructor, the record goes out in three whole stores:
  // fields set one by one would merge each bit field with what the word
  // held before, and a record built aside is read back wider than it was
  // written, which stalls on every token.
  const auto bits = static_cast<std::uint8_t>(word_class >> UNIT_WORD_SHIFT);
  unit.tokens.emplace_back(
      static_cast<std::uint32_t>(unit.byte_count), token.kind, bits,
      UnitPosition{token.position.line, token.position.column,
                   static_cast<std::uint16_t>(token.position.file),
                   static_cast<std::uint16_t>(token.position.chain)});
  unit.byte_count += size;
  unit.byte_room -= size;
  if (unit.header == NO_UNIT_HEADER) {
    note_header_and_starts(unit, token, bits,
                           static_cast<std::uint32_t>(unit.tokens.size() - 1));
  }
}

// Empties the record, keeping its storage unless, texts and tokens
// together, it outgrew `kept_bytes`.
inline void clear_unit_tokens(UnitTokens& unit, std::size_t kept_bytes) {
  unit.cut = false;
  unit.byte_count = 0;
  unit.header = NO_UNIT_HEADER;
  unit.after_period = true;
  unit.procedure_word = NO_UNIT_HEADER;
  const std::size_t held = unit.bytes.capacity() +
                           unit.tokens.capacity() * sizeof(UnitToken) +
                           unit.entry_starts.capacity() * sizeof(std::uint32_t);
  if (held > kept_bytes) {
    std::vector<char>().swap(unit.bytes);
    std::vector<UnitToken>().swap(unit.tokens);
    std::vector<std::uint32_t>().swap(unit.entry_starts);
  }
  unit.tokens.clear();
  unit.entry_starts.clear();
  unit.byte_room = std::min(unit.bytes.size(), UNIT_TOKEN_BYTE_LIMIT);
}

}  // namespace tabulon
