#include "statements/statement_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tabulon {
namespace {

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
};

char upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A word of up to 16 bytes as two integers, byte i at bits 8i, each
// byte OR-ed with 0x20. That lower-cases a letter and leaves '-' and the
// digits as they are, so a word equals a keyword, in any case, exactly
// when their bits are equal: a few integer compares, nothing copied.
struct WordBits {
  std::uint64_t low = 0;   // bytes 0-7
  std::uint64_t high = 0;  // bytes 8-15
};

constexpr std::uint64_t LOWER_CASE_BITS = 0x2020202020202020U;

constexpr WordBits keyword_bits(std::string_view keyword) {
  WordBits bits;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    const std::uint64_t c = static_cast<unsigned char>(keyword[i]) | 0x20U;
    if (i < 8) {
      bits.low |= c << (8 * i);
    } else {
      bits.high |= c << (8 * (i - 8));
    }
  }
  return bits;
}

template <typename Unsigned>
std::uint64_t load(const char* text) {
  Unsigned value;
  std::memcpy(&value, text, sizeof value);
  return value;
}

// `word` of 2 to 16 bytes. On a little-endian machine the bytes come in
// by whole, overlapping loads (the overlap holds the same bytes twice),
// which cost no more than one load each and never read past the word.
[[gnu::always_inline]] inline WordBits word_bits(std::string_view word) {
  const char* text = word.data();
  const std::size_t size = word.size();
  WordBits bits;
  if constexpr (std::endian::native == std::endian::little) {
    if (size >= 8) {
      bits.low = load<std::uint64_t>(text);
      if (size > 8) {
        bits.high = load<std::uint64_t>(text + size - 8) >> (8 * (16 - size));
      }
    } else if (size >= 4) {
      bits.low = load<std::uint32_t>(text) |
                 load<std::uint32_t>(text + size - 4) << (8 * (size - 4));
    } else {
      bits.low = load<std::uint16_t>(text) |
                 load<std::uint16_t>(text + size - 2) << (8 * (size - 2));
    }
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint64_t c = static_cast<unsigned char>(text[i]);
      if (i < 8) {
        bits.low |= c << (8 * i);
      } else {
        bits.high |= c << (8 * (i - 8));
      }
    }
  }
  bits.low |= size >= 8 ? LOWER_CASE_BITS : LOWER_CASE_BITS >> (8 * (8 - size));
  if (size > 8) bits.high |= LOWER_CASE_BITS >> (8 * (16 - size));
  return bits;
}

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
    "MERGE",      "MOVE",      "MULTIPLY", "NEXT",     "NOT",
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

// A word's class as Token::word_class carries it: its Keyword in the low
// bits, and whether it is one of STATEMENT_WORDS (or an END- word) or of
// HEADER_WORDS. WORD_CLASSIFIED tells a class from 0, which says that the
// reader did not classify the word.
constexpr std::uint8_t KEYWORD_BITS = 0x1F;
constexpr std::uint8_t STATEMENT_WORD = 0x20;
constexpr std::uint8_t HEADER_WORD = 0x40;
constexpr std::uint8_t WORD_CLASSIFIED = 0x80;
static_assert(static_cast<std::uint8_t>(Keyword::call_convention) <=
              KEYWORD_BITS);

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
  return text.size() > 4 && upper_char(text[0]) == 'E' &&
         upper_char(text[1]) == 'N' && upper_char(text[2]) == 'D' &&
         text[3] == '-';  // END-IF, END-CALL, END-PERFORM...
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // A name is mostly spelled the same way each time it is written.
  if (a == b) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_char(a[i]) != upper_char(b[i])) return false;
  }
  return true;
}

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Data names as table keys, spelled as first written and matched in any
// case, so that a lookup takes the token's text as it stands.
struct NameHash {
  using is_transparent = void;
  // Eight bytes at a time, each OR-ed with 0x20: names equal in any case
  // hash alike (other bytes that differ only in that bit collide, which
  // the equality test sorts out).
  std::size_t operator()(std::string_view name) const {
    constexpr std::uint64_t MIX = 0x9E3779B97F4A7C15U;
    std::uint64_t hash = name.size() * MIX;
    const char* text = name.data();
    std::size_t left = name.size();
    for (; left >= 8; left -= 8, text += 8) {
      hash = (hash ^ (load<std::uint64_t>(text) | LOWER_CASE_BITS)) * MIX;
      hash ^= hash >> 29;
    }
    if (left > 0) {
      std::uint64_t tail = 0;
      std::memcpy(&tail, text, left);
      hash = (hash ^ (tail | (LOWER_CASE_BITS >> (8 * (8 - left))))) * MIX;
      hash ^= hash >> 29;
    }
    return static_cast<std::size_t>(hash * MIX);
  }
};

struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return same_name(a, b);
  }
};

template <typename Value>
using NameMap = std::unordered_map<std::string, Value, NameHash, NameEqual>;

void assign_upper(std::string& out, std::string_view text) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = upper_char(text[i]);
}

