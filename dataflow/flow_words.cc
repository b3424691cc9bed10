/*
 * Gives a token's text its FlowWord and a FlowWord its bits and text, from tables worked out at
 * compile time. FLOW_WORD_TEXTS is the single source: WORD_BITS and BUCKETS are derived from it,
 * and flow_word_text reads it directly. A lookup picks a bucket by size and first byte, compares
 * packed keys within it, and falls back to the END- prefix when no listed word matches. The
 * numbering of the enum ties the tables together, so the rows must follow its order, which the
 * static_asserts enforce.
 */
#include "dataflow/flow_words.h"

#include <array>
#include <iterator>

#include "dataflow/word_text.h"
#include "model/word_bits.h"

namespace tabulon {
namespace {

// One row of the list. A row without bits is a word that the builder only compares by its code,
// and FLOW_END is left out here because WORD_BITS derives it.
struct Listed {
  std::string_view text;
  FlowWord word = FlowWord::none;
  std::uint8_t bits = 0;
};

constexpr std::uint8_t VERB = FLOW_VERB;
constexpr std::uint8_t IO_VERB = FLOW_VERB | FLOW_IO;
constexpr std::uint8_t CONTROL = FLOW_VERB | FLOW_CONTROL;
constexpr std::uint8_t QUIET = FLOW_VERB | FLOW_QUIET;
// The bits add up: CLOSE is a verb (0x01), quiet (0x40) and I/O (0x08), so 0x49.
constexpr std::uint8_t QUIET_IO = QUIET | FLOW_IO;
constexpr std::uint8_t PHRASE = FLOW_PHRASE;

// The listed words in FlowWord order from FlowWord::ampersand on, with
// their bits (FLOW_END is added from the text). The verbs are those that
// begin a statement; the phrase words those that open a phrase a
// statement may or may not run; the I/O verbs those at which a
// DECLARATIVES section may run.
constexpr Listed FLOW_WORD_TEXTS[] = {
    {"&", FlowWord::ampersand},
    {"ABCODE", FlowWord::abcode},
    {"ABEND", FlowWord::abend},
    {"ACCEPT", FlowWord::accept, VERB},
    {"ADD", FlowWord::add, VERB},
    {"ADDRESS", FlowWord::address},
    {"AFTER", FlowWord::after},
    {"ALL", FlowWord::all},
    {"ALLOCATE", FlowWord::allocate, VERB},
    {"ALTER", FlowWord::alter, CONTROL},
    {"AT", FlowWord::at, PHRASE},
    {"BY", FlowWord::by},
    {"CALL", FlowWord::call, CONTROL},
    {"CANCEL", FlowWord::cancel, QUIET},
    {"CDECL", FlowWord::cdecl},
    {"CICS", FlowWord::cics},
    {"CLOSE", FlowWord::close, QUIET_IO},
    {"COMMIT", FlowWord::commit, QUIET},
    {"COMPUTE", FlowWord::compute, VERB},
    {"CONTENT", FlowWord::content},
    {"CONTINUE", FlowWord::continue_, QUIET},
    {"CORR", FlowWord::corr},
    {"CORRESPONDING", FlowWord::corresponding},
    {"CYCLE", FlowWord::cycle},
    {"DATASET", FlowWord::dataset},
    {"DECLARATIVES", FlowWord::declaratives},
    {"DEFAULT", FlowWord::default_},
    {"DELETE", FlowWord::delete_, QUIET_IO},
    {"DEPENDING", FlowWord::depending},
    {"DISABLE", FlowWord::disable, VERB},
    {"DISPLAY", FlowWord::display, QUIET},
    {"DIVIDE", FlowWord::divide, VERB},
    {"DIVISION", FlowWord::division},
    {"DOWN", FlowWord::down},
    {"ELSE", FlowWord::else_, FLOW_BRANCH},
    {"ENABLE", FlowWord::enable, VERB},
    {"END", FlowWord::end},
    {"END-EVALUATE", FlowWord::end_evaluate},
    {"END-EXEC", FlowWord::end_exec},
    {"END-IF", FlowWord::end_if},
    {"END-OF-PAGE", FlowWord::end_of_page, PHRASE},
    {"END-PERFORM", FlowWord::end_perform},
    {"ENTRY", FlowWord::entry, CONTROL},
    {"EOP", FlowWord::eop, PHRASE},
    {"EVALUATE", FlowWord::evaluate, VERB},
    {"EXCEPTION", FlowWord::exception, PHRASE},
    {"EXEC", FlowWord::exec, CONTROL},
    {"EXECUTE", FlowWord::execute, CONTROL},
    {"EXHIBIT", FlowWord::exhibit, QUIET},
    {"EXIT", FlowWord::exit, CONTROL},
    {"FASTCALL", FlowWord::fastcall},
    {"FILE", FlowWord::file},
    {"FILLER", FlowWord::filler},
    {"FOREVER", FlowWord::forever},
    {"FREE", FlowWord::free, VERB},
    {"FROM", FlowWord::from},
    {"FROMLENGTH", FlowWord::fromlength},
    {"FUNCTION", FlowWord::function},
    {"GENERATE", FlowWord::generate, VERB},
    {"GO", FlowWord::go, CONTROL},
    {"GOBACK", FlowWord::goback, CONTROL},
    {"HANDLE", FlowWord::handle},
    {"IF", FlowWord::if_, VERB},
    {"IGNORE", FlowWord::ignore},
    {"IN", FlowWord::in},
    {"INITIALIZE", FlowWord::initialize, VERB},
    {"INITIATE", FlowWord::initiate, VERB},
    {"INSPECT", FlowWord::inspect, VERB},
    {"INVALID", FlowWord::invalid, PHRASE},
    {"INVOKE", FlowWord::invoke, VERB},
    {"IS", FlowWord::is},
    {"ITEM", FlowWord::item},
    {"JSON", FlowWord::json, VERB},
    {"KEYLENGTH", FlowWord::keylength},
    {"LABEL", FlowWord::label},
    {"LENGTH", FlowWord::length},
    {"LINK", FlowWord::link},
    {"MAP", FlowWord::map},
    {"MAPSET", FlowWord::mapset},
    {"MERGE", FlowWord::merge, CONTROL},
    {"METHOD", FlowWord::method},
    {"MOVE", FlowWord::move, VERB},
    {"MULTIPLY", FlowWord::multiply, VERB},
    {"NEXT", FlowWord::next, VERB},
    {"NOT", FlowWord::not_, PHRASE},
    {"OF", FlowWord::of},
    {"OMITTED", FlowWord::omitted},
    {"ON", FlowWord::on, PHRASE},
    {"OPEN", FlowWord::open, QUIET_IO},
    {"OTHER", FlowWord::other},
    {"OVERFLOW", FlowWord::overflow, PHRASE},
    {"PARAGRAPH", FlowWord::paragraph},
    {"PASCAL", FlowWord::pascal},
    {"PERFORM", FlowWord::perform, CONTROL},
    {"POP", FlowWord::pop},
    {"PROCEDURE", FlowWord::procedure},
    {"PROGRAM", FlowWord::program},
    {"PURGE", FlowWord::purge, VERB},
    {"PUSH", FlowWord::push},
    {"QNAME", FlowWord::qname},
    {"QUEUE", FlowWord::queue},
    {"RAISE", FlowWord::raise, VERB},
    {"READ", FlowWord::read, IO_VERB},
    {"READY", FlowWord::ready, QUIET},
    {"RECEIVE", FlowWord::receive, VERB},
    {"REFERENCE", FlowWord::reference},
    {"RELEASE", FlowWord::release, QUIET_IO},
    {"REPLACING", FlowWord::replacing},
    {"RESET", FlowWord::reset, QUIET},
    {"RESUME", FlowWord::resume, VERB},
    {"RETURN", FlowWord::return_, IO_VERB},
    {"RETURNING", FlowWord::returning},
    {"REWRITE", FlowWord::rewrite, QUIET_IO},
    {"RIDFLD", FlowWord::ridfld},
    {"ROLLBACK", FlowWord::rollback, QUIET},
    {"RUN", FlowWord::run},
    {"SEARCH", FlowWord::search, VERB},
    {"SECTION", FlowWord::section},
    {"SEND", FlowWord::send, VERB},
    {"SENTENCE", FlowWord::sentence},
    {"SERVICE", FlowWord::service, VERB},
    {"SET", FlowWord::set, VERB},
    {"SIZE", FlowWord::size, PHRASE},
    {"SORT", FlowWord::sort, CONTROL},
    {"SPACE", FlowWord::space},
    {"SPACES", FlowWord::spaces},
    {"SQL", FlowWord::sql},
    {"START", FlowWord::start, QUIET_IO},
    {"STATIC", FlowWord::static_},
    {"STDCALL", FlowWord::stdcall},
    {"STOP", FlowWord::stop, CONTROL},
    {"STRING", FlowWord::string, VERB},
    {"SUBTRACT", FlowWord::subtract, VERB},
    {"SUPPRESS", FlowWord::suppress, VERB},
    {"SYSID", FlowWord::sysid},
    {"TERMINATE", FlowWord::terminate, VERB},
    {"TERMID", FlowWord::termid},
    {"TEST", FlowWord::test},
    {"THEN", FlowWord::then},
    {"THROUGH", FlowWord::through},
    {"THRU", FlowWord::thru},
    {"TIMES", FlowWord::times},
    {"TO", FlowWord::to},
    {"TRANSFORM", FlowWord::transform, VERB},
    {"TRANSID", FlowWord::transid},
    {"TRUE", FlowWord::true_},
    {"UNLOCK", FlowWord::unlock, QUIET},
    {"UNSTRING", FlowWord::unstring, VERB},
    {"UNTIL", FlowWord::until},
    {"UP", FlowWord::up},
    {"USE", FlowWord::use, QUIET},
    {"USING", FlowWord::using_},
    {"VALIDATE", FlowWord::validate, VERB},
    {"VALUE", FlowWord::value},
    {"VARYING", FlowWord::varying},
    {"WHEN", FlowWord::when, FLOW_BRANCH},
    {"WINAPI", FlowWord::winapi},
    {"WITH", FlowWord::with},
    {"WRITE", FlowWord::write, QUIET_IO},
    {"XCTL", FlowWord::xctl},
    {"XML", FlowWord::xml, VERB},
    {"ZERO", FlowWord::zero},
    {"ZEROES", FlowWord::zeroes},
    {"ZEROS", FlowWord::zeros},
};

// Row k of the list is the FlowWord numbered FIRST_LISTED + k. The offset is 2, for none and
// end_other, which have no text.
constexpr std::size_t FIRST_LISTED =
    static_cast<std::size_t>(FlowWord::ampersand);
constexpr std::size_t WORD_COUNT = FIRST_LISTED + std::size(FLOW_WORD_TEXTS);
// Holds only while zeros is the last enumerator and each one from ampersand on has a row. A word
// added to the enum alone, or to the list alone, stops the build here.
static_assert(WORD_COUNT == static_cast<std::size_t>(FlowWord::zeros) + 1,
              "one text per FlowWord");
// The count alone would let two swapped rows through, and then flow_word_text and WORD_BITS, which
// index by number, would answer for the wrong word.
static_assert(
    [] {
      for (std::size_t k = 0; k < std::size(FLOW_WORD_TEXTS); ++k) {
        if (static_cast<std::size_t>(FLOW_WORD_TEXTS[k].word) !=
            FIRST_LISTED + k) {
          return false;
        }
      }
      return true;
    }(),
    "the texts in the order of FlowWord");

// The hyphen is part of the test, so END and ENDIF do not pass, while END-OF-PAGE does although it
// closes no statement.
constexpr bool starts_with_end(std::string_view text) {
  return starts_with_word(text, "END-");
}

// Indexed by FlowWord. The entry of none stays 0, end_other has no row and is set by hand, and
// END-OF-PAGE combines its listed FLOW_PHRASE with the derived FLOW_END to make 0x06.
constexpr std::array<std::uint8_t, WORD_COUNT> WORD_BITS = [] {
  std::array<std::uint8_t, WORD_COUNT> bits{};
  bits[static_cast<std::size_t>(FlowWord::end_other)] = FLOW_END;
  for (std::size_t k = 0; k < std::size(FLOW_WORD_TEXTS); ++k) {
    const Listed& l = FLOW_WORD_TEXTS[k];
    bits[FIRST_LISTED + k] = l.bits | (starts_with_end(l.text) ? FLOW_END : 0);
  }
  return bits;
}();

// The longest text that is looked up in the buckets. The longest listed word, CORRESPONDING, has
// 13 bytes; one of more than 16 would index past the count array while BUCKETS is built, which a
// constant expression does not allow.
constexpr std::size_t LONGEST = 16;

// The listed words by size and the low five bits of their first byte (a
// letter's place in the alphabet in either case): a bucket holds a few
// words at most, and most names fall in a bucket of none or one.
constexpr std::size_t bucket_of(std::size_t size, char first) {
  // IF and if share a bucket: the size 2 gives 64, and 0x49 and 0x69 both leave 9, so 73. Bytes
  // that are no letters can land there too, so a bucket only narrows the search and the key
  // compare decides.
  return size * 32 + (static_cast<unsigned char>(first) & 0x1FU);
}

// Sizes 0 to 16 with 32 first-byte classes each, 544 buckets.
constexpr std::size_t BUCKET_COUNT = (LONGEST + 1) * 32;

// Bucket b holds the slots from starts[b] up to, not including, starts[b + 1]; the extra last
// entry gives the last bucket its end. keys and words run in parallel, the packed text and the
// FlowWord number of the same slot.
struct Buckets {
  std::array<std::uint8_t, BUCKET_COUNT + 1> starts{};
  std::array<WordBits, std::size(FLOW_WORD_TEXTS)> keys{};
  std::array<std::uint8_t, std::size(FLOW_WORD_TEXTS)> words{};
};

// A counting sort of the rows by bucket: count each bucket, turn the counts into start offsets,
// then place each row in the next free slot of its bucket.
constexpr Buckets BUCKETS = [] {
  Buckets b;
  std::array<std::uint8_t, BUCKET_COUNT + 1> count{};
  for (const Listed& l : FLOW_WORD_TEXTS)
    ++count[bucket_of(l.text.size(), l.text[0])];
  std::size_t at = 0;
  // Goes one step past the last bucket, so that its end, the number of all rows, is stored too.
  for (std::size_t k = 0; k <= BUCKET_COUNT; ++k) {
    b.starts[k] = static_cast<std::uint8_t>(at);
    if (k < BUCKET_COUNT) at += count[k];
  }
  // The placing advances a copy, since starts itself must keep pointing at the first slot of each
  // bucket.
  std::array<std::uint8_t, BUCKET_COUNT + 1> fill = b.starts;
  for (std::size_t k = 0; k < std::size(FLOW_WORD_TEXTS); ++k) {
    const Listed& l = FLOW_WORD_TEXTS[k];
    const std::size_t slot = fill[bucket_of(l.text.size(), l.text[0])]++;
    b.keys[slot] = keyword_bits(l.text);
    b.words[slot] = static_cast<std::uint8_t>(FIRST_LISTED + k);
  }
  return b;
}();

// Slots and FlowWord numbers are stored in single bytes. With at most 254 rows the highest number
// is 2 + 253 = 255, which still fits.
static_assert(std::size(FLOW_WORD_TEXTS) < 255);

}  // namespace

std::uint8_t flow_word_bits(FlowWord word) {
  return WORD_BITS[static_cast<std::size_t>(word)];
}

// The view points into the constant table, so it stays valid for the whole run. The two unlisted
// codes must be turned away first, or the subtraction would wrap.
std::string_view flow_word_text(FlowWord word) {
  const auto k = static_cast<std::size_t>(word);
  return k < FIRST_LISTED ? std::string_view()
                          : FLOW_WORD_TEXTS[k - FIRST_LISTED].text;
}

// The only listed word of one byte is &, so that size is settled without the table. An empty text
// or one over LONGEST skips the buckets and is judged by its prefix alone.
FlowWord flow_word(std::string_view text) {
  const std::size_t size = text.size();
  if (size == 1) return text[0] == '&' ? FlowWord::ampersand : FlowWord::none;
  if (size >= 2 && size <= LONGEST) {
    const std::size_t bucket = bucket_of(size, text[0]);
    const std::size_t from = BUCKETS.starts[bucket];
    const std::size_t to = BUCKETS.starts[bucket + 1];
    // In an empty bucket, where most data names end up, not even the key of the text is worked
    // out.
    if (from != to) {
      const WordBits key = word_bits(text);
      for (std::size_t k = from; k < to; ++k) {
        if (BUCKETS.keys[k] != key) continue;
        const auto word = static_cast<FlowWord>(BUCKETS.words[k]);
        // Only a listed word with a hyphen can take a CR for it.
        if ((flow_word_bits(word) & FLOW_END) != 0 &&
            !same_word(text, flow_word_text(word))) {
          // The text has the key of a listed word but not its bytes, so it is left to the prefix
          // test: END\rIF ends as none, END-OF\rPAGE as end_other. FLOW_END can stand for "has a
          // hyphen" because the five hyphenated words in the list all start with END-. A listed
          // word with a hyphen elsewhere would pass this check by, and the condition would have to
          // cover it.
          break;
        }
        return word;
      }
    }
  }
  // Reached when no listed word matched, so END-CALL becomes end_other while END-IF has already
  // been returned under its own code.
  return starts_with_end(text) ? FlowWord::end_other : FlowWord::none;
}

// Needs neither buckets nor packed keys, and no size limit, so a mistake in those shows up as a
// difference from flow_word. The prefix test is shared by both, so comparing the two cannot reveal
// a mistake in it.
FlowWord plain_flow_word(std::string_view text) {
  for (std::size_t k = 0; k < std::size(FLOW_WORD_TEXTS); ++k) {
    if (same_word(text, FLOW_WORD_TEXTS[k].text)) {
      return static_cast<FlowWord>(FIRST_LISTED + k);
    }
  }
  return starts_with_end(text) ? FlowWord::end_other : FlowWord::none;
}

}  // namespace tabulon
