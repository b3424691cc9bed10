// The programs: batch and online, fixed and free format, with the static,
// dynamic, CICS and decoy calls the graph has to tell apart.
#include <algorithm>
#include <string>
#include <string_view>

#include "bench/graph_tree_files.h"

namespace tabulon::tree_gen {
namespace {

// PERFORMs name the paragraphs numbered below PERFORMED_NUMBERS, and the
// decoy CALL-nnnn paragraphs numbered below PERFORMED_CALLS.
constexpr unsigned PERFORMED_NUMBERS = 40;
// Both limits also size the marker tables in ProgramPlan, so a number drawn below them can index
// those tables without a further check.
constexpr unsigned PERFORMED_CALLS = 100;

// What one program has decided about itself. generate_program fills it once; the data division
// then declares what the flags and counts promise, and the procedure division uses the same flags
// and counts, so every generated name has its declaration. Each ProgramBuilder made for the
// program works on this one object.
struct ProgramPlan {
  unsigned number = 0;
  std::string name;
  bool online = false;
  bool sql = false;
  unsigned value_names = 0;     // WS-PGM-VAL-n, each with a VALUE
  unsigned constant_names = 0;  // LIT-PGM-n, moved to WS-TO-PROGRAM
  bool error_copybook = false;  // declares WS-ERR-PGM for a procedure copy
  // The numbers from system_first up to, not including, system_first + system_size are the near
  // programs target() prefers.
  unsigned system_first = 0;
  unsigned system_size = 0;
  // Must be filled before field() is called, which indexes it without a check for an empty list.
  std::vector<std::string> fields;
  // The next paragraph number. Numbered and CALL-nnnn paragraphs share the counter, so a number is
  // written under just one of the two names.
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

// Writes random statements for one program. Text goes out through `w` as soon as it is chosen, and
// every choice advances the shared `rng`, so adding, dropping or reordering a draw changes the
// rest of the file.
class ProgramBuilder {
 public:
  ProgramBuilder(const TreeShape& shape_, ProgramPlan& plan_, SourceWriter& w_,
                 Random& rng_)
      : shape(shape_), plan(plan_), w(w_), rng(rng_) {}

  // Picks a callee: 70% from the near range, 26% from the whole tree, 4% from names in
  // EXTERNAL_NAMES. The drawn program may be the caller itself. A program with an ENTRY is called
  // by that name half the time: program 3 gives E0000003 or AC000003.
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

  // Nothing is escaped, so `text` must hold neither kind of quote; the names and word lists passed
  // here have none. In quoted(target()) the target's draws come before the quote's.
  std::string quoted(const std::string& text) {
    const char quote = rng.chance(300) ? '"' : '\'';
    return quote + text + quote;
  }

  const std::string& field() {
    return plan.fields[rng.below(static_cast<unsigned>(plan.fields.size()))];
  }