bool is_level_number(std::string_view text) {
  if (text.empty() || text.size() > 2) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// What a MOVE, VALUE clause or other statement tells about a data name.
enum class FactKind : std::uint8_t { value, move_literal, move_name };

constexpr std::uint32_t NO_INDEX = 0xFFFFFFFFU;

// The data names of one unit and their facts. Every text is kept in one
// byte arena and found through open-addressed tables of power-of-two
// size, so that a fact costs no allocation once the store has grown to
// the size of the units it reads; `clear` empties it for the next unit
// in time linear in what it held, keeping its storage.
struct FactStore {
  struct Name {
    std::size_t offset = 0;  // in `bytes`: the name as first written
    std::size_t size = 0;
    std::size_t hash = 0;            // NameHash
    std::uint32_t first = NO_INDEX;  // its facts, in source order
    std::uint32_t last = NO_INDEX;
    std::size_t slot = 0;  // in name_slots
    bool moved = false;    // the receiver of some MOVE
  };
  struct Fact {
    FactKind kind = FactKind::value;
    // The literal, trailing blanks dropped; for move_name the sender as
    // written.
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t hash = 0;  // of the name, kind and text
    std::uint32_t file = 0;
    std::uint32_t line = 0;
    std::uint32_t name = 0;
    std::uint32_t next = NO_INDEX;  // the name's next fact
    std::size_t slot = 0;           // in fact_slots
  };

  std::string bytes;
  std::vector<Name> names;
  std::vector<Fact> facts;  // no two of one name alike
  // Index + 1 of a name or fact; 0 for none. Sizes are powers of two,
  // at least twice the entries.
  std::vector<std::uint32_t> name_slots;
  std::vector<std::uint32_t> fact_slots;

  std::string_view text(std::size_t offset, std::size_t size) const {
    return std::string_view(bytes).substr(offset, size);
  }
  std::string_view text(const Name& name) const {
    return text(name.offset, name.size);
  }
  std::string_view text(const Fact& fact) const {
    return text(fact.offset, fact.size);
  }
};

// Beyond this, a cleared store gives its storage back rather than keep
// what one huge unit needed for every unit after it.
constexpr std::size_t STORE_KEPT_BYTES = std::size_t{1} << 20;
constexpr std::size_t FIRST_SLOTS = 64;

template <typename Entry>
void clear_entries(std::vector<Entry>& entries,
                   std::vector<std::uint32_t>& slots) {
  if (entries.size() * sizeof(Entry) > STORE_KEPT_BYTES) {
    std::vector<Entry>().swap(entries);
    std::vector<std::uint32_t>().swap(slots);
    return;
  }
  for (const Entry& entry : entries) slots[entry.slot] = 0;
  entries.clear();
}

void clear_store(FactStore& store) {
  if (store.bytes.capacity() > STORE_KEPT_BYTES) {
    std::string().swap(store.bytes);
  } else {
    store.bytes.clear();
  }
  clear_entries(store.names, store.name_slots);
  clear_entries(store.facts, store.fact_slots);
}

std::size_t first_slot(std::size_t hash, std::size_t slot_count) {
  // The high bits of a product are its best mixed.
  return static_cast<std::size_t>(
      (static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15U) >>
      (64 - std::countr_zero(slot_count)));
}

// Makes room for one more entry in `slots`, rehashing the entries into
// twice as many slots when they would fill more than half.
template <typename Entry>
void reserve_slot(std::vector<Entry>& entries,
                  std::vector<std::uint32_t>& slots) {
  if (slots.size() >= FIRST_SLOTS && (entries.size() + 1) * 2 <= slots.size())
    return;
  const std::size_t count =
      slots.size() < FIRST_SLOTS ? FIRST_SLOTS : slots.size() * 2;
  slots.assign(count, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t slot = first_slot(entries[i].hash, count);
    while (slots[slot] != 0) slot = (slot + 1) & (count - 1);
    slots[slot] = static_cast<std::uint32_t>(i + 1);
    entries[i].slot = slot;
  }
}

std::size_t fact_hash(std::size_t text_hash, std::uint32_t name,
                      FactKind kind) {
  return text_hash ^
         ((std::size_t{name} << 2 | static_cast<std::size_t>(kind)) *
          0xC2B2AE3D27D4EB4FU);
}

// The index of `name` in the store, or NO_INDEX.
std::uint32_t find_name(const FactStore& store, std::string_view name,
                        std::size_t hash) {
  if (store.name_slots.empty()) return NO_INDEX;
  const std::size_t mask = store.name_slots.size() - 1;
  for (std::size_t slot = first_slot(hash, store.name_slots.size());;
       slot = (slot + 1) & mask) {
    const std::uint32_t entry = store.name_slots[slot];
    if (entry == 0) return NO_INDEX;
    const FactStore::Name& found = store.names[entry - 1];
    if (found.hash == hash && same_name(store.text(found), name)) {
      return entry - 1;
    }
  }
}

std::uint32_t find_name(const FactStore& store, std::string_view name) {
  return find_name(store, name, NameHash{}(name));
}

// The index of `name`, added with no facts if new.
std::uint32_t name_index(FactStore& store, std::string_view name) {
  const std::size_t hash = NameHash{}(name);
  const std::uint32_t found = find_name(store, name, hash);
  if (found != NO_INDEX) return found;
  reserve_slot(store.names, store.name_slots);
  const std::size_t mask = store.name_slots.size() - 1;
  std::size_t slot = first_slot(hash, store.name_slots.size());
  while (store.name_slots[slot] != 0) slot = (slot + 1) & mask;
  const auto index = static_cast<std::uint32_t>(store.names.size());
  store.name_slots[slot] = index + 1;
  FactStore::Name entry;
  entry.offset = store.bytes.size();
  entry.size = name.size();
  entry.hash = hash;
  entry.slot = slot;
  store.bytes.append(name);
  store.names.push_back(entry);
  return index;
}

// Adds a fact to the name at `name` unless it has one of the same kind
// and text.
void add_fact(FactStore& store, std::uint32_t name, FactKind kind,
              std::string_view text, const SourcePosition& at) {
  const std::size_t hash = fact_hash(NameHash{}(text), name, kind);
  reserve_slot(store.facts, store.fact_slots);
  const std::size_t mask = store.fact_slots.size() - 1;
  std::size_t slot = first_slot(hash, store.fact_slots.size());
  for (;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = store.fact_slots[slot];
    if (entry == 0) break;
    const FactStore::Fact& fact = store.facts[entry - 1];
    if (fact.hash == hash && fact.name == name && fact.kind == kind &&
        same_name(store.text(fact), text)) {
      return;
    }
  }
  const auto index = static_cast<std::uint32_t>(store.facts.size());
  store.fact_slots[slot] = index + 1;
  FactStore::Fact fact;
  fact.kind = kind;
  fact.offset = store.bytes.size();
  fact.size = text.size();
  fact.hash = hash;
  fact.file = at.file;
  fact.line = at.line;
  fact.name = name;
  fact.slot = slot;
  store.bytes.append(text);
  store.facts.push_back(fact);
  FactStore::Name& owner = store.names[name];
  if (owner.last == NO_INDEX) {
    owner.first = index;
  } else {
    store.facts[owner.last].next = index;
  }
  owner.last = index;
}

struct UnitFrame {
  bool named = false;
  std::size_t program = 0;  // index in FileResult::programs once named
  std::string name;
  bool in_procedure = false;
  std::vector<std::string> entry_names;  // not yet in its ProgramUnit
  std::unordered_set<std::string, NameHash, NameEqual> entry_seen;
  std::vector<std::size_t> calls;    // every call of the unit
  std::vector<std::size_t> pending;  // the calls through a data name
  // Units opened while this one was the innermost, and the nested units
  // of those that ended without END PROGRAM: nested in this one if its
  // END PROGRAM comes.
  std::vector<std::size_t> children;
};

struct Resolved {
  std::string target;
  std::string resolved_from;
};

struct Expansion {
  std::size_t call = 0;
  std::vector<Resolved> more;  // the literals after the first one
};

enum class Step : std::uint8_t {
  free,              // between the statements the scanner reads
  after_data,        // DATA: DIVISION?
  after_procedure,   // PROCEDURE: DIVISION?
  after_end,         // END: PROGRAM?
  program_id,        // PROGRAM-ID: its name, after an optional period
  program_id_tail,   // the name read: IS COMMON... AS literal, period
  program_id_as,     // AS: the literal
  end_program,       // END PROGRAM: its name
  entry,             // ENTRY: the literal
  call,              // CALL: call conventions, then the target
  call_word,         // CALL word: a literal makes the word a convention
  exec,              // EXEC: CICS?
  exec_cics,         // EXEC CICS: the command
  exec_program,      // EXEC CICS LINK or XCTL: options up to END-EXEC
  exec_skip,         // any other EXEC block, up to END-EXEC
  move_sender,       // MOVE: the sending item
  move_sender_tail,  // up to TO
  move_receivers,    // after TO
  data_name,         // a level number: the data name
  data_clauses,      // the entry's clauses up to its period
  data_value,        // VALUE [IS]: the literal
  data_value_tail,   // the literal read: `&` and another join it
  data_skip,         // a 66 or 88 entry: up to its period
};

enum class Sender : std::uint8_t { literal, name, other };

enum class ExecTarget : std::uint8_t { none, literal, name };

}  // namespace

