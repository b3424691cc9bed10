#include "bench/graph_tree.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace tabulon {
namespace {

constexpr unsigned PROGRAMS_PER_SYSTEM = 250;
// The first programs of a system are batch programs, the rest online.
constexpr unsigned BATCH_PER_SYSTEM = 150;
constexpr unsigned LOCAL_COPYBOOKS = 4;  // in each program directory
// Steps of a job, and so batch programs a job runs.
constexpr unsigned STEPS_PER_JOB = 10;
constexpr unsigned JOBS_PER_SYSTEM =
    (BATCH_PER_SYSTEM + STEPS_PER_JOB - 1) / STEPS_PER_JOB;
// Each system's jcl/ holds its jobs, its PROC and its .csd file.
constexpr unsigned JCL_FILES_PER_SYSTEM = JOBS_PER_SYSTEM + 2;
// Area A is column 8 of a fixed-format line, the last code column 72.
constexpr std::size_t FIXED_CODE_COLUMNS = 65;

class Random {
 public:
  explicit Random(std::uint64_t seed) : state(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, bound), bound > 0.
  unsigned below(unsigned bound) {
    return static_cast<unsigned>(((next() >> 32) * bound) >> 32);
  }
  bool chance(unsigned per_mille) { return below(1000) < per_mille; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state;
};

// The streams of two files must not overlap: consecutive states would
// give each file the stream of its neighbour shifted by one number.
std::uint64_t file_seed(const TreeShape& shape, std::size_t index) {
  Random mix(shape.seed);
  Random mixed(mix.next() ^ (index * 0xD6E8FEB86659FD93ULL));
  return mixed.next();
}

constexpr const char* SYSTEM_CODES[] = {
    "AC", "CU", "LN", "CD", "GL", "HR", "PY", "TR", "IN", "MK",
    "RT", "SV", "DP", "FX", "BR", "CL", "IV", "OR", "PR", "WH"};
constexpr std::size_t SYSTEM_CODE_COUNT = std::size(SYSTEM_CODES);
constexpr const char* LONG_WORDS[] = {"POSTING",   "BILLING",    "INQUIRY",
                                      "RECONCILE", "STATEMENT",  "TRANSFER",
                                      "INTEREST",  "AUDIT-TRAIL"};
constexpr const char* EXTERNAL_NAMES[] = {
    "CEE3ABD", "DSNTIAR",  "ILBOABN0", "MQOPEN",    "MQPUT",          "MQCLOSE",
    "CBLTDLI", "DATECONV", "OLDPGM01", "NOTINTREE", "VENDOR-LIB-SORT"};
constexpr const char* NOUNS[] = {
    "AMOUNT", "TOTAL",   "COUNTER", "INDEX",  "STATUS", "CUST-ID",
    "ORDER",  "BALANCE", "RATE",    "DATE",   "KEY",    "NAME",
    "QTY",    "PRICE",   "FLAG",    "RETURN", "TAX",    "NET",
    "BRANCH", "ACCOUNT", "LIMIT",   "CARD",   "TERM",   "MSG"};
constexpr const char* COMMENT_WORDS[] = {
    "PROCESS", "THE",    "NEXT",   "RECORD", "CHECK", "CUSTOMER",
    "ORDER",   "TOTALS", "UPDATE", "MASTER", "FILE",  "AND",
    "WRITE",   "REPORT", "LINE",   "FOR",    "EACH",  "ITEM",
    "IF",      "NOT",    "FOUND",  "SKIP",   "TO",    "ACCOUNT"};
constexpr const char* CONDITIONS[] = {"= ZERO", "> 100",  "NOT = SPACES",
                                      "= 'Y'",  "< 5000", "= HIGH-VALUES"};
constexpr const char* PICTURES[] = {"PIC X(8)",      "PIC X(30)",
                                    "PIC 9(5)",      "PIC S9(7)V99 COMP-3",
                                    "PIC 9(4) COMP", "PIC X"};

std::string digits(unsigned value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*u", width, value);
  return buffer;
}

// The parts one after the other. The parts of a braced list are evaluated
// in order, unlike the operands of `+` or a call's arguments: a file's
// bytes must not depend on the compiler's choice of order.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

unsigned system_count(const TreeShape& shape) {
  return (shape.programs + PROGRAMS_PER_SYSTEM - 1) / PROGRAMS_PER_SYSTEM;
}

// Ten kinds of shared copybook, by the last digit of their number.
enum class CopyKind { record, tagged, nested, procedure, header };
CopyKind shared_kind(unsigned number) {
  switch (number % 10) {
    case 5:
    case 6:
      return CopyKind::tagged;
    case 7:
      return CopyKind::nested;
    case 8:
      return CopyKind::procedure;
    case 9:
      return CopyKind::header;
    default:
      return CopyKind::record;
  }
}

unsigned shared_copybook_count(const TreeShape& shape) {
  const unsigned wanted = std::max(50u, shape.programs / 5);
  return (wanted + 9) / 10 * 10;
}

std::string program_name(unsigned program) {
  const std::string code =
      SYSTEM_CODES[program / PROGRAMS_PER_SYSTEM % SYSTEM_CODE_COUNT];
  if (program % 13 == 5) {
    return code + "-" + LONG_WORDS[program / 13 % std::size(LONG_WORDS)] + "-" +
           digits(program, 6);
  }
  return code + digits(program, 6);
}

std::string entry_name(unsigned program) { return "E" + digits(program, 7); }
bool has_entry(unsigned program) { return program % 97 == 3; }

std::string system_directory(unsigned system) {
  return lower(SYSTEM_CODES[system % SYSTEM_CODE_COUNT]) + digits(system, 3);
}

// Program directories are numbered 2 * system (batch) and 2 * system + 1.
std::string program_directory(unsigned directory) {
  return system_directory(directory / 2) +
         (directory % 2 == 0 ? "/batch" : "/online");
}

unsigned directory_of(unsigned program) {
  return program / PROGRAMS_PER_SYSTEM * 2 +
         (program % PROGRAMS_PER_SYSTEM >= BATCH_PER_SYSTEM ? 1 : 0);
}

std::string shared_copybook_name(unsigned number) {
  static constexpr char KIND_LETTERS[] = "RRRRRTTNPH";
  return std::string("C") + KIND_LETTERS[number % 10] + digits(number, 6);
}

std::string shared_copybook_file(unsigned number) {
  const std::string name = shared_copybook_name(number);
  switch (number % 20) {
    case 3:
      return name + ".CPY";
    case 11:
      return name + ".copy";
    case 13:  // found only by the search that ignores case
      return lower(name) + ".cpy";
    case 17:
      return name;
    default:
      return name + ".cpy";
  }
}

// Local copybook `k` of a directory: two records, one tagged, one
// procedure.
std::string local_copybook_name(unsigned directory, unsigned k) {
  return std::string(SYSTEM_CODES[directory / 2 % SYSTEM_CODE_COUNT]) + "L" +
         static_cast<char>('0' + k + (directory % 2) * LOCAL_COPYBOOKS) +
         digits(directory / 2, 3);
}

std::string program_file(unsigned program) {
  std::string base = program_name(program);
  if (program % 9 == 4) base = lower(base);
  const unsigned pick = program % 20;
  const char* extension = pick < 14   ? ".cbl"
                          : pick < 17 ? ".CBL"
                          : pick < 19 ? ".cob"
                                      : ".pco";
  return program_directory(directory_of(program)) + "/" + base + extension;
}

// Writes lines in the program's source format.
class SourceWriter {
 public:
  SourceWriter(std::string& text, Random& random) : out(text), rng(random) {}

