#include "bench/corpus.h"

#include <cstdio>
#include <iterator>

namespace tabulon {
namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // A number in [0, bound), bound > 0.
  std::uint32_t below(std::uint32_t bound) {
    return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32);
  }

  // True with a chance of per_mille / 1000.
  bool chance(std::uint32_t per_mille) { return below(1000) < per_mille; }

  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

constexpr const char* DATA_NAMES[] = {
    "WS-AMOUNT",   "WS-TOTAL",       "WS-COUNTER",  "WS-INDEX",
    "WS-STATUS",   "WS-CUSTOMER-ID", "WS-ORDER-NO", "WS-BALANCE",
    "WS-RATE",     "WS-DATE",        "WK-AREA",     "WK-KEY",
    "LK-PARM",     "CUST-NAME",      "ORDER-QTY",   "ITEM-PRICE",
    "WS-EOF-FLAG", "WS-RETURN-CODE", "TAX-AMOUNT",  "NET-AMOUNT"};
constexpr const char* IDENTIFIER_CALLEES[] = {
    "WS-PGM-NAME", "WS-SUBPGM", "WK-CALLEE", "WS-ROUTINE-NAME", "LK-TARGET"};
constexpr const char* VERBS[] = {"ADD", "SUBTRACT", "MULTIPLY"};
constexpr const char* COMMENT_WORDS[] = {
    "PROCESS", "THE",    "NEXT",   "RECORD", "CHECK", "CUSTOMER",
    "ORDER",   "TOTALS", "UPDATE", "MASTER", "FILE",  "AND",
    "WRITE",   "REPORT", "LINE",   "FOR",    "EACH",  "ITEM"};
constexpr const char* CONDITIONS[] = {"= ZERO", "> 100",      "NOT = SPACES",
                                      "= 'Y'",  "< WS-TOTAL", "= HIGH-VALUES"};

class ProgramWriter {
 public:
  ProgramWriter(std::string& out, const ProgramShape& shape,
                const std::vector<std::string>& names, Random& random)
      : out_(out), shape_(shape), names_(names), random_(random) {}

  std::size_t lines() const { return line_count_; }

  // One line: the sequence area, the indicator, then the text as given
  // (from column 8 on).
  void line(char indicator, std::string_view text) {
    begin(indicator);
    out_.append(text);
    end();
  }

  // A line that starts with a TAB instead of the sequence and indicator
  // areas, so that its text stands at column 9.
  void tab_line(std::string_view text) {
    out_.push_back('\t');
    out_.append(text);
    end();
  }

  void header(std::string_view program_id) {
    line(' ', "IDENTIFICATION DIVISION.");
    line(' ', std::string("PROGRAM-ID. ").append(program_id).append("."));
    line('*', " GENERATED FOR THE THROUGHPUT BENCHMARK.");
    line(' ', "ENVIRONMENT DIVISION.");
    line(' ', "DATA DIVISION.");
    line(' ', "WORKING-STORAGE SECTION.");
    for (const char* name : DATA_NAMES) {
      char text[80];
      std::snprintf(text, sizeof text, "01  %-16s PIC S9(7)V99 COMP-3.", name);
      line(' ', text);
    }
    for (const char* name : IDENTIFIER_CALLEES) {
      char text[80];
      std::snprintf(text, sizeof text, "01  %-16s PIC X(8) VALUE '%s'.", name,
                    called_name().c_str());
      line(' ', text);
    }
    line(' ', "PROCEDURE DIVISION.");
    // Every program calls at least once, however small it is.
    call_line();
  }

  // One line of the procedure body, drawn by kind.
  void body_line() {
    const std::uint32_t roll = random_.below(1000);
    if (roll < 35) {
      call_line();
    } else if (roll < 115) {
      comment_line();
    } else if (roll < 135) {
      line(' ', "");
    } else if (roll < 200) {
      paragraph_line();
    } else if (roll < 210) {
      long_line();
    } else if (roll < 215) {
      near_miss_line();
    } else if (roll < 220) {
      line('D', std::string("    DISPLAY '") + word(DATA_NAMES) + "'");
    } else if (roll < 270) {
      tab_line(statement());
    } else {
      line(' ', indent() + statement());
    }
  }

 private:
  void begin(char indicator) {
    if (shape_.sequence_numbers) {
      char number[8];
      sequence_ = (sequence_ + 10) % 1'000'000;
      std::snprintf(number, sizeof number, "%06u", sequence_);
      out_.append(number, 6);
    } else {
      out_.append(6, ' ');
    }
    out_.push_back(indicator);
  }

  void end() {
    if (shape_.crlf) out_.push_back('\r');
    out_.push_back('\n');
    ++line_count_;
  }

  template <std::size_t N>
  std::string word(const char* const (&items)[N]) {
    return random_.pick(items);
  }

  // Skewed towards the front of the pool: a few programs are called very
  // often, most of them rarely.
  std::string called_name() {
    const std::uint64_t u = random_.below(1u << 16);
    const std::size_t index = (u * u * names_.size()) >> 32;
    return names_[index];
  }