struct StatementScannerState {
  FileResult* result = nullptr;
  const std::vector<std::string>* files = nullptr;
  const std::vector<std::vector<CopySite>>* chains = nullptr;

  std::vector<UnitFrame> units;  // the innermost last; never empty
  // The last outermost unit that ended, an index in FileResult::programs.
  std::size_t last_outer = 0;
  // The stack places of the named open units, by name, innermost last,
  // so that END PROGRAM finds its unit however many are open.
  NameMap<std::vector<std::size_t>> open_units;
  std::vector<Expansion> expansions;

  Step step = Step::free;
  bool entry_start = true;  // the token follows a period
  // After an IDENTIFICATION, ENVIRONMENT or DATA DIVISION header, up to
  // the PROCEDURE DIVISION or an END PROGRAM: no CALL, LINK or XCTL
  // there. Text with no division header is read as procedure code.
  bool outside_procedure = false;
  Keyword keyword = Keyword::none;
  std::uint8_t word_class = 0;       // the token's, as scanner_word_class
  Keyword previous = Keyword::none;  // the keyword of the token before
  // The facts of units[i] in stores[i]; kept from source to source.
  std::vector<FactStore> stores;

  // The statement being read.
  SourcePosition verb;
  TokenText held;  // a word or literal the statement keeps
  bool period_seen = false;
  int depth = 0;  // parentheses open
  bool qualifier_next = false;
  bool joining = false;  // a literal, then `&`: the next literal joins it
  TokenText value;       // a VALUE literal, joined with those after `&`
  Sender sender = Sender::other;
  CallKind exec_kind = CallKind::link;
  ExecTarget exec_target = ExecTarget::none;
  bool program_option = false;  // PROGRAM read, its parenthesis not yet
  bool program_open = false;    // inside PROGRAM(, nothing read yet
  bool data_named = false;
};

