#include "statements/word_class.h"

#include <array>
#include <cstddef>
#include <utility>

#include "dataflow/unit_tokens.h"

#include "model/cobol_name.h"
#include "model/word_bits.h"

namespace tabulon {
namespace {

struct KeywordName {
  std::string_view word;
  Keyword keyword;
};

constexpr KeywordName KEYWORD_NAMES[] = {
    {"TO", Keyword::to},
    {"OF", Keyword::of},
    {"IN", Keyword::in},
    {"IS", Keyword::is},
    {"AS", Keyword::as},
    {"ID", Keyword::other_division},
    {"END", Keyword::end},
    {"ARE", Keyword::are},
    {"ALL", Keyword::all},
    {"PIC", Keyword::picture},
    {"CALL", Keyword::call},
    {"MOVE", Keyword::move},
    {"EXEC", Keyword::exec},
    {"CICS", Keyword::cics},
    {"LINK", Keyword::link},
    {"XCTL", Keyword::xctl},
    {"DATA", Keyword::data},
    {"CORR", Keyword::corresponding},
    {"VALUE", Keyword::value},
    {"ENTRY", Keyword::entry},
    {"VALUES", Keyword::value},
    {"FILLER", Keyword::filler},
    {"COMMON", Keyword::program_id_clause},
    {"PROGRAM", Keyword::program},
    {"EXECUTE", Keyword::exec},
    {"INITIAL", Keyword::program_id_clause},
    {"PICTURE", Keyword::picture},
    {"END-EXEC", Keyword::end_exec},
    {"DIVISION", Keyword::division},
    {"FUNCTION", Keyword::function},
    {"PROCEDURE", Keyword::procedure},
    {"RECURSIVE", Keyword::program_id_clause},
    {"PROGRAM-ID", Keyword::program_id},
    // A user-defined function's unit opens and ends as a program's does.
    {"FUNCTION-ID", Keyword::program_id},
    {"ENVIRONMENT", Keyword::other_division},
    {"IDENTIFICATION", Keyword::other_division},
    {"CORRESPONDING", Keyword::corresponding},
    // Call conventions that some compilers accept between CALL and its
    // target.
    {"STATIC", Keyword::call_convention},
    {"STDCALL", Keyword::call_convention},
    {"WINAPI", Keyword::call_convention},
    {"PASCAL", Keyword::call_convention},
    {"CDECL", Keyword::call_convention},
    {"FASTCALL", Keyword::call_convention},
    // EXEC CICS RETURN, START and RUN name a transaction in TRANSID(...).
    {"TRANSID", Keyword::transid},
    {"RETURN", Keyword::transid_command},
    {"START", Keyword::transid_command},
    {"RUN", Keyword::transid_command},
};

// Words that begin a statement or a phrase of one, and the phrases of
// CALL itself: such a word ends the receivers of a MOVE and is never the
// target of a CALL. Every word here is reserved, so no data name is one.
constexpr std::string_view STATEMENT_WORDS[] = {
    "ACCEPT",     "ADD",       "ALLOCATE", "ALSO",     "ALTER",
    "AT",         "BY",        "CALL",     "CANCEL",   "CLOSE",
    "COMMIT",     "COMPUTE",   "CONTINUE", "DATA",     "DELETE",
    "DISABLE",    "DISPLAY",   "DIVIDE",   "DIVISION", "ELSE",
    "ENABLE",     "END",       "ENTRY",    "EVALUATE", "EXCEPTION",
    "EXEC",       "EXECUTE",   "EXHIBIT",  "EXIT",     "FREE",
    "GENERATE",   "GIVING",    "GO",       "GOBACK",   "IF",
    "INITIALIZE", "INITIATE",  "INSPECT",  "INVOKE",   "JSON",
    "MERGE",      "MOVE",      "MULTIPLY", "NEXT",     "NOT",      "OPEN",      "INVALID",  "SIZE",
    "ON",         "OTHER",     "OVERFLOW", "PERFORM",  "PROCEDURE",
    "PROGRAM-ID", "PURGE",     "RAISE",    "READ",     "READY",
    "RECEIVE",    "RELEASE",   "RESET",    "RESUME",   "RETURN",
    "RETURNING",  "REWRITE",   "ROLLBACK", "SEARCH",   "SECTION",
    "SEND",       "SERVICE",   "SET",      "SORT",     "START",
    "STOP",       "STRING",    "SUBTRACT", "SUPPRESS", "TERMINATE",
    "THEN",       "TRANSFORM", "UNLOCK",   "UNSTRING", "USE",
    "USING",      "VALIDATE",  "WHEN",     "WRITE",    "XML",
};

// Words that open a division, section or paragraph of the first three
// divisions; with the words of STATEMENT_WORDS, a PROGRAM-ID that stands
// before one of them has no name.
constexpr std::string_view HEADER_WORDS[] = {
    "AUTHOR",         "CONFIGURATION", "DATE-COMPILED", "DATE-WRITTEN",
    "ENVIRONMENT",    "FILE",          "FILE-CONTROL",  "ID",
    "IDENTIFICATION", "INPUT-OUTPUT",  "INSTALLATION",  "LINKAGE",
    "LOCAL-STORAGE",  "REMARKS",       "SECURITY",      "WORKING-STORAGE",
};

// A word's bits with its length in the top byte, which no word of the
// tables (none is longer than 15 bytes) uses otherwise.
using WordKey = std::pair<std::uint64_t, std::uint64_t>;

constexpr WordKey word_key(WordBits bits, std::size_t size) {
  return {bits.low, bits.high | std::uint64_t{size} << 56};
}

constexpr std::size_t LONGEST_TABLE_WORD = 15;

// Every word of the three tables above, found by a hash without
// collisions: a word's slot holds the one entry its key can match.
constexpr std::size_t WORD_SLOT_BITS = 11;
constexpr std::size_t WORD_ENTRY_LIMIT = 255;  // entry numbers are bytes

struct WordTable {
  std::uint64_t multiplier = 0;
  std::array<std::uint8_t, std::size_t{1} << WORD_SLOT_BITS>
      slots{};  // 0: none, else entry + 1
  std::array<WordKey, WORD_ENTRY_LIMIT> keys{};
  std::array<std::uint8_t, WORD_ENTRY_LIMIT> classes{};
  std::size_t count = 0;
};

constexpr std::size_t word_slot(WordKey key, std::uint64_t multiplier) {
  const std::uint64_t mixed = key.first ^ key.second * 0x9E3779B97F4A7C15U;
  return static_cast<std::size_t>((mixed * multiplier) >>
                                  (64 - WORD_SLOT_BITS));
}

constexpr void add_table_word(WordTable& table, std::string_view word,
                              std::uint8_t word_class) {
  const WordKey key = word_key(keyword_bits(word), word.size());
  for (std::size_t i = 0; i < table.count; ++i) {
    if (table.keys[i] == key) {
      table.classes[i] |= word_class;
      return;
    }
  }
  table.keys[table.count] = key;
  table.classes[table.count] = word_class;
  ++table.count;
}

// The table, with the first multiplier of a fixed sequence (splitmix64)
// that gives every word a slot of its own.
constexpr WordTable make_word_table() {
  WordTable table;
  for (const KeywordName& name : KEYWORD_NAMES) {
    add_table_word(table, name.word, static_cast<std::uint8_t>(name.keyword));
  }
  for (std::string_view word : STATEMENT_WORDS) {
    add_table_word(table, word, STATEMENT_WORD);
  }
  for (std::string_view word : HEADER_WORDS) {
    add_table_word(table, word, HEADER_WORD);
  }
  // Which try last took each slot, so that no try clears the slots.
  std::array<std::uint32_t, std::size_t{1} << WORD_SLOT_BITS> taken{};
  std::uint64_t state = 0;
  for (std::uint32_t attempt = 1;; ++attempt) {
    state += 0x9E3779B97F4A7C15U;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9U;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBU;
    const std::uint64_t multiplier = (z ^ (z >> 31)) | 1;
    bool collides = false;
    for (std::size_t i = 0; i < table.count && !collides; ++i) {
      std::uint32_t& slot = taken[word_slot(table.keys[i], multiplier)];
      collides = slot == attempt;
      slot = attempt;
    }
    if (collides) continue;
    table.multiplier = multiplier;
    for (std::size_t i = 0; i < table.count; ++i) {
      table.slots[word_slot(table.keys[i], multiplier)] =
          static_cast<std::uint8_t>(i + 1);
    }
    return table;
  }
}

constexpr WordTable WORD_TABLE = make_word_table();

// Bit (first byte & 0x1F) of entry N is set when a word of the table has
// N bytes and that first letter: most words of a program are ruled out
// by this one look, before any hashing.
constexpr std::array<std::uint32_t, LONGEST_TABLE_WORD + 1> WORD_STARTS = [] {
  std::array<std::uint32_t, LONGEST_TABLE_WORD + 1> starts{};
  const auto note = [&](std::string_view word) {
    starts[word.size()] |= std::uint32_t{1} << (word[0] & 0x1F);
  };
  for (const KeywordName& name : KEYWORD_NAMES) note(name.word);
  for (std::string_view word : STATEMENT_WORDS) note(word);
  for (std::string_view word : HEADER_WORDS) note(word);
  return starts;
}();

bool starts_end_word(std::string_view text) {
  return text.size() > 4 && fold_name_byte(text[0]) == 'E' &&
         fold_name_byte(text[1]) == 'N' && fold_name_byte(text[2]) == 'D' &&
         text[3] == '-';  // END-IF, END-CALL, END-PERFORM...
}

// scanner_word_class of a word that may be in WORD_TABLE. Apart, so that
// the quick answer for the others saves no registers.
[[gnu::noinline]] std::uint8_t listed_word_class(std::string_view word,
                                                 std::uint8_t word_class) {
  const WordKey key = word_key(word_bits(word), word.size());
  const std::uint8_t slot =
      WORD_TABLE.slots[word_slot(key, WORD_TABLE.multiplier)];
  if (slot != 0 && WORD_TABLE.keys[slot - 1] == key) {
    std::uint8_t found = WORD_TABLE.classes[slot - 1];
    // The bits take a CR for the hyphen of FILE-CONTROL and its kind,
    // which no word the reader makes holds; a header word matches only
    // as same_name says.
    if ((found & HEADER_WORD) != 0 &&
        word.find('\r') != std::string_view::npos) {
      found &= static_cast<std::uint8_t>(~HEADER_WORD);
    }
    word_class |= found;
  }
  return word_class;
}

}  // namespace

static_assert(STATEMENT_WORD == UNIT_WORD_STATEMENT << UNIT_WORD_SHIFT &&
              HEADER_WORD == UNIT_WORD_HEADER << UNIT_WORD_SHIFT &&
              WORD_CLASSIFIED == UNIT_WORD_CLASSIFIED << UNIT_WORD_SHIFT);

std::uint8_t scanner_word_class(std::string_view word) {
  std::uint8_t word_class = WORD_CLASSIFIED;
  if (starts_end_word(word)) word_class |= STATEMENT_WORD;
  if (word.size() < 2 || word.size() > LONGEST_TABLE_WORD ||
      (WORD_STARTS[word.size()] >> (word[0] & 0x1F) & 1) == 0) {
    return word_class;
  }
  return listed_word_class(word, word_class);
}

}  // namespace tabulon