  // The result begins with a blank or is empty, so callers append it straight to the callee. One
  // call in four gets no USING.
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
    // Drawn into a variable first: as operands of one `+`, the target and the USING clause could
    // be drawn in either order, and the output would vary with the compiler.
    const std::string name = quoted(target());
    switch (rng.below(8)) {
      case 0:  // the target on the next line
        w.code(indent, "CALL");
        w.code(indent + 4, name + using_clause());
        break;
      case 1:
        w.code(indent, "CALL " + name + using_clause());
        w.code(indent + 4, "ON EXCEPTION");
        // The callee's name appears a second time here, as an operand of DISPLAY after a literal
        // that begins with CALL; it is not a second call.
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

  // Calls through a data item. With both kinds of names declared, the split is 30% VALUE item, 30%
  // literal moved just before, 20% constant, 20% unknown. A missing kind falls to the next test
  // that holds: without value names r = 2 takes the MOVE branch, and without constants r = 6 takes
  // the last one.
  void dynamic_call(unsigned indent) {
    const unsigned r = rng.below(10);
    if (r < 3 && plan.value_names > 0) {
      // Numbers run from 1 to value_names, the same range data_division declares; the constants
      // below follow the same rule.
      const std::string number = digits(1 + rng.below(plan.value_names), 1);
      w.code(indent, "CALL WS-PGM-VAL-" + number + using_clause());
    } else if (r < 6) {
      std::string move = "MOVE " + quoted(target()) + " TO WS-NEXT-PGM";
      // One MOVE with two receivers, so the name has to be followed into both items.
      if (rng.chance(300)) move += " WS-LAST-PGM";
      w.code(indent, move);
      // Puts a PERFORM between the MOVE and the CALL. The performed paragraph may hold a MOVE to
      // WS-NEXT-PGM of its own, so the line above alone does not settle what is called.
      if (rng.chance(200))
        w.code(indent, "PERFORM " + performed(rng.below(PERFORMED_NUMBERS)));
      w.code(indent, "CALL WS-NEXT-PGM" + using_clause());
    } else if (r < 8 && plan.constant_names > 0) {
      w.code(indent, "MOVE LIT-PGM-" +
                         digits(1 + rng.below(plan.constant_names), 1) +
                         " TO WS-TO-PROGRAM");
      w.code(indent, "CALL WS-TO-PROGRAM" + using_clause());
    } else {  // nothing in the unit says what it holds
      // LK-PGM-NAME is declared in the LINKAGE SECTION without a value; the name comes from the
      // caller at run time.
      w.code(indent, "MOVE LK-PGM-NAME TO WS-DYN-PGM");
      w.code(indent, "CALL WS-DYN-PGM" + using_clause());
    }
  }

  // Chooses the operand first and the layout second, because some operands need a MOVE written
  // before the command starts. Only online programs get here, and generate_program gives them at
  // least one constant, so r = 5 or 6 takes the constant branch; r = 7 without value names falls
  // to the MOVE of a literal.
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
      // No MOVE goes with this one. The only statements that fill WS-DYN-PGM are those of
      // dynamic_call, from the linkage item.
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
        // The period ends the sentence. It cannot cut an IF or EVALUATE short, since their bodies
        // come from simple(), which does not reach this method.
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

  // Online: 35% CICS, 40% static, 25% dynamic. In a batch program the first 35 fall to the static
  // branch, making 75% static.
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

  // Number 3 gives 1300-INDEX. The width is a minimum, so number 90 gives 10000-BRANCH. The
  // numeric part differs for each number and starts at 1000, so no name repeats or meets
  // 0000-MAIN.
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
    // Every PERFORM of a numbered paragraph has to take its name from here; without the mark,
    // procedure_division would not add the paragraph when it is missing. `number` is not checked
    // against the table's size.
    plan.numbered_performed[number] = true;
    return paragraph_name(number);
  }

  // The name of the decoy paragraph CALL-`number` (below PERFORMED_CALLS),
  // noted as performed.
  std::string performed_call(unsigned number) {
    plan.call_performed[number] = true;
    return call_paragraph_name(number);
  }

  // Lines that resemble calls without being any: CALL inside a literal, a paragraph name, a data
  // name or a comment, and a PROGRAM option on a command other than LINK or XCTL. The batch side
  // of the last case is a plain MOVE.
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
        // The fake call sits behind code on the same line in free format and on a comment line of
        // its own in fixed format.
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