namespace {

using State = StatementScannerState;

const std::string& file_name(const State& s, std::uint32_t file) {
  static const std::string unknown;
  return file < s.files->size() ? (*s.files)[file] : unknown;
}

std::vector<FilePlace> copy_chain(const State& s, std::uint32_t chain) {
  std::vector<FilePlace> places;
  if (chain == 0 || chain >= s.chains->size()) return places;
  for (const CopySite& site : (*s.chains)[chain]) {
    places.push_back(FilePlace{file_name(s, site.file), site.line});
  }
  return places;
}

std::string file_line(const State& s, std::uint32_t file, std::uint32_t line) {
  return file_name(s, file) + ":" + std::to_string(line);
}

void warn(State& s, const SourcePosition& at, std::string message) {
  s.result->warnings.push_back(
      Warning{file_name(s, at.file), at.line, std::move(message), {}});
}

// A name that the reader cut at TOKEN_TEXT_LIMIT bytes could pass for
// another one that shares its start: says so where it names a program.
void warn_if_cut(State& s, const Token& token) {
  if (!token.cut) return;
  warn(s, token.position,
       "name longer than " + std::to_string(TOKEN_TEXT_LIMIT) + " bytes, cut");
}

UnitFrame& unit(State& s) { return s.units.back(); }

void add_call(State& s, CallKind kind, std::string_view target,
              std::string_view data_name) {
  CallRecord record;
  record.target = target;
  record.kind = kind;
  record.data_name = data_name;
  record.at = FilePlace{file_name(s, s.verb.file), s.verb.line};
  record.column = s.verb.column;
  record.copy_chain = copy_chain(s, s.verb.chain);
  const std::size_t index = s.result->calls.size();
  s.result->calls.push_back(std::move(record));
  unit(s).calls.push_back(index);
  if (!data_name.empty()) unit(s).pending.push_back(index);
}

void add_literal_call(State& s, CallKind kind, std::string_view literal) {
  const std::string_view target = without_trailing_blanks(literal);
  add_call(s, target.empty() ? CallKind::malformed : kind, target, {});
}

FactStore& store(State& s) { return s.stores[s.units.size() - 1]; }

// Opens a unit frame on the stack, with an empty fact store.
void push_unit(State& s) {
  s.units.emplace_back();
  if (s.stores.size() < s.units.size()) s.stores.resize(s.units.size());
  clear_store(store(s));
}

void add_receiver(State& s, std::string_view name) {
  FactStore& facts = store(s);
  const std::uint32_t index = name_index(facts, name);
  facts.names[index].moved = true;
  if (s.sender == Sender::literal) {
    const std::string_view literal = without_trailing_blanks(s.held.view());
    if (!literal.empty())
      add_fact(facts, index, FactKind::move_literal, literal, s.verb);
  } else if (s.sender == Sender::name) {
    add_fact(facts, index, FactKind::move_name, s.held.view(), s.verb);
  }
}

// Appends a literal after `&` to the one before it, keeping at most
// TOKEN_TEXT_LIMIT bytes as a single literal would.
void join_literal(TokenText& joined, std::string_view literal) {
  static_cast<void>(append_text(joined, literal));
}

// Keeps a token's text, which always fits.
void hold_text(TokenText& held, std::string_view text) {
  static_cast<void>(assign_text(held, text));
}

void add_value(State& s, std::string_view literal, const SourcePosition& at) {
  const std::string_view text = without_trailing_blanks(literal);
  if (!s.data_named || text.empty()) return;
  FactStore& facts = store(s);
  add_fact(facts, name_index(facts, s.held.view()), FactKind::value, text, at);
}

struct Literals {
  std::vector<Resolved> found;
  std::unordered_set<std::string> seen;  // upper case
};

void add_resolved(Literals& literals, std::string_view literal,
                  std::string from) {
  std::string key;
  assign_upper(key, literal);
  if (!literals.seen.insert(std::move(key)).second) return;
  literals.found.push_back(Resolved{std::string(literal), std::move(from)});
}

// Every literal the data name can hold in the unit whose facts are in
// `facts`, in order.
std::vector<Resolved> literals_of(const State& s, const FactStore& facts,
                                  std::string_view data_name) {
  Literals found;
  const std::uint32_t named = find_name(facts, data_name);
  if (named == NO_INDEX) return {};
  for (std::uint32_t i = facts.names[named].first; i != NO_INDEX;
       i = facts.facts[i].next) {
    const FactStore::Fact& fact = facts.facts[i];
    const std::string_view text = facts.text(fact);
    if (fact.kind == FactKind::value) {
      add_resolved(found, text, "value " + file_line(s, fact.file, fact.line));
    } else if (fact.kind == FactKind::move_literal) {
      add_resolved(found, text, "move " + file_line(s, fact.file, fact.line));
    } else {
      const std::uint32_t constant = find_name(facts, text);
      if (constant == NO_INDEX || facts.names[constant].moved) continue;
      for (std::uint32_t j = facts.names[constant].first; j != NO_INDEX;
           j = facts.facts[j].next) {
        const FactStore::Fact& value = facts.facts[j];
        if (value.kind != FactKind::value) continue;
        add_resolved(found, facts.text(value),
                     "move " + std::string(text) + " value " +
                         file_line(s, value.file, value.line));
      }
    }
  }
  return std::move(found.found);
}

void resolve_calls(State& s, UnitFrame& frame) {
  // Calls through one data name share its literals, worked out once.
  NameMap<std::vector<Resolved>> known;
  for (std::size_t call : frame.pending) {
    CallRecord& record = s.result->calls[call];
    auto cached = known.find(std::string_view(record.data_name));
    if (cached == known.end()) {
      cached = known
                   .emplace(record.data_name,
                            literals_of(s, store(s), record.data_name))
                   .first;
    }
    std::vector<Resolved> found = cached->second;
    if (found.empty()) {
      if (record.kind == CallKind::dynamic) record.kind = CallKind::unresolved;
      record.target = record.data_name;
      record.resolved_from = "none";
      continue;
    }
    record.target = std::move(found.front().target);
    record.resolved_from = std::move(found.front().resolved_from);
    if (found.size() > 1) {
      found.erase(found.begin());
      s.expansions.push_back(Expansion{call, std::move(found)});
    }
  }
}

// Ends the innermost unit. `by_end_program`: its own END PROGRAM ends it,
// which makes the units opened inside it its nested units.
void close_unit(State& s, bool by_end_program) {
  UnitFrame& frame = unit(s);
  if (!frame.named) {
    if (s.result->programs.empty()) {
      ProgramUnit program;
      program.name = file_base_name(s.result->path);
      program.defined_at = FilePlace{s.result->path, 1};
      frame.name = program.name;
      frame.program = s.result->programs.size();
      frame.named = true;
      s.result->programs.push_back(std::move(program));
    } else if (!frame.calls.empty() || !frame.entry_names.empty()) {
      // After the last END PROGRAM: the unit that ended there keeps them.
      frame.program = s.last_outer;
      frame.name = s.result->programs[frame.program].name;
      frame.named = true;
      if (!frame.calls.empty()) {
        const CallRecord& first = s.result->calls[frame.calls.front()];
        s.result->warnings.push_back(
            Warning{first.at.file,
                    first.at.line,
                    "call after END PROGRAM " + frame.name + " is counted as " +
                        frame.name + "'s",
                    {}});
      }
    }
  } else {
    std::vector<std::size_t>& places = s.open_units[frame.name];
    places.pop_back();
    if (places.empty()) s.open_units.erase(frame.name);
  }
  if (frame.named) {
    ProgramUnit& program = s.result->programs[frame.program];
    if (!frame.entry_names.empty()) {
      std::unordered_set<std::string, NameHash, NameEqual> known(
          program.entry_names.begin(), program.entry_names.end());
      for (std::string& entry : frame.entry_names) {
        if (known.insert(entry).second) {
          program.entry_names.push_back(std::move(entry));
        }
      }
    }
    for (std::size_t call : frame.calls) {
      s.result->calls[call].caller = frame.name;
    }
    resolve_calls(s, frame);
    if (by_end_program) {
      for (std::size_t child : frame.children) {
        s.result->programs[child].parent = frame.name;
      }
    }
  }
  std::vector<std::size_t> children = std::move(frame.children);
  const bool named = frame.named;
  const std::size_t program = frame.program;
  s.units.pop_back();
  if (s.units.empty()) {
    if (named) s.last_outer = program;
    push_unit(s);
  } else if (!by_end_program) {
    // The shorter list goes into the longer one: a chain of units that
    // one outer END PROGRAM ends passes its units down in linear time.
    std::vector<std::size_t>& outer = unit(s).children;
    if (outer.size() < children.size()) outer.swap(children);
    outer.insert(outer.end(), children.begin(), children.end());
  }
}

void open_unit(State& s, std::string_view name) {
  ProgramUnit program;
  program.name = name;
  program.defined_at = FilePlace{file_name(s, s.verb.file), s.verb.line};
  program.copy_chain = copy_chain(s, s.verb.chain);
  const std::size_t index = s.result->programs.size();
  s.result->programs.push_back(std::move(program));
  if (unit(s).named) {
    unit(s).children.push_back(index);
    push_unit(s);
  }
  UnitFrame& frame = unit(s);
  frame.named = true;
  frame.program = index;
  frame.name = name;
  frame.in_procedure = false;
  s.open_units[frame.name].push_back(s.units.size() - 1);
}

void add_entry(State& s, std::string_view literal) {
  const std::string_view name = without_trailing_blanks(literal);
  if (name.empty()) return;
  UnitFrame& frame = unit(s);
  if (frame.entry_seen.emplace(name).second)
    frame.entry_names.emplace_back(name);
}

void end_program(State& s, std::string_view name) {
  // What follows is a unit's next PROGRAM-ID, or the rest of the
  // PROCEDURE DIVISION of the unit around it.
  s.outside_procedure = false;
  if (!unit(s).named) {
    warn(s, s.verb,
         name.empty()
             ? std::string("END PROGRAM without PROGRAM-ID")
             : "END PROGRAM " + std::string(name) + " without PROGRAM-ID");
    return;
  }
  std::size_t match = s.units.size();
  const auto open = s.open_units.find(name);
  if (open != s.open_units.end()) match = open->second.back();
  if (name.empty() || match == s.units.size()) {
    if (!name.empty()) {
      warn(s, s.verb,
           "END PROGRAM " + std::string(name) + " does not match PROGRAM-ID " +
               unit(s).name);
    }
    close_unit(s, true);
    return;
  }
  while (s.units.size() > match + 1) {
    warn(s, s.verb, "missing END PROGRAM " + unit(s).name);
    close_unit(s, false);
  }
  close_unit(s, true);
}

void warn_unterminated_exec(State& s) {
  warn(s, s.verb, "EXEC block without END-EXEC");
}

void end_exec_program(State& s) {
  if (s.exec_target == ExecTarget::literal) {
    add_literal_call(s, s.exec_kind, s.held.view());
  } else if (s.exec_target == ExecTarget::name) {
    add_call(s, s.exec_kind, {}, s.held.view());
  } else {
    add_call(s, CallKind::malformed, {}, {});
  }
}

// Ends the statement in progress where the text gives it no proper end:
// at a period or a PROGRAM-ID, and at the end of the source.
void break_statement(State& s) {
  switch (s.step) {
    case Step::call:
      add_call(s, CallKind::malformed, {}, {});
      break;
    case Step::call_word:
      add_call(s, CallKind::dynamic, {}, s.held.view());
      break;
    case Step::exec:
    case Step::exec_cics:
    case Step::exec_skip:
      warn_unterminated_exec(s);
      break;
    case Step::exec_program:
      warn_unterminated_exec(s);
      end_exec_program(s);
      break;
    case Step::program_id:
      warn(s, s.verb, "PROGRAM-ID without a name");
      break;
    case Step::end_program:
      end_program(s, {});
      break;
    case Step::data_value_tail:
      add_value(s, s.value.view(), s.verb);
      break;
    default:
      break;
  }
  s.step = Step::free;
}

void start_statement(State& s, Step step, const Token& token) {
  s.step = step;
  s.verb = token.position;
  s.depth = 0;
  s.qualifier_next = false;
  s.period_seen = false;
}

bool is_word(const Token& t) { return t.kind == TokenKind::word; }

// The keywords that take_free acts on; no other token in Step::free
// does anything unless it follows a period.
bool opens_statement(Keyword k) {
  switch (k) {
    case Keyword::call:
    case Keyword::exec:
    case Keyword::move:
    case Keyword::entry:
    case Keyword::end:
    case Keyword::data:
    case Keyword::other_division:
    case Keyword::procedure:
    case Keyword::program_id:
      return true;
    default:
      return false;
  }
}

// A data entry that starts with `level`, a level number: its data name
// comes next, or it is skipped to its period.
void start_data_entry(State& s, std::string_view level_number) {
  int level = 0;
  for (char c : level_number) level = level * 10 + (c - '0');
  const bool described =
      (level >= 1 && level <= 49) || level == 77 || level == 78;
  s.step = described ? Step::data_name : Step::data_skip;
  s.data_named = false;
}

// A token of no statement the scanner reads, or the first of one.
void take_free(State& s, const Token& token) {
  if (token.kind != TokenKind::word) return;
  if (s.entry_start && !unit(s).in_procedure && is_level_number(token.text)) {
    start_data_entry(s, token.text);
    return;
  }
  switch (s.keyword) {
    case Keyword::call:
      if (!s.outside_procedure) start_statement(s, Step::call, token);
      return;
    case Keyword::exec:
      start_statement(s, Step::exec, token);
      return;
    case Keyword::move:
      start_statement(s, Step::move_sender, token);
      return;
    case Keyword::entry:
      // `SET pointer TO ENTRY 'name'` names a program; it is no ENTRY
      // statement of this unit.
      if (s.previous != Keyword::to) start_statement(s, Step::entry, token);
      return;
    case Keyword::end:
      start_statement(s, Step::after_end, token);
      return;
    case Keyword::data:
    case Keyword::other_division:
      s.step = Step::after_data;
      return;
    case Keyword::procedure:
      s.step = Step::after_procedure;
      return;
    default:
      return;
  }
}

// Handles the token in the current step. False: the step is over and the
// token is to be read again from Step::free.
bool take_in_step(State& s, const Token& token) {
  const bool word = is_word(token);
  const Keyword k = word ? s.keyword : Keyword::none;
  switch (s.step) {
    case Step::free:
      take_free(s, token);
      return true;

    case Step::after_data:
    case Step::after_procedure:
      if (k == Keyword::division) {
        unit(s).in_procedure = s.step == Step::after_procedure;
        s.outside_procedure = s.step == Step::after_data;
        s.step = Step::free;
        return true;
      }
      s.step = Step::free;
      return false;

    case Step::after_end:
      if (k == Keyword::program) {
        s.step = Step::end_program;
        return true;
      }
      s.step = Step::free;
      return false;

    case Step::program_id:
      if (token.kind == TokenKind::period && !s.period_seen) {
        s.period_seen = true;
        return true;
      }
      if ((word && (s.word_class & (STATEMENT_WORD | HEADER_WORD)) == 0) ||
          token.kind == TokenKind::literal) {
        const std::string_view name = word
                                          ? std::string_view(token.text)
                                          : without_trailing_blanks(token.text);
        if (!name.empty()) {
          warn_if_cut(s, token);
          open_unit(s, name);
          s.step = Step::program_id_tail;
          return true;
        }
      }
      break_statement(s);
      return false;

    case Step::program_id_tail:
      if (k == Keyword::is || k == Keyword::program_id_clause ||
          k == Keyword::program) {
        return true;
      }
      if (k == Keyword::as) {
        s.step = Step::program_id_as;
        return true;
      }
      s.step = Step::free;
      return false;

    case Step::program_id_as:
      if (token.kind == TokenKind::literal) {
        add_entry(s, token.text);
        s.step = Step::program_id_tail;
        return true;
      }
      s.step = Step::free;
      return false;

    case Step::end_program:
      if (word || token.kind == TokenKind::literal) {
        end_program(s, word ? std::string_view(token.text)
                            : without_trailing_blanks(token.text));
        s.step = Step::free;
        return true;
      }
      break_statement(s);
      return false;

    case Step::entry:
      if (token.kind == TokenKind::literal) {
        add_entry(s, token.text);
        s.step = Step::free;
        return true;
      }
      s.step = Step::free;
      return false;

    case Step::call:
      if (token.kind == TokenKind::literal) {
        warn_if_cut(s, token);
        add_literal_call(s, CallKind::call, token.text);
        s.step = Step::free;
        return true;
      }
      if (token.kind == TokenKind::other_literal) {
        add_call(s, CallKind::malformed, {}, {});
        s.step = Step::free;
        return true;
      }
      if (k == Keyword::call_convention) return true;
      if (!word || (s.word_class & STATEMENT_WORD) != 0) {
        add_call(s, CallKind::malformed, {}, {});
        s.step = Step::free;
        return false;
      }
      warn_if_cut(s, token);
      hold_text(s.held, token.text);
      s.step = Step::call_word;
      return true;

    case Step::call_word:
      if (token.kind == TokenKind::literal) {
        warn_if_cut(s, token);
        add_literal_call(s, CallKind::call, token.text);
        s.step = Step::free;
        return true;
      }
      add_call(s, CallKind::dynamic, {}, s.held.view());
      s.step = Step::free;
      return false;

    case Step::exec:
      if (k == Keyword::cics) {
        s.step = Step::exec_cics;
        return true;
      }
      s.step = Step::exec_skip;
      return take_in_step(s, token);

    case Step::exec_cics:
      if ((k == Keyword::link || k == Keyword::xctl) && !s.outside_procedure) {
        s.step = Step::exec_program;
        s.exec_kind = k == Keyword::link ? CallKind::link : CallKind::xctl;
        s.exec_target = ExecTarget::none;
        s.program_option = false;
        s.program_open = false;
        return true;
      }
      s.step = Step::exec_skip;
      return take_in_step(s, token);

    case Step::exec_program:
      if (k == Keyword::end_exec) {
        end_exec_program(s);
        s.step = Step::free;
        return true;
      }
      if (token.kind == TokenKind::period || k == Keyword::exec ||
          k == Keyword::program_id) {
        break_statement(s);
        return false;
      }
      if (s.program_open) {
        s.program_open = false;
        if (token.kind == TokenKind::literal || word) warn_if_cut(s, token);
        if (token.kind == TokenKind::literal) {
          s.exec_target = ExecTarget::literal;
          hold_text(s.held, token.text);
        } else if (word) {
          s.exec_target = ExecTarget::name;
          hold_text(s.held, token.text);
        }
      }
      if (token.kind == TokenKind::open_parenthesis) {
        ++s.depth;
        if (s.program_option && s.depth == 1) s.program_open = true;
      } else if (token.kind == TokenKind::close_parenthesis) {
        if (s.depth > 0) --s.depth;
      }
      s.program_option = s.depth == 0 && k == Keyword::program &&
                         s.exec_target == ExecTarget::none;
      return true;

    case Step::exec_skip:
      if (k == Keyword::end_exec) {
        s.step = Step::free;
        return true;
      }
      if (token.kind == TokenKind::period || k == Keyword::exec ||
          k == Keyword::program_id) {
        break_statement(s);
        return false;
      }
      return true;

    case Step::move_sender:
      if (token.kind == TokenKind::period ||
          (word && (s.word_class & STATEMENT_WORD) != 0)) {
        s.step = Step::free;
        return false;
      }
      s.step = Step::move_sender_tail;
      s.sender = Sender::other;
      s.joining = false;
      if (token.kind == TokenKind::literal) {
        s.sender = Sender::literal;
        hold_text(s.held, token.text);
      } else if (word && k != Keyword::corresponding &&
                 k != Keyword::function && k != Keyword::all) {
        s.sender = Sender::name;
        hold_text(s.held, token.text);
      }
      return true;

    case Step::move_sender_tail:
      if (token.kind == TokenKind::period) {
        s.step = Step::free;
        return false;
      }
      if (s.joining) {
        s.joining = false;
        if (token.kind == TokenKind::literal) {
          join_literal(s.held, token.text);
          return true;
        }
        s.sender = Sender::other;
      }
      if (s.sender == Sender::literal && word && token.text == "&") {
        s.joining = true;
        return true;
      }
      if (token.kind == TokenKind::open_parenthesis) {
        ++s.depth;
        return true;
      }
      if (token.kind == TokenKind::close_parenthesis) {
        if (s.depth > 0) --s.depth;
        return true;
      }
      if (s.depth > 0) return true;
      if (s.qualifier_next) {
        s.qualifier_next = false;
        return true;
      }
      if (k == Keyword::to) {
        s.step = Step::move_receivers;
        return true;
      }
      if (k == Keyword::of || k == Keyword::in) {
        s.qualifier_next = true;
        return true;
      }
      if (word && (s.word_class & STATEMENT_WORD) != 0) {
        s.step = Step::free;
        return false;
      }
      s.sender = Sender::other;
      return true;

    case Step::move_receivers:
      if (token.kind == TokenKind::open_parenthesis) {
        ++s.depth;
        return true;
      }
      if (token.kind == TokenKind::close_parenthesis) {
        if (s.depth > 0) --s.depth;
        return true;
      }
      if (token.kind == TokenKind::period) {
        s.step = Step::free;
        return false;
      }
      if (s.depth > 0) return true;
      if (!word) {
        s.step = Step::free;
        return false;
      }
      if (s.qualifier_next) {
        s.qualifier_next = false;
        return true;
      }
      if (k == Keyword::of || k == Keyword::in) {
        s.qualifier_next = true;
        return true;
      }
      if ((s.word_class & STATEMENT_WORD) != 0) {
        s.step = Step::free;
        return false;
      }
      add_receiver(s, token.text);
      return true;

    case Step::data_name:
      if (token.kind == TokenKind::period) {
        s.step = Step::free;
        return false;
      }
      s.step = Step::data_clauses;
      if (word && k != Keyword::filler && k != Keyword::value &&
          k != Keyword::picture) {
        hold_text(s.held, token.text);
        s.data_named = true;
        return true;
      }
      return take_in_step(s, token);

    case Step::data_clauses:
      if (token.kind == TokenKind::period || k == Keyword::procedure) {
        s.step = Step::free;
        return false;
      }
      if (k == Keyword::value) {
        s.verb = token.position;
        s.step = Step::data_value;
      }
      return true;

    case Step::data_value:
      if (k == Keyword::is || k == Keyword::are) return true;
      s.step = Step::data_clauses;
      if (token.kind != TokenKind::literal) return take_in_step(s, token);
      hold_text(s.value, token.text);
      s.joining = false;
      s.step = Step::data_value_tail;
      return true;

    case Step::data_value_tail:
      if (s.joining && token.kind == TokenKind::literal) {
        join_literal(s.value, token.text);
        s.joining = false;
        return true;
      }
      if (!s.joining && word && token.text == "&") {
        s.joining = true;
        return true;
      }
      add_value(s, s.value.view(), s.verb);
      s.step = Step::data_clauses;
      return false;

    case Step::data_skip:
      if (token.kind == TokenKind::period || k == Keyword::procedure) {
        s.step = Step::free;
        return false;
      }
      return true;
  }
  return true;
}

// True when the token changes nothing in the current step: most tokens
// of data entries and EXEC blocks. They skip take_in_step, whose
// switch and register saves cost more than this test.
inline bool passes_step(Step step, TokenKind kind, Keyword k) {
  switch (step) {
    case Step::data_clauses:
      return kind != TokenKind::period && k != Keyword::value &&
             k != Keyword::procedure;
    case Step::data_skip:
      return kind != TokenKind::period && k != Keyword::procedure;
    case Step::exec_skip:
      return kind != TokenKind::period && k != Keyword::end_exec &&
             k != Keyword::exec && k != Keyword::program_id;
    default:
      return false;
  }
}

// The fact stores the last scanner of this thread left, cleared: a source
// is scanned by a scanner of its own, and the next one starts with their
// storage rather than grow its tables and arena again.
thread_local std::vector<FactStore> spare_stores;

}  // namespace