  bool free = false;
  bool sequence_numbers = false;
  bool identification_area = false;
  bool crlf = false;
  std::string identification;  // columns 73-80
  std::size_t line_count = 0;

  // A fixed-format line: indicator in column 7, `text` from column 8.
  void fixed(char indicator, std::string_view text) {
    begin_fixed(indicator);
    out.append(text);
    end_fixed(text.size());
  }

  // Code indented `indent` columns from area A (column 8 in fixed format,
  // column 1 or a little further in free format). A statement too long for
  // columns 8-72 goes on over several lines, broken at a blank outside
  // literals.
  void code(unsigned indent, std::string_view text) {
    if (free) {
      out.append(indent + free_margin, ' ');
      out.append(text);
      end_line();
      return;
    }
    unsigned line_indent = indent;
    while (line_indent + text.size() > FIXED_CODE_COLUMNS) {
      const std::size_t room = FIXED_CODE_COLUMNS - line_indent;
      std::size_t cut = 0;
      char quote = 0;
      for (std::size_t i = 0; i < text.size() && i <= room; ++i) {
        const char c = text[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
          quote = c;
        } else if (c == ' ') {
          cut = i;
        }
      }
      if (cut == 0) break;  // one word longer than the line: left long
      emit_fixed(line_indent, text.substr(0, cut));
      text.remove_prefix(cut + 1);
      line_indent = indent + 4;
    }
    emit_fixed(line_indent, text);
  }

  void comment(std::string_view text) {
    if (free) {
      out.append(free_margin, ' ');
      out.append("*> ");
      out.append(text);
      end_line();
    } else {
      fixed(rng.chance(30) ? '/' : '*', text.substr(0, FIXED_CODE_COLUMNS));
    }
  }

  void blank() {
    if (free || !sequence_numbers) {
      end_line();
    } else {
      fixed(' ', "");
    }
  }

  // A debugging line: `D` in column 7, or `>>D` in free format.
  void debugging(std::string_view text) {
    if (free) {
      out.append(">>D ");
      out.append(text);
      end_line();
    } else {
      begin_fixed('D');
      out.append("    ");
      out.append(text);
      end_fixed(text.size() + 4);
    }
  }

  // DISPLAY of a literal continued on the next line (fixed format only).
  void continued_display(std::string_view first, std::string_view rest) {
    std::string line = "    DISPLAY '";
    line.append(first);
    while (line.size() < FIXED_CODE_COLUMNS) line.push_back('-');
    line.resize(FIXED_CODE_COLUMNS);
    fixed(' ', line);
    std::string second = "    '";
    second.append(rest).append("'.");
    fixed('-', second);
  }

  // A line written as is, from column 1.
  void raw(std::string_view text) {
    out.append(text);
    end_line();
  }

  void switch_to_free() {
    fixed(' ', ">>SOURCE FORMAT IS FREE");
    free = true;
  }

  unsigned free_margin = 0;

 private:
  void begin_fixed(char indicator) {
    if (sequence_numbers) {
      out.append(
          digits(static_cast<unsigned>((line_count + 1) * 100 % 1000000), 6));
    } else {
      out.append(6, ' ');
    }
    out.push_back(indicator);
  }

  void end_fixed(std::size_t width) {
    if (identification_area && width <= FIXED_CODE_COLUMNS) {
      out.append(FIXED_CODE_COLUMNS - width, ' ');
      out.append(identification);
    }
    end_line();
  }

  void emit_fixed(unsigned indent, std::string_view text) {
    begin_fixed(' ');
    out.append(indent, ' ');
    out.append(text);
    end_fixed(indent + text.size());
  }

  void end_line() {
    if (crlf) out.push_back('\r');
    out.push_back('\n');
    ++line_count;
  }