  // The limits are cumulative, in thousandths: 7 are calls, 10 decoys. A band whose condition
  // fails passes its numbers on to the next test that holds. For r = 800 that means SQL with
  // plan.sql, otherwise a CICS command if online, otherwise the STRING statement.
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
      // Drawn once before the loop; in the loop's condition it would be drawn again on each pass.
      const unsigned body = 1 + rng.below(3);
      for (unsigned i = 0; i < body; ++i) simple(indent + 4);
      if (rng.chance(400)) {
        w.code(indent, "ELSE");
        simple(indent + 4);
      }
      w.code(indent, "END-IF");
    } else if (r < 660) {
      // The THRU name is added in a statement of its own, so the first paragraph is drawn before
      // the second. Both are marked as performed.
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
      // Its own statement because the order in which a call's arguments are evaluated is not
      // fixed, and both texts draw from `rng`.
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
    // Two in a hundred bodies hold a static call, which puts calls inside conditions. It may take
    // up to four lines, with an IF or READ closed by its own END- word. Nesting stops there, as
    // neither method calls statement().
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

  // Borrowed, not owned: all four must outlive the builder. Since plan and stream live outside, a
  // second builder carries on where the first stopped.
  const TreeShape& shape;
  ProgramPlan& plan;
  SourceWriter& w;
  Random& rng;
};

// Three in twenty statements use a rarer spelling. The single draw is kept in `r`, so the tests
// compare the same number.
std::string copy_statement(Random& rng, const std::string& name) {
  const unsigned r = rng.below(20);
  if (r == 0) return "COPY '" + name + "'.";
  if (r == 1) return "COPY " + name + " OF COPYLIB.";
  if (r == 2) return "COPY " + name + " SUPPRESS.";
  return "COPY " + name + ".";
}

// Declares every item the statements may name, then fills up with records until the file has
// `data_lines` lines. Whole records are added, so the count can overshoot, and a file already that
// long gets none.
void data_division(const TreeShape& shape, ProgramPlan& plan, SourceWriter& w,
                   Random& rng, std::size_t data_lines) {
  const unsigned copybooks = shared_copybook_count(shape);
  const unsigned groups = copybooks / 10;
  // The last digit of a copybook's number fixes its kind, so callers pass the digit and only the
  // group is random. With 1000 programs there are 200 copybooks in 20 groups; group 7 with digit 5
  // is number 75, the tagged CT000075.
  const auto shared = [&](unsigned kind_digit) {
    return shared_copybook_name(rng.below(groups) * 10 + kind_digit);
  };
  w.code(0, "DATA DIVISION.");
  // The records belong to the SELECT clauses generate_program writes under the same condition.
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
    // Pads the line to 32 characters so the pictures line up: `05  WS-TAX-00` with its indent has
    // 17 and gains 15 blanks. The size() + 1 keeps at least one blank after a longer name.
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
  // Must cover each number from 1 to value_names, since the calls draw from that whole range.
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
    // One constant in ten is a level 78 on one line; the others are data items whose VALUE stands
    // on the following line.
    if (rng.chance(100)) {
      w.code(0, "78  LIT-PGM-" + digits(i, 1) + " VALUE " +
                    builder.quoted(builder.target()) + ".");
    } else {
      w.code(0, "01  LIT-PGM-" + digits(i, 1) + "                PIC X(8)");
      w.code(8, "VALUE " + builder.quoted(builder.target()) + ".");
    }
  }
  // The REPLACING phrases at the end of procedure_division turn the copybook's names into these,
  // under the same flag.
  if (plan.error_copybook) {
    w.code(0, "01  WS-ERR-PGM               PIC X(8) VALUE 'ERRLOG01'.");
    w.code(0, "01  WS-ERR-AREA.");
    w.code(0, "    05  WS-ERR-CODE          PIC 9(4).");
    w.code(0, "    05  WS-ERR-MSG-CODE      PIC 9(4).");
    w.code(0, "    05  WS-ERR-TIMING        PIC 9(4).");
  }
  if (plan.sql) w.code(0, "EXEC SQL INCLUDE SQLCA END-EXEC.");
  // Programs 250, 750, 1250 and so on copy a member whose name none of the copybook naming
  // functions produces: program 250 asks for MISS0250.
  if (plan.number % 500 == 250) {
    w.code(0, "COPY MISS" + digits(plan.number % 10000, 4) + ".");
  }