StatementScanner::StatementScanner()
    : state(std::make_unique<StatementScannerState>()) {
  state->stores.swap(spare_stores);
}

StatementScanner::~StatementScanner() {
  if (!state || state->stores.size() < spare_stores.size()) return;
  for (FactStore& store : state->stores) clear_store(store);
  spare_stores.swap(state->stores);
}

void start_scan(StatementScanner& scanner, FileResult& result,
                const std::vector<std::string>& files,
                const std::vector<std::vector<CopySite>>& chains) {
  State& s = *scanner.state;
  std::vector<FactStore> stores = std::move(s.stores);
  s = State{};
  s.stores = std::move(stores);
  s.result = &result;
  s.files = &files;
  s.chains = &chains;
  push_unit(s);
}

void scan_token(StatementScanner& scanner, const Token& token) {
  State& s = *scanner.state;
  const bool word = token.kind == TokenKind::word;
  std::uint8_t word_class = 0;
  if (word) {
    word_class = token.word_class != 0 ? token.word_class
                                       : scanner_word_class(token.text);
  }
  const auto keyword = static_cast<Keyword>(word_class & KEYWORD_BITS);
  s.keyword = keyword;
  s.word_class = word_class;
  // Most tokens stand between the statements the scanner reads and open
  // none: they cost only this test. A word after a period may be a level
  // number. (The test reads `keyword`, not the field just written: a
  // wider load of the fields around it would wait for that store.)
  if (!opens_statement(keyword) && s.step == Step::free &&
      !(word && s.entry_start)) {
  } else if (keyword == Keyword::program_id) {
    if (s.step != Step::free) break_statement(s);
    start_statement(s, Step::program_id, token);
  } else if (passes_step(s.step, token.kind, keyword)) {
  } else if (token.kind == TokenKind::period &&
             (s.step == Step::data_clauses || s.step == Step::data_skip)) {
    // The period of a data entry ends it, and does nothing in Step::free.
    s.step = Step::free;
  } else if (word && s.step == Step::free && s.entry_start &&
             !unit(s).in_procedure && is_level_number(token.text)) {
    // A data entry's level number, as take_free reads it.
    start_data_entry(s, token.text);
  } else {
    while (!take_in_step(s, token)) {
    }
  }
  s.entry_start = token.kind == TokenKind::period;
  s.previous = keyword;
}

