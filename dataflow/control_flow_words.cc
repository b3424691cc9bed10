/*
 * Classifies words by their text and reads short unsigned integers. Verbs are looked up in a
 * sorted table through an index by first letter built at compile time, so a word is compared only
 * with the verbs that share its letter; the phrase and I/O tests go through short lists.
 */
#include "dataflow/control_flow_build.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tabulon::flow_build {

namespace {

// Words that begin a statement, in word_less order.
constexpr std::string_view VERBS[] = {
    "ACCEPT",   "ADD",        "ALLOCATE", "ALTER",    "CALL",
    "CANCEL",   "CLOSE",      "COMMIT",   "COMPUTE",  "CONTINUE",
    "DELETE",   "DISABLE",    "DISPLAY",  "DIVIDE",   "ENABLE",
    "ENTRY",    "EVALUATE",   "EXEC",     "EXECUTE",  "EXHIBIT",
    "EXIT",     "FREE",       "GENERATE", "GO",       "GOBACK",
    "IF",       "INITIALIZE", "INITIATE", "INSPECT",  "INVOKE",
    "JSON",     "MERGE",      "MOVE",     "MULTIPLY", "NEXT",
    "OPEN",     "PERFORM",    "PURGE",    "RAISE",    "READ",
    "READY",    "RECEIVE",    "RELEASE",  "RESET",    "RESUME",
    "RETURN",   "REWRITE",    "ROLLBACK", "SEARCH",   "SEND",
    "SERVICE",  "SET",        "SORT",     "START",    "STOP",
    "STRING",   "SUBTRACT",   "SUPPRESS", "TERMINATE", "TRANSFORM",
    "UNLOCK",   "UNSTRING",   "USE",      "VALIDATE", "WRITE",
    "XML"};

// The index below counts each letter's verbs as one run, so a verb added out of order must stop
// the build.
static_assert(std::is_sorted(std::begin(VERBS), std::end(VERBS), word_less));

// Where the verbs of each first letter begin in VERBS.
constexpr std::array<std::uint8_t, 27> VERB_STARTS = [] {
  // The 27th entry is the end of Z, so letter + 1 is a valid index for every letter. A has four
  // verbs and B none: A starts at 0, B and C both at 4, and D at 10, after the six of C.
  std::array<std::uint8_t, 27> starts{};
  std::size_t k = 0;
  for (int letter = 0; letter < 26; ++letter) {
    starts[letter] = static_cast<std::uint8_t>(k);
    while (k < std::size(VERBS) && VERBS[k][0] - 'A' == letter) ++k;
  }
  starts[26] = static_cast<std::uint8_t>(k);
  return starts;
}();

}  // namespace

bool is_verb(std::string_view w) {
  // GO and IF are the shortest verbs and INITIALIZE the longest; a longer one added to VERBS would
  // need a higher limit here.
  if (w.size() < 2 || w.size() > 10) return false;
  const int letter = upper_byte(w[0]) - 'A';
  if (letter < 0 || letter >= 26) return false;
  for (std::size_t k = VERB_STARTS[letter]; k < VERB_STARTS[letter + 1]; ++k) {
    if (same_word(VERBS[k], w)) return true;
  }
  return false;
}

// Words that open a phrase a statement may or may not run.
bool is_phrase_word(std::string_view w) {
  return is_one_of(w, {"AT", "INVALID", "NOT", "EXCEPTION", "OVERFLOW",
                       "SIZE", "ON", "END-OF-PAGE", "EOP"});
}

bool is_end_word(std::string_view w) { return starts_with_word(w, "END-"); }

bool is_io_verb(std::string_view w) {
  return is_one_of(w, {"READ", "WRITE", "REWRITE", "DELETE", "START", "OPEN",
                       "CLOSE", "RETURN", "RELEASE"});
}

bool integer_text(std::string_view text, std::uint64_t& value) {
  // Twelve digits stay far below the limit of 64 bits, so the sum cannot overflow. On failure
  // value is not to be used: an empty text leaves it untouched, and 12X leaves 12 in it.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace tabulon::flow_build