  std::string& out;
  Random& rng;
};

std::string comment_text(Random& rng, unsigned words) {
  std::string text;
  for (unsigned i = 0; i < words; ++i) {
    if (i > 0) text.push_back(' ');
    text.append(rng.pick(COMMENT_WORDS));
  }
  return text;
}

// --- copybooks ------------------------------------------------------------

void record_fields(SourceWriter& w, Random& rng, const std::string& prefix,
                   unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (rng.chance(60)) {
      w.comment(comment_text(rng, 2 + rng.below(6)));
      continue;
    }
    std::string line =
        "    05  " + prefix + rng.pick(NOUNS) + "-" + digits(i, 2);
    line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
    line.append(rng.pick(PICTURES)).append(".");
    w.code(0, line);
    if (rng.chance(80)) {
      w.code(8, "88  " + prefix + "VALID-" + digits(i, 2) + " VALUE 'Y'.");
    }
  }
}

void generate_copybook(const TreeShape& shape, CopyKind kind,
                       const std::string& name, bool online, SourceWriter& w,
                       Random& rng) {
  w.comment(name + ": " + comment_text(rng, 4));
  switch (kind) {
    case CopyKind::record:
      record_fields(w, rng, name + "-", 8 + rng.below(60));
      break;
    case CopyKind::tagged:
      record_fields(w, rng, ":TAG:-", 6 + rng.below(30));
      w.code(4, "05  :TAG:-CALL-COUNT      PIC 9(4) COMP.");
      break;
    case CopyKind::nested: {
      record_fields(w, rng, name + "-", 4 + rng.below(10));
      const unsigned records = shared_copybook_count(shape) / 10;
      const unsigned inner = 1 + rng.below(2);
      for (unsigned i = 0; i < inner; ++i) {
        const unsigned group = rng.below(records);
        const unsigned number = group * 10 + rng.below(5);
        w.code(4, "COPY " + shared_copybook_name(number) + ".");
      }
      record_fields(w, rng, name + "-B", 2 + rng.below(8));
      break;
    }
    case CopyKind::procedure:
      w.code(0, "9900-ERR-HANDLER-" + name.substr(name.size() - 3) + ".");
      w.code(4, "MOVE ERR-CODE TO ERR-MSG-CODE");
      if (online) {
        w.code(4, "EXEC CICS LINK PROGRAM(ERR-PGM)");
        w.code(14, "COMMAREA(ERR-AREA)");
        w.code(14, "LENGTH(LENGTH OF ERR-AREA)");
        w.code(4, "END-EXEC");
      } else {
        w.code(4, "CALL ERR-PGM USING ERR-AREA");
      }
      w.code(4, "IF ERR-CODE > 8");
      w.code(8, "CALL 'CEE3ABD' USING ERR-CODE, ERR-TIMING");
      w.code(4, "END-IF.");
      w.code(0, "9900-EXIT-" + name.substr(name.size() - 3) + ".");
      w.code(4, "EXIT.");
      break;
    case CopyKind::header:
      w.code(0, online ? "PROCEDURE DIVISION USING DFHEIBLK DFHCOMMAREA."
                       : "PROCEDURE DIVISION USING LK-PARMS.");
      break;
  }
}

// --- programs -------------------------------------------------------------

// PERFORMs name the paragraphs numbered below PERFORMED_NUMBERS, and the
// decoy CALL-nnnn paragraphs numbered below PERFORMED_CALLS.
constexpr unsigned PERFORMED_NUMBERS = 40;
constexpr unsigned PERFORMED_CALLS = 100;

struct ProgramPlan {
  unsigned number = 0;
  std::string name;
  bool online = false;
  bool sql = false;
  unsigned value_names = 0;     // WS-PGM-VAL-n, each with a VALUE
  unsigned constant_names = 0;  // LIT-PGM-n, moved to WS-TO-PROGRAM
  bool error_copybook = false;  // declares WS-ERR-PGM for a procedure copy
  unsigned system_first = 0;
  unsigned system_size = 0;
  std::vector<std::string> fields;
  unsigned paragraph = 0;
  // What the PERFORMs name and what the paragraphs hold, by number, so
  // that the procedure division can end with a paragraph for each name
  // performed but never written: a PERFORM of a missing paragraph is
  // rare in code that compiles, and it sends the values analysis of the
  // whole unit to its fallback.
  std::vector<bool> numbered_performed = std::vector<bool>(PERFORMED_NUMBERS);
  std::vector<bool> numbered_written = std::vector<bool>(PERFORMED_NUMBERS);
  std::vector<bool> call_performed = std::vector<bool>(PERFORMED_CALLS);
  std::vector<bool> call_written = std::vector<bool>(PERFORMED_CALLS);
};

class ProgramBuilder {
 public:
  ProgramBuilder(const TreeShape& shape_, ProgramPlan& plan_, SourceWriter& w_,
                 Random& rng_)
      : shape(shape_), plan(plan_), w(w_), rng(rng_) {}

  std::string target() {
    const unsigned r = rng.below(1000);
    unsigned program = 0;
    if (r < 700) {
      program = plan.system_first + rng.below(plan.system_size);
    } else if (r < 960) {
      program = rng.below(shape.programs);
    } else {
      return rng.pick(EXTERNAL_NAMES);
    }
    if (has_entry(program) && rng.chance(500)) return entry_name(program);
    return program_name(program);
  }

  std::string quoted(const std::string& text) {
    const char quote = rng.chance(300) ? '"' : '\'';
    return quote + text + quote;
  }

  const std::string& field() {
    return plan.fields[rng.below(static_cast<unsigned>(plan.fields.size()))];
  }

  std::string using_clause() {
    switch (rng.below(4)) {
      case 0:
        return " USING " + field();
      case 1:
        return join({" USING ", field(), " ", field()});
      case 2:
        return join({" USING BY REFERENCE ", field(), " BY CONTENT ", field()});
      default:
        return "";
    }
  }

  void static_call(unsigned indent) {
    const std::string name = quoted(target());
    switch (rng.below(8)) {
      case 0:  // the target on the next line
        w.code(indent, "CALL");
        w.code(indent + 4, name + using_clause());
        break;
      case 1:
        w.code(indent, "CALL " + name + using_clause());
        w.code(indent + 4, "ON EXCEPTION");
        w.code(indent + 8, "DISPLAY 'CALL FAILED: ' " + name);
        w.code(indent, "END-CALL");
        break;
      case 2:
        w.code(indent, join({"IF ", field(), " ", rng.pick(CONDITIONS)}));
        w.code(indent + 4, "CALL " + name + using_clause());
        w.code(indent, "END-IF");
        break;
      case 3:
        w.code(indent, "READ IN-FILE");
        w.code(indent + 4, "AT END CALL " + name);
        w.code(indent, "END-READ");
        break;
      default:
        w.code(indent, "CALL " + name + using_clause());
    }
  }

  void dynamic_call(unsigned indent) {
    const unsigned r = rng.below(10);
    if (r < 3 && plan.value_names > 0) {
      const std::string number = digits(1 + rng.below(plan.value_names), 1);
      w.code(indent, "CALL WS-PGM-VAL-" + number + using_clause());
    } else if (r < 6) {
      std::string move = "MOVE " + quoted(target()) + " TO WS-NEXT-PGM";
      if (rng.chance(300)) move += " WS-LAST-PGM";
      w.code(indent, move);
      if (rng.chance(200))
        w.code(indent, "PERFORM " + performed(rng.below(PERFORMED_NUMBERS)));
      w.code(indent, "CALL WS-NEXT-PGM" + using_clause());
    } else if (r < 8 && plan.constant_names > 0) {
      w.code(indent, "MOVE LIT-PGM-" +
                         digits(1 + rng.below(plan.constant_names), 1) +
                         " TO WS-TO-PROGRAM");
      w.code(indent, "CALL WS-TO-PROGRAM" + using_clause());
    } else {  // nothing in the unit says what it holds
      w.code(indent, "MOVE LK-PGM-NAME TO WS-DYN-PGM");
      w.code(indent, "CALL WS-DYN-PGM" + using_clause());
    }
  }