void finish_scan(StatementScanner& scanner) {
  State& s = *scanner.state;
  break_statement(s);
  // Only the last unit of a file may end without END PROGRAM, and only
  // when no unit stands inside it.
  bool innermost = true;
  while (s.units.size() > 1 || unit(s).named) {
    const UnitFrame& frame = unit(s);
    if (frame.named && (!innermost || !frame.children.empty())) {
      const FilePlace& at = s.result->programs[frame.program].defined_at;
      s.result->warnings.push_back(
          Warning{at.file, at.line, "missing END PROGRAM " + frame.name, {}});
    }
    innermost = false;
    const bool outermost = s.units.size() == 1;
    close_unit(s, false);
    if (outermost) break;
  }
  if (!unit(s).named) close_unit(s, false);
  if (s.expansions.empty()) return;
  std::sort(
      s.expansions.begin(), s.expansions.end(),
      [](const Expansion& a, const Expansion& b) { return a.call < b.call; });
  std::vector<CallRecord> calls;
  calls.reserve(s.result->calls.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < s.result->calls.size(); ++i) {
    calls.push_back(std::move(s.result->calls[i]));
    if (next == s.expansions.size() || s.expansions[next].call != i) continue;
    for (Resolved& r : s.expansions[next].more) {
      CallRecord copy = calls.back();
      copy.target = std::move(r.target);
      copy.resolved_from = std::move(r.resolved_from);
      calls.push_back(std::move(copy));
    }
    ++next;
  }
  s.result->calls = std::move(calls);
  s.expansions.clear();
}

namespace {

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

std::uint8_t scanner_word_class(std::string_view word) {
  std::uint8_t word_class = WORD_CLASSIFIED;
  if (starts_end_word(word)) word_class |= STATEMENT_WORD;
  if (word.size() < 2 || word.size() > LONGEST_TABLE_WORD ||
      (WORD_STARTS[word.size()] >> (word[0] & 0x1F) & 1) == 0) {
    return word_class;
  }
  return listed_word_class(word, word_class);
}

std::string file_base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t period = name.find('.');
  if (period != 0 && period != std::string_view::npos) {
    name = name.substr(0, period);
  }
  return std::string(name);
}

}  // namespace tabulon