  unsigned record = 0;
  while (w.line_count < data_lines) {
    const unsigned r = rng.below(100);
    // The number goes up before the kind is chosen, so names built from it stay unique. A branch
    // that does not use it, the SQL INCLUDE, leaves a gap.
    const std::string group = "01  WS-REC-" + digits(++record, 3) + ".";
    if (r < 40) {
      w.code(0, group);
      w.code(4, copy_statement(rng, shared(rng.below(5))));
    } else if (r < 55) {
      w.code(0, "01  " + std::string(rng.pick(NOUNS)) + "-" +
                    digits(record, 3) + "-REC.");
      // At most four characters: COUNTER becomes COUN, QTY stays as it is.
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
      // Copybooks 0 and 1 of the program's own directory are the plain records; 3 is the procedure
      // one that procedure_division copies.
      w.code(0, group);
      w.code(4,
             "COPY " +
                 local_copybook_name(directory_of(plan.number), rng.below(2)) +
                 ".");
    } else if (r < 70 && plan.sql) {
      // The same record copybooks brought in by the SQL precompiler's statement instead of COPY.
      // Without plan.sql these three in a hundred become written-out records.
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

// Writes the main paragraph, then random paragraphs until the file has `lines` lines, then the
// paragraphs still owed to a PERFORM, then the procedure copybooks. The last two come on top of
// `lines`. It relies on data_division having run with the same plan.
void procedure_division(const TreeShape& shape, ProgramPlan& plan,
                        SourceWriter& w, Random& rng, std::size_t lines,
                        bool nested_caller) {
  const unsigned groups = shared_copybook_count(shape) / 10;
  // Digit 9 is the header kind: the copybook stands in place of the PROCEDURE DIVISION line.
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
  // The flag has to match the one under which generate_program writes the nested program, or this
  // CALL would name a program the file does not contain.
  if (nested_caller) {
    w.code(4, "CALL '" + plan.name + "-N' USING WS-COMMAREA");
  }
  w.code(4, plan.online ? "EXEC CICS RETURN END-EXEC." : "GOBACK.");
  // The same test as in target(), so an entry name drawn by another program is declared here.
  if (has_entry(plan.number)) {
    w.code(0, "ENTRY '" + entry_name(plan.number) + "' USING LK-PARMS.");
  }
  while (w.line_count < lines) {
    const unsigned number = plan.paragraph++;
    if (rng.chance(40)) {
      // A paragraph, no call.
      w.code(0, ProgramBuilder::call_paragraph_name(number) + ".");
      // Numbers past the table are never performed, so they need no mark, and the test keeps the
      // index in range.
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
    // Between 3 and 24 statements, drawn once for the loop.
    const unsigned statements = 3 + rng.below(22);
    for (unsigned i = 0; i < statements; ++i) builder.statement(4);
    // The statements carry almost no periods, so this one closes the paragraph's last sentence
    // before the next name.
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
    // Digit 8 is the procedure kind. The three cases rename its ERR- words by pseudo-text, by
    // leading part and by plain words.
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

// A program contained in the outer one, so it must be written before the outer END PROGRAM line.
// The -N suffix has to agree with the CALL in procedure_division.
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

}  // namespace

// Writes program `number` into `text` and returns its line count. `number` must be below
// shape.programs, or the unsigned subtractions for system_size could wrap round to a huge range.
std::size_t generate_program(const TreeShape& shape, unsigned number,
                             std::string& text) {
  // The stream depends on the shape's seed and the number, not on other programs, so programs can
  // be generated in any order.
  Random rng(file_seed(shape, number));
  SourceWriter w(text, rng);
  ProgramPlan plan;
  plan.number = number;
  plan.name = program_name(number);
  const unsigned local = number % PROGRAMS_PER_SYSTEM;
  plan.online = local >= BATCH_PER_SYSTEM;
  // Program 420 has local number 170 and is online, so its range starts at 420 - 170 + 150 = 400.
  // With 1000 programs the size is 100; with 430 it is cut to 30, so that no program past the end
  // is called.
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
  // Numbers ending in 19 modulo 20 are the ones program_file gives the extension .pco, so they
  // must contain SQL. The draw comes first and is thus made for every number.
  plan.sql = rng.chance(250) || number % 20 == 19;
  plan.value_names = rng.below(4);
  plan.constant_names = rng.below(3) + (plan.online ? 1 : 0);
  plan.error_copybook = rng.chance(400);
  // The two-digit suffix keeps the twenty names distinct even when the nouns repeat.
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
  // A program that is free from the start has nothing to switch: 9 and 50 switch, but 91, which
  // also leaves 9 modulo 41, is free already.
  const bool switches = !free_program && number % 41 == 9;
  const bool nested = number % 53 == 7;
  w.crlf = number % 19 == 2;
  if (free_program) {
    w.free = true;
    // Free programs 3, 11, 19 and 27 take the four cases in turn. Dividing by 32 then varies the
    // first case: 3 gets the $SET line, 35 the >>SOURCE line.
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
    // Exactly eight characters, padded or cut: AC-TRANSFER-000070 becomes AC-TRANS.
    w.identification = (plan.name + "        ").substr(0, 8);
  }
  // Free programs get their comments after the header instead, since one of their forms is
  // recognised by the division header in column 1. At least three are written here, so the one at
  // i == 2, which names a program without calling it, is present in every fixed-format start.
  if (!w.free) {
    for (unsigned i = 0, n = 3 + rng.below(10); i < n; ++i) {
      w.comment(i == 2 ? "THIS PROGRAM CALLS " +
                             program_name(rng.below(shape.programs))
                       : comment_text(rng, 3 + rng.below(8)));
    }
  }
  w.code(0, "IDENTIFICATION DIVISION.");
  w.code(0, "PROGRAM-ID. " + plan.name + ".");
  // Free text with an unpaired apostrophe and the word CALL: a scanner that took the apostrophe
  // for the start of a literal would misread what follows.
  if (rng.chance(500)) {
    w.code(0, "AUTHOR. J. O'GRADY.");
    w.code(0, "INSTALLATION. HEAD OFFICE, CALL CENTRE 'B'.");
  }
  if (rng.chance(200)) {
    // Reads like a static call but is a remark, so it must not add a call to the graph.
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
  // The data division fills up to an eighth of the lines, header included; the procedure division
  // continues to the full count.
  data_division(shape, plan, w, rng, lines / 8);
  // Between the divisions, so one file holds both formats; the statements that follow choose their
  // forms by w.free.
  if (switches) w.switch_to_free();
  procedure_division(shape, plan, w, rng, lines, nested);
  if (nested) {
    ProgramBuilder builder(shape, plan, w, rng);
    nested_program(plan, w, builder);
  }
  // After a nested program the outer end marker is required, so it is not left to chance.
  if (nested || rng.chance(600)) w.code(0, "END PROGRAM " + plan.name + ".");
  // Done on the finished text, so literals, comments and directives change too, while the length
  // and the line count stay the same.
  if (number % 11 == 6) {
    // Lower case all through; the calls still name the same programs.
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return w.line_count;
}

}  // namespace tabulon::tree_gen