  void cics_call(unsigned indent) {
    const bool link = rng.chance(600);
    const char* verb = link ? "LINK" : "XCTL";
    std::string program;
    const unsigned r = rng.below(10);
    if (r < 5) {
      program = "PROGRAM(" + quoted(target()) + ")";
    } else if (r < 7 && plan.constant_names > 0) {
      w.code(indent, "MOVE LIT-PGM-" +
                         digits(1 + rng.below(plan.constant_names), 1) +
                         " TO WS-TO-PROGRAM");
      program = "PROGRAM(WS-TO-PROGRAM)";
    } else if (r < 8 && plan.value_names > 0) {
      program = "PROGRAM (WS-PGM-VAL-" +
                digits(1 + rng.below(plan.value_names), 1) + ")";
    } else if (r < 9) {
      w.code(indent, "MOVE " + quoted(target()) + " TO WS-NEXT-PGM");
      program = "PROGRAM(WS-NEXT-PGM)";
    } else {
      program = "PROGRAM(WS-DYN-PGM)";
    }
    const std::string commarea = "COMMAREA(WS-COMMAREA)";
    const std::string length = "LENGTH(LENGTH OF WS-COMMAREA)";
    switch (rng.below(4)) {
      case 0:
        w.code(indent, "EXEC CICS " + std::string(verb) + " " + program);
        w.code(indent + 10, commarea);
        w.code(indent + 10, length);
        w.code(indent, "END-EXEC");
        break;
      case 1:
        w.code(indent, "EXEC CICS");
        w.code(indent + 4, verb);
        w.code(indent + 4, commarea);
        w.code(indent + 4, program);
        w.code(indent, "END-EXEC.");
        break;
      case 2:
        w.code(indent, "EXEC CICS " + std::string(verb) + " " + commarea + " " +
                           program + " END-EXEC");
        break;
      default:
        w.code(indent, "EXEC CICS " + std::string(verb));
        w.code(indent + 5, commarea + " " + length);
        w.code(indent + 5, program + " RESP(WS-RESP)");
        w.code(indent + 5, "END-EXEC");
    }
  }

  void call(unsigned indent) {
    const unsigned r = rng.below(100);
    if (plan.online && r < 35) {
      cics_call(indent);
    } else if (r < 75) {
      static_call(indent);
    } else {
      dynamic_call(indent);
    }
  }

  static std::string paragraph_name(unsigned number) {
    return digits(number * 100 + 1000, 4) + "-" +
           NOUNS[number % std::size(NOUNS)];
  }

  static std::string call_paragraph_name(unsigned number) {
    return "CALL-" + digits(number, 4);
  }

  // The name of paragraph `number` (below PERFORMED_NUMBERS), noted as
  // performed.
  std::string performed(unsigned number) {
    plan.numbered_performed[number] = true;
    return paragraph_name(number);
  }

  // The name of the decoy paragraph CALL-`number` (below PERFORMED_CALLS),
  // noted as performed.
  std::string performed_call(unsigned number) {
    plan.call_performed[number] = true;
    return call_paragraph_name(number);
  }

  void decoy(unsigned indent) {
    switch (rng.below(6)) {
      case 0:
        w.code(indent, "MOVE 'CALL' TO " + field());
        break;
      case 1:
        w.code(indent, "DISPLAY 'CALL " +
                           program_name(rng.below(shape.programs)) +
                           " FAILED'");
        break;
      case 2:
        w.code(indent, "PERFORM " + performed_call(rng.below(PERFORMED_CALLS)));
        break;
      case 3:
        w.code(indent, "ADD 1 TO WS-CALL-COUNT");
        break;
      case 4:
        if (w.free) {
          w.code(indent, join({"MOVE ZERO TO ", field(), " *> CALL '", target(),
                               "' NO LONGER"}));
        } else {
          w.comment("    CALL '" + target() + "' USING WS-OLD-AREA");
        }
        break;
      default:
        if (plan.online) {
          w.code(indent, "EXEC CICS HANDLE ABEND PROGRAM('ABNDPGM')");
          w.code(indent + 4, "END-EXEC");
        } else {
          w.code(indent, "MOVE ZERO TO RETURN-CODE");
        }
    }
  }