  // Area B, nested one to three levels deep.
  std::string indent() { return std::string(4 + 4 * random_.below(3), ' '); }

  // A data name, sometimes qualified by its group.
  std::string operand() {
    std::string name = word(DATA_NAMES);
    if (random_.chance(500)) name += " OF WK-AREA";
    return name;
  }

  void call_line() {
    std::string text = "CALL ";
    const std::uint32_t kind = random_.below(100);
    if (kind < 45) {
      text += "'" + called_name() + "'";
    } else if (kind < 70) {
      text += "\"" + called_name() + "\"";
    } else {
      text += word(IDENTIFIER_CALLEES);
    }
    if (random_.chance(600)) {
      text += " USING " + word(DATA_NAMES);
      if (random_.chance(400)) text += " " + word(DATA_NAMES);
    }
    if (random_.chance(500)) text += ".";
    // A CALL after a TAB is one that the usual grep one-liner misses.
    if (random_.chance(120)) {
      tab_line(indent() + text);
    } else {
      line(' ', indent() + text);
    }
  }

  void comment_line() {
    std::string text;
    const unsigned words = 4 + random_.below(8);
    for (unsigned i = 0; i < words; ++i) {
      text += " ";
      text += word(COMMENT_WORDS);
    }
    line('*', text);
  }

  void paragraph_line() {
    char text[40];
    std::snprintf(text, sizeof text, "P%04u-%s.", random_.below(10000),
                  random_.pick(COMMENT_WORDS));
    line(' ', text);
  }

  // A DISPLAY of a long literal: the line runs past column 80, so a
  // reader of 80-column records delivers it as two records.
  void long_line() {
    std::string text = "    DISPLAY '";
    const unsigned words = 14 + random_.below(8);
    for (unsigned i = 0; i < words; ++i) {
      if (i > 0) text += " ";
      text += word(COMMENT_WORDS);
    }
    text += "'.";
    line(' ', text);
  }

  // Lines that hold CALL but are no CALL statement of fixed format.
  void near_miss_line() {
    switch (random_.below(3)) {
      case 0:
        line(' ', "    IF " + word(DATA_NAMES) + " " + word(CONDITIONS) +
                      " CALL '" + called_name() + "'");
        break;
      case 1:
        line(' ', "    call '" + called_name() + "'");
        break;
      default:
        line(' ', "    MOVE 'CALL' TO " + word(DATA_NAMES));
        break;
    }
  }

  std::string statement() {
    const std::string a = operand();
    const std::string b = operand();
    switch (random_.below(10)) {
      case 0:
      case 1:
      case 2:
        return "MOVE " + a + " TO " + b;
      case 3:
        return "IF " + a + " " + word(CONDITIONS);
      case 4:
        return "END-IF";
      case 5:
        return word(VERBS) + " " + a + " TO " + b;
      case 6:
        return "PERFORM P" + std::to_string(random_.below(10000)) + "-" +
               word(COMMENT_WORDS);
      case 7:
        return "COMPUTE " + a + " = " + b + " * 2";
      case 8:
        return "MOVE\t" + a + " TO\t" + b + ".";
      default:
        return "ADD 1 TO " + a + ".";
    }
  }

  std::string& out_;
  const ProgramShape& shape_;
  const std::vector<std::string>& names_;
  Random& random_;
  unsigned sequence_ = 0;
  std::size_t line_count_ = 0;
};

}  // namespace

std::vector<std::string> make_name_pool(unsigned count, std::uint64_t seed) {
  static constexpr const char* PREFIXES[] = {"SUB",  "PGM",  "CUST", "ORDR",
                                             "INVT", "ACCT", "PAYR", "BILL",
                                             "SHIP", "STCK", "RPT",  "UTIL"};
  constexpr unsigned PREFIX_COUNT = std::size(PREFIXES);
  Random random(seed ^ 0x4E414D4553ULL);
  // A number unique within its prefix keeps the names distinct; four
  // digits with the longest prefix make exactly 8 characters.
  unsigned base[PREFIX_COUNT];
  for (unsigned& b : base) b = random.below(500);
  std::vector<std::string> pool;
  pool.reserve(count);
  for (unsigned k = 0; k < count; ++k) {
    const unsigned p = k % PREFIX_COUNT;
    char name[24];
    std::snprintf(name, sizeof name, "%s%04u", PREFIXES[p],
                  (base[p] + k / PREFIX_COUNT) % 10000);
    pool.emplace_back(name);
  }
  return pool;
}

ProgramShape program_shape(unsigned index) {
  return ProgramShape{index % 2 == 1, (index / 2) % 2 == 0};
}

std::size_t generate_program(std::string& text, std::string_view program_id,
                             unsigned index, std::uint64_t size,
                             std::uint64_t seed,
                             const std::vector<std::string>& names) {
  const ProgramShape shape = program_shape(index);
  Random random(seed * 0x100000001B3ULL + index);
  ProgramWriter writer(text, shape, names, random);
  text.clear();
  writer.header(program_id);
  while (text.size() < size) writer.body_line();
  return writer.lines();
}

}  // namespace tabulon
