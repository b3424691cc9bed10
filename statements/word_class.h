// statements/word_class.h: what the statement scanner needs to know of a
// word.
//
// Owns the scanner's vocabulary: the keywords it acts on, and which words
// start a statement or a header. A word's class is one byte, worked out
// once per word (the reader stores it in Token::word_class, also for every
// replay of a copybook) and read back here without looking at the text
// again. Knows nothing of statements or of their order.
#pragma once

#include <cstdint>
#include <string_view>

namespace tabulon {

enum class Keyword : std::uint8_t {
  none,
  all,
  are,
  as,
  call,
  cics,
  corresponding,
  data,
  division,
  end,
  end_exec,
  entry,
  exec,
  filler,
  function,
  in,
  is,
  link,
  other_division,  // ENVIRONMENT, IDENTIFICATION, ID
  move,
  of,
  picture,
  procedure,
  program,
  program_id,
  program_id_clause,  // COMMON, INITIAL, RECURSIVE
  to,
  value,
  xctl,
  call_convention,  // STATIC, STDCALL, WINAPI, PASCAL, CDECL, FASTCALL
  transid,
  transid_command,  // RETURN, START, RUN: EXEC CICS commands with TRANSID
};

// A word's class as Token::word_class carries it: its Keyword in the low
// bits, and whether it starts a statement or a phrase of one (a reserved
// word that ends the receivers of a MOVE and is never a CALL's target,
// END- words included) or opens a division, section or paragraph of the
// first three divisions. WORD_CLASSIFIED tells a class from 0, which says
// that the reader did not classify the word.
inline constexpr std::uint8_t KEYWORD_BITS = 0x1F;
inline constexpr std::uint8_t STATEMENT_WORD = 0x20;
inline constexpr std::uint8_t HEADER_WORD = 0x40;
inline constexpr std::uint8_t WORD_CLASSIFIED = 0x80;
static_assert(static_cast<std::uint8_t>(Keyword::transid_command) <=
              KEYWORD_BITS);

inline Keyword keyword_of(std::uint8_t word_class) {
  return static_cast<Keyword>(word_class & KEYWORD_BITS);
}

// The class of `word`, whatever its case. Never 0. For
// ReadOptions::word_class, so that the reader classifies each word once.
std::uint8_t scanner_word_class(std::string_view word);

}  // namespace tabulon