  void statement(unsigned indent) {
    const unsigned r = rng.below(1000);
    if (r < 7) {
      call(indent);
    } else if (r < 17) {
      decoy(indent);
    } else if (r < 100) {
      w.comment(comment_text(rng, 2 + rng.below(8)));
    } else if (r < 120) {
      w.blank();
    } else if (r < 340) {
      if (rng.chance(300)) {
        w.code(indent,
               join({"MOVE ", quoted(comment_text(rng, 2)), " TO ", field()}));
      } else {
        w.code(indent, join({"MOVE ", field(), " TO ", field()}));
      }
    } else if (r < 440) {
      switch (rng.below(3)) {
        case 0:
          w.code(indent, "ADD 1 TO " + field());
          break;
        case 1:
          w.code(indent, join({"COMPUTE ", field(), " = ", field(), " * 2 + ",
                               field()}));
          break;
        default:
          w.code(indent, join({"SUBTRACT ", field(), " FROM ", field()}));
      }
    } else if (r < 560) {
      w.code(indent, join({"IF ", field(), " ", rng.pick(CONDITIONS)}));
      const unsigned body = 1 + rng.below(3);
      for (unsigned i = 0; i < body; ++i) simple(indent + 4);
      if (rng.chance(400)) {
        w.code(indent, "ELSE");
        simple(indent + 4);
      }
      w.code(indent, "END-IF");
    } else if (r < 660) {
      std::string perform =
          "PERFORM " + performed(rng.below(PERFORMED_NUMBERS));
      if (rng.chance(300)) {
        perform += " THRU " + performed(rng.below(PERFORMED_NUMBERS));
      }
      w.code(indent, perform);
    } else if (r < 710) {
      w.code(indent,
             join({"DISPLAY ", quoted(comment_text(rng, 3)), " ", field()}));
    } else if (r < 740) {
      w.code(indent, "EVALUATE TRUE");
      const unsigned whens = 2 + rng.below(3);
      for (unsigned i = 0; i < whens; ++i) {
        w.code(indent + 4, join({"WHEN ", field(), " ", rng.pick(CONDITIONS)}));
        simple(indent + 8);
      }
      w.code(indent + 4, "WHEN OTHER");
      simple(indent + 8);
      w.code(indent, "END-EVALUATE");
    } else if (r < 780) {
      if (rng.chance(500)) {
        w.code(indent, "READ IN-FILE INTO " + field());
        w.code(indent + 4, "AT END MOVE 'Y' TO WS-EOF");
        w.code(indent, "END-READ");
      } else {
        w.code(indent, "WRITE OUT-RECORD FROM " + field());
      }
    } else if (r < 810 && plan.sql) {
      w.code(indent, "EXEC SQL");
      w.code(indent + 4, "SELECT CUST_NAME INTO :" + field());
      w.code(indent + 6, "FROM CUSTOMER WHERE CUST_ID = :" + field());
      w.code(indent, "END-EXEC");
    } else if (r < 850 && plan.online) {
      if (rng.chance(500)) {
        w.code(indent, "EXEC CICS SEND MAP('MAP" + digits(rng.below(99), 2) +
                           "') MAPSET('SET01')");
        w.code(indent + 10, "ERASE END-EXEC");
      } else {
        w.code(indent, "EXEC CICS RETURN TRANSID('T" +
                           digits(rng.below(999), 3) + "')");
        w.code(indent + 10, "COMMAREA(WS-COMMAREA) END-EXEC");
      }
    } else if (r < 870) {
      w.code(indent, "STRING " + field() + " DELIMITED BY SIZE");
      w.code(indent + 7, "' ' DELIMITED BY SIZE");
      w.code(indent + 7, field() + " DELIMITED BY SPACE");
      w.code(indent + 7, "INTO " + field());
      w.code(indent, "END-STRING");
    } else if (r < 874) {
      w.debugging(join({"DISPLAY 'TRACE ", field(), "' ", field()}));
    } else if (r < 877 && !w.free) {
      const std::string first = comment_text(rng, 6);
      w.continued_display(first, comment_text(rng, 2));
    } else if (r < 885 && w.free) {
      // A long free-format line: several statements and a comment.
      w.code(indent, join({"MOVE ", field(), " TO ", field(), " ADD 1 TO ",
                           field(), " MOVE SPACES TO ", field(), " *> ",
                           comment_text(rng, 10 + rng.below(14))}));
    } else {
      w.code(indent, join({"MOVE ", field(), " TO ", field()}));
    }
  }

  // A one-line statement, for the bodies of IF and EVALUATE.
  void simple(unsigned indent) {
    const unsigned r = rng.below(100);
    if (r < 2) {
      static_call(indent);
    } else if (r < 50) {
      w.code(indent, join({"MOVE ", field(), " TO ", field()}));
    } else if (r < 70) {
      w.code(indent, "ADD 1 TO " + field());
    } else {
      w.code(indent, "PERFORM " + performed(rng.below(PERFORMED_NUMBERS)));
    }
  }

  const TreeShape& shape;
  ProgramPlan& plan;
  SourceWriter& w;
  Random& rng;
};

std::string copy_statement(Random& rng, const std::string& name) {
  const unsigned r = rng.below(20);
  if (r == 0) return "COPY '" + name + "'.";
  if (r == 1) return "COPY " + name + " OF COPYLIB.";
  if (r == 2) return "COPY " + name + " SUPPRESS.";
  return "COPY " + name + ".";
}

void data_division(const TreeShape& shape, ProgramPlan& plan, SourceWriter& w,
                   Random& rng, std::size_t data_lines) {
  const unsigned copybooks = shared_copybook_count(shape);
  const unsigned groups = copybooks / 10;
  const auto shared = [&](unsigned kind_digit) {
    return shared_copybook_name(rng.below(groups) * 10 + kind_digit);
  };
  w.code(0, "DATA DIVISION.");
  if (!plan.online) {
    w.code(0, "FILE SECTION.");
    w.code(0, "FD  IN-FILE.");
    w.code(0, "01  IN-RECORD                PIC X(200).");
    w.code(0, "FD  OUT-FILE.");
    w.code(0, "01  OUT-RECORD               PIC X(200).");
  }
  w.code(0, "WORKING-STORAGE SECTION.");
  w.code(0, "01  WS-FIELDS.");
  for (const std::string& field : plan.fields) {
    std::string line = "    05  " + field;
    line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
    line += rng.pick(PICTURES);
    if (rng.chance(300)) line += " VALUE ZERO";
    w.code(0, line + ".");
  }
  w.code(0, "01  WS-CALL-COUNT            PIC 9(4) COMP VALUE 0.");
  w.code(0, "01  WS-EOF                   PIC X VALUE 'N'.");
  w.code(0, "01  WS-RESP                  PIC S9(8) COMP.");
  w.code(0, "01  WS-COMMAREA              PIC X(200).");
  ProgramBuilder builder(shape, plan, w, rng);
  for (unsigned i = 1; i <= plan.value_names; ++i) {
    const char* level = rng.chance(300) ? "77" : "01";
    w.code(0, std::string(level) + "  WS-PGM-VAL-" + digits(i, 1) +
                  "             PIC X(8) VALUE " +
                  builder.quoted(builder.target()) + ".");
  }
  w.code(0, "01  WS-NEXT-PGM              PIC X(8) VALUE SPACES.");
  w.code(0, "01  WS-LAST-PGM              PIC X(8).");
  w.code(0, "01  WS-TO-PROGRAM            PIC X(8).");
  w.code(0, "01  WS-DYN-PGM               PIC X(8).");
  for (unsigned i = 1; i <= plan.constant_names; ++i) {
    if (rng.chance(100)) {
      w.code(0, "78  LIT-PGM-" + digits(i, 1) + " VALUE " +
                    builder.quoted(builder.target()) + ".");
    } else {
      w.code(0, "01  LIT-PGM-" + digits(i, 1) + "                PIC X(8)");
      w.code(8, "VALUE " + builder.quoted(builder.target()) + ".");
    }
  }
  if (plan.error_copybook) {
    w.code(0, "01  WS-ERR-PGM               PIC X(8) VALUE 'ERRLOG01'.");
    w.code(0, "01  WS-ERR-AREA.");
    w.code(0, "    05  WS-ERR-CODE          PIC 9(4).");
    w.code(0, "    05  WS-ERR-MSG-CODE      PIC 9(4).");
    w.code(0, "    05  WS-ERR-TIMING        PIC 9(4).");
  }
  if (plan.sql) w.code(0, "EXEC SQL INCLUDE SQLCA END-EXEC.");
  if (plan.number % 500 == 250) {
    w.code(0, "COPY MISS" + digits(plan.number % 10000, 4) + ".");
  }

  unsigned record = 0;
  while (w.line_count < data_lines) {
    const unsigned r = rng.below(100);
    const std::string group = "01  WS-REC-" + digits(++record, 3) + ".";
    if (r < 40) {
      w.code(0, group);
      w.code(4, copy_statement(rng, shared(rng.below(5))));
    } else if (r < 55) {
      w.code(0, "01  " + std::string(rng.pick(NOUNS)) + "-" +
                    digits(record, 3) + "-REC.");
      const std::string tag = std::string(rng.pick(NOUNS)).substr(0, 4);
      if (rng.chance(500)) {
        w.code(4, "COPY " + shared(5 + rng.below(2)) + " REPLACING ==:TAG:==");
        w.code(8, "BY ==" + tag + "==.");
      } else {
        w.code(4, "COPY " + shared(5 + rng.below(2)) +
                      " REPLACING ==:TAG:== BY ==" + tag + "==.");
      }
    } else if (r < 62) {
      w.code(0, group);
      w.code(4, copy_statement(rng, shared(7)));
    } else if (r < 67) {
      w.code(0, group);
      w.code(4,
             "COPY " +
                 local_copybook_name(directory_of(plan.number), rng.below(2)) +
                 ".");
    } else if (r < 70 && plan.sql) {
      w.code(0, "EXEC SQL INCLUDE " + shared(rng.below(5)) + " END-EXEC.");
    } else {
      w.code(0, group);
      const unsigned fields = 2 + rng.below(10);
      for (unsigned i = 0; i < fields; ++i) {
        std::string line = "    05  WS-" + std::string(rng.pick(NOUNS)) + "-" +
                           digits(record, 3) + digits(i, 2);
        line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
        w.code(0, line + rng.pick(PICTURES) + ".");
      }
    }
  }
  w.code(0, "LINKAGE SECTION.");
  if (plan.online) w.code(0, "01  DFHCOMMAREA              PIC X(200).");
  w.code(0, "01  LK-PARMS.");
  w.code(0, "    05  LK-PGM-NAME          PIC X(8).");
  w.code(0, "    05  LK-DATA              PIC X(100).");
}

void procedure_division(const TreeShape& shape, ProgramPlan& plan,
                        SourceWriter& w, Random& rng, std::size_t lines,
                        bool nested_caller) {
  const unsigned groups = shared_copybook_count(shape) / 10;
  if (rng.chance(plan.online ? 300 : 100)) {
    w.code(0, "COPY " + shared_copybook_name(rng.below(groups) * 10 + 9) + ".");
  } else {
    w.code(0, plan.online ? "PROCEDURE DIVISION."
                          : "PROCEDURE DIVISION USING LK-PARMS.");
  }
  ProgramBuilder builder(shape, plan, w, rng);
  w.code(0, "0000-MAIN.");
  for (unsigned i = 0; i < 4; ++i) {
    w.code(4, "PERFORM " + builder.performed(i));
  }
  if (nested_caller) {
    w.code(4, "CALL '" + plan.name + "-N' USING WS-COMMAREA");
  }
  w.code(4, plan.online ? "EXEC CICS RETURN END-EXEC." : "GOBACK.");
  if (has_entry(plan.number)) {
    w.code(0, "ENTRY '" + entry_name(plan.number) + "' USING LK-PARMS.");
  }
  while (w.line_count < lines) {
    const unsigned number = plan.paragraph++;
    if (rng.chance(40)) {
      // A paragraph, no call.
      w.code(0, ProgramBuilder::call_paragraph_name(number) + ".");
      if (number < PERFORMED_CALLS) plan.call_written[number] = true;
    } else {
      w.code(0, ProgramBuilder::paragraph_name(number) + ".");
      if (number < PERFORMED_NUMBERS) plan.numbered_written[number] = true;
    }
    if (rng.chance(300)) {
      w.comment("----------------------------------------------------");
      w.comment(comment_text(rng, 4 + rng.below(6)));
      w.comment("----------------------------------------------------");
    }
    const unsigned statements = 3 + rng.below(22);
    for (unsigned i = 0; i < statements; ++i) builder.statement(4);
    w.code(4, ".");
  }
  // The paragraphs performed and not yet written, after the others so
  // that the random numbers, and so every line above, stay as they are.
  for (unsigned k = 0; k < PERFORMED_NUMBERS; ++k) {
    if (!plan.numbered_performed[k] || plan.numbered_written[k]) continue;
    w.code(0, ProgramBuilder::paragraph_name(k) + ".");
    w.code(4, "EXIT.");
  }
  for (unsigned k = 0; k < PERFORMED_CALLS; ++k) {
    if (!plan.call_performed[k] || plan.call_written[k]) continue;
    w.code(0, ProgramBuilder::call_paragraph_name(k) + ".");
    w.code(4, "EXIT.");
  }
  if (plan.error_copybook) {
    const unsigned number = rng.below(groups) * 10 + 8;
    const std::string name = shared_copybook_name(number);
    switch (rng.below(3)) {
      case 0:
        w.code(0, "COPY " + name + " REPLACING ==ERR-PGM== BY ==WS-ERR-PGM==");
        w.code(4, "==ERR-AREA== BY ==WS-ERR-AREA==.");
        break;
      case 1:
        w.code(0, "COPY " + name + " REPLACING LEADING ==ERR-== BY");
        w.code(4, "==WS-ERR-==.");
        break;
      default:
        w.code(0, "COPY " + name + " REPLACING ERR-PGM BY WS-ERR-PGM");
        w.code(4, "ERR-AREA BY WS-ERR-AREA ERR-CODE BY WS-ERR-CODE.");
    }
  }
  if (rng.chance(300)) {
    w.code(0,
           "COPY " + local_copybook_name(directory_of(plan.number), 3) + ".");
  }
}

void nested_program(const ProgramPlan& outer, SourceWriter& w,
                    ProgramBuilder& builder) {
  w.code(0, "IDENTIFICATION DIVISION.");
  w.code(0, "PROGRAM-ID. " + outer.name + "-N.");
  w.code(0, "DATA DIVISION.");
  w.code(0, "WORKING-STORAGE SECTION.");
  w.code(0, "01  WS-NEST-PGM              PIC X(8) VALUE " +
                builder.quoted(builder.target()) + ".");
  w.code(0, "PROCEDURE DIVISION.");
  builder.static_call(4);
  w.code(4, "CALL WS-NEST-PGM");
  w.code(4, "GOBACK.");
  w.code(0, "END PROGRAM " + outer.name + "-N.");
}

std::size_t generate_program(const TreeShape& shape, unsigned number,
                             std::string& text) {
  Random rng(file_seed(shape, number));
  SourceWriter w(text, rng);
  ProgramPlan plan;
  plan.number = number;
  plan.name = program_name(number);
  const unsigned local = number % PROGRAMS_PER_SYSTEM;
  plan.online = local >= BATCH_PER_SYSTEM;
  plan.system_first = number - local + (plan.online ? BATCH_PER_SYSTEM : 0);
  plan.system_size = std::min(
      plan.online ? PROGRAMS_PER_SYSTEM - BATCH_PER_SYSTEM : BATCH_PER_SYSTEM,
      shape.programs - plan.system_first);
  // A call of another system lands on a batch or an online program alike.
  if (rng.chance(300)) {
    plan.system_first = number - local;
    plan.system_size =
        std::min(PROGRAMS_PER_SYSTEM, shape.programs - plan.system_first);
  }
  plan.sql = rng.chance(250) || number % 20 == 19;
  plan.value_names = rng.below(4);
  plan.constant_names = rng.below(3) + (plan.online ? 1 : 0);
  plan.error_copybook = rng.chance(400);
  for (unsigned i = 0; i < 20; ++i) {
    std::string field = std::string("WS-") + rng.pick(NOUNS);
    if (rng.chance(500)) field += std::string("-") + rng.pick(NOUNS);
    plan.fields.push_back(field + "-" + digits(i, 2));
  }

  // About the average, from a fifth of it to 1.8 times it.
  const std::size_t lines =
      shape.average_lines / 5 +
      static_cast<std::size_t>(rng.below(shape.average_lines * 8 / 5 + 1));
  const bool free_program = number % 8 == 3;
  const bool switches = !free_program && number % 41 == 9;
  const bool nested = number % 53 == 7;
  w.crlf = number % 19 == 2;
  if (free_program) {
    w.free = true;
    switch (number / 8 % 4) {
      case 0:
        w.raw(number / 32 % 3 == 0 ? "      $SET SOURCEFORMAT\"FREE\""
                                   : "       >>SOURCE FORMAT IS FREE");
        w.free_margin = 4;
        break;
      case 1:
        w.raw(">> SOURCE FREE");
        w.free_margin = 1;
        break;
      case 2:  // told apart by the `*>` comment in column 1
        w.raw("*> " + plan.name + ": " + comment_text(rng, 6));
        break;
      default:  // by the division header that starts in column 1
        break;
    }
  } else {
    w.sequence_numbers = rng.chance(500);
    w.identification_area = w.sequence_numbers && rng.chance(400);
    w.identification = (plan.name + "        ").substr(0, 8);
  }
  if (!w.free) {
    for (unsigned i = 0, n = 3 + rng.below(10); i < n; ++i) {
      w.comment(i == 2 ? "THIS PROGRAM CALLS " +
                             program_name(rng.below(shape.programs))
                       : comment_text(rng, 3 + rng.below(8)));
    }
  }
  w.code(0, "IDENTIFICATION DIVISION.");
  w.code(0, "PROGRAM-ID. " + plan.name + ".");
  if (rng.chance(500)) {
    w.code(0, "AUTHOR. J. O'GRADY.");
    w.code(0, "INSTALLATION. HEAD OFFICE, CALL CENTRE 'B'.");
  }
  if (rng.chance(200)) {
    w.code(0, "REMARKS. USES CALL 'AUDIT01' FOR THE TRAIL AND");
    w.code(9, "LINKS TO THE MENU WHEN DONE.");
  }
  w.code(0, "DATE-WRITTEN. 1994-03-17.");
  if (free_program) {
    for (unsigned i = 0, n = 2 + rng.below(6); i < n; ++i) {
      w.comment(comment_text(rng, 3 + rng.below(8)));
    }
  }
  w.code(0, "ENVIRONMENT DIVISION.");
  if (!plan.online) {
    w.code(0, "INPUT-OUTPUT SECTION.");
    w.code(0, "FILE-CONTROL.");
    w.code(4, "SELECT IN-FILE ASSIGN TO INFILE.");
    w.code(4, "SELECT OUT-FILE ASSIGN TO OUTFILE.");
  }
  data_division(shape, plan, w, rng, lines / 8);
  if (switches) w.switch_to_free();
  procedure_division(shape, plan, w, rng, lines, nested);
  if (nested) {
    ProgramBuilder builder(shape, plan, w, rng);
    nested_program(plan, w, builder);
  }
  if (nested || rng.chance(600)) w.code(0, "END PROGRAM " + plan.name + ".");
  if (number % 11 == 6) {
    // Lower case all through; the calls still name the same programs.
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return w.line_count;
}

// A name JCL can run: at most eight characters, no hyphen.
bool jcl_name(const std::string& name) {
  return name.size() <= 8 && name.find('-') == std::string::npos;
}

std::string base36(unsigned value, int width) {
  static constexpr char DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = DIGITS[value % 36];
    value /= 36;
  }
  return text;
}

std::string proc_name(unsigned system) {
  return std::string(SYSTEM_CODES[system % SYSTEM_CODE_COUNT]) + "BATCH";
}

// One step of a job that runs `program`, in one of four ways.
void job_step(unsigned step, const std::string& program, unsigned system,
              Random& rng, std::string& text) {
  const std::string name = "STEP" + digits(step, 2);
  switch (rng.below(4)) {
    case 0:
      text += "//" + name + "   EXEC PGM=" + program + ",\n";
      text += "//             REGION=0M,COND=(4,LT)   " +
              comment_text(rng, 3) + "\n";
      text += "//SYSOUT   DD SYSOUT=*\n";
      break;
    case 1:
      text += "//" + name + "   EXEC " + proc_name(system) + ",PROG=" +
              program + "\n";
      break;
    case 2:
      text += "//" + name + "   EXEC PGM=IKJEFT01,DYNAMNBR=20\n";
      text += "//SYSTSPRT DD SYSOUT=*\n//SYSTSIN  DD *\n";
      text += "  DSN SYSTEM(DB2P)\n  RUN PROGRAM(" + program +
              ") PLAN(PLAN" + digits(system, 3) + ") -\n";
      text += "      LIB('PROD.LOADLIB')\n  END\n/*\n";
      break;
    default:
      text += "//" + name + "   EXEC PGM=DFSRRC00,PARM='BMP," + program +
              ",PSB" + digits(step, 3) + "'\n";
      text += "//IMS      DD DSN=IMS.PSBLIB,DISP=SHR\n";
      break;
  }
  if (rng.chance(300)) {
    // Control cards whose text looks like a step but is data.
    text += "//SYSIN    DD *\n  SORT FIELDS=(1,8,CH,A)\n";
    text += " EXEC PGM=" + program + "\n/*\n";
  }
}

// File `k` of system `system`'s jcl/: a job, the PROC or the .csd file.
std::size_t generate_jcl_file(const TreeShape& shape, unsigned system,
                              unsigned k, std::string& path, std::string& text,
                              Random& rng) {
  const std::string code = SYSTEM_CODES[system % SYSTEM_CODE_COUNT];
  const std::string directory = system_directory(system) + "/jcl/";
  const unsigned first = system * PROGRAMS_PER_SYSTEM;
  const unsigned last = std::min(shape.programs, first + PROGRAMS_PER_SYSTEM);
  if (k == JOBS_PER_SYSTEM) {
    path = directory + proc_name(system) + ".prc";
    text += "//" + proc_name(system) + " PROC PROG=IEFBR14,HLQ=PROD\n";
    text += "//* the system's batch step: its program and its files\n";
    text += "//RUN      EXEC PGM=&PROG\n";
    text += "//STEPLIB  DD DSN=&HLQ..LOADLIB,DISP=SHR\n";
    text += "//SYSOUT   DD SYSOUT=*\n";
  } else if (k == JOBS_PER_SYSTEM + 1) {
    path = directory + code + "CICS.csd";
    text += "* CICS transactions of system " + code + "\n";
    for (unsigned p = first + BATCH_PER_SYSTEM; p < last; ++p) {
      if (!jcl_name(program_name(p))) continue;
      text += "DEFINE TRANSACTION(" + base36(p, 4) + ") GROUP(" + code +
              digits(system, 3) + ")\n";
      if (rng.chance(200)) text += "* " + comment_text(rng, 4) + "\n";
      text += "       PROGRAM(" + program_name(p) + ") TWASIZE(0)\n";
    }
  } else {
    path = directory + code + "J" + digits(k, 3) + ".jcl";
    text += "//" + code + "J" + digits(k, 3) + " JOB (" + code +
            "),'NIGHTLY RUN',CLASS=A,\n";
    text += "//             MSGCLASS=X\n//*\n//* " + comment_text(rng, 6) +
            "\n//*\n";
    for (unsigned step = 0; step < STEPS_PER_JOB; ++step) {
      const unsigned p = first + k * STEPS_PER_JOB + step;
      if (p >= last || p >= first + BATCH_PER_SYSTEM) break;
      const std::string program = program_name(p);
      if (!jcl_name(program)) continue;
      job_step(step, program, system, rng, text);
    }
  }
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

std::vector<std::string> tree_directories(const TreeShape& shape) {
  std::vector<std::string> directories{"copy"};
  for (unsigned system = 0; system < system_count(shape); ++system) {
    directories.push_back(system_directory(system));
    directories.push_back(program_directory(system * 2));
    directories.push_back(program_directory(system * 2 + 1));
    directories.push_back(system_directory(system) + "/jcl");
  }
  return directories;
}

std::size_t tree_file_count(const TreeShape& shape) {
  return std::size_t{shape.programs} + shared_copybook_count(shape) +
         std::size_t{system_count(shape)} *
             (2 * LOCAL_COPYBOOKS + JCL_FILES_PER_SYSTEM);
}

std::size_t generate_tree_file(const TreeShape& shape, std::size_t index,
                               std::string& path, std::string& text) {
  text.clear();
  if (index < shape.programs) {
    const auto number = static_cast<unsigned>(index);
    path = program_file(number);
    return generate_program(shape, number, text);
  }
  Random rng(file_seed(shape, index));
  SourceWriter w(text, rng);
  index -= shape.programs;
  const unsigned shared = shared_copybook_count(shape);
  if (index < shared) {
    const auto number = static_cast<unsigned>(index);
    path = "copy/" + shared_copybook_file(number);
    // A copybook in free format, told apart by its first line.
    if (number % 31 == 7 && shared_kind(number) == CopyKind::record) {
      w.free = true;
      w.raw("*> free-format copybook");
    }
    w.sequence_numbers = !w.free && number % 3 == 0;
    generate_copybook(shape, shared_kind(number), shared_copybook_name(number),
                      number % 2 == 1, w, rng);
    if (number % 17 == 4) text = lower(text);
    return w.line_count;
  }
  index -= shared;
  const std::size_t local = std::size_t{system_count(shape)} * 2 *
                            LOCAL_COPYBOOKS;
  if (index >= local) {
    index -= local;
    return generate_jcl_file(shape,
                             static_cast<unsigned>(index / JCL_FILES_PER_SYSTEM),
                             static_cast<unsigned>(index % JCL_FILES_PER_SYSTEM),
                             path, text, rng);
  }
  const auto directory = static_cast<unsigned>(index / LOCAL_COPYBOOKS);
  const auto k = static_cast<unsigned>(index % LOCAL_COPYBOOKS);
  const std::string name = local_copybook_name(directory, k);
  path = program_directory(directory) + "/" + name + ".cpy";
  const CopyKind kind = k < 2    ? CopyKind::record
                        : k == 2 ? CopyKind::tagged
                                 : CopyKind::procedure;
  generate_copybook(shape, kind, name, directory % 2 == 1, w, rng);
  return w.line_count;
}

}  // namespace tabulon
