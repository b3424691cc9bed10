/*
 * Builds small COBOL programs from a stream of choices, along with the values each CALL in them
 * was seen to take. generate_program first draws a tree of statements per paragraph; compile then
 * writes each statement twice, as source text and as instructions of a small machine; run_all last
 * executes the machine, trying both ways at each branch and noting the called variable's value in
 * its GeneratedSite. The bounds cut long paths short, so a site lists what the explored paths
 * reached. Text and instructions have to stay in step, or the recorded values belong to another
 * program.
 */
#include "dataflow/flow_program_generator.h"

#include <array>
#include <utility>

namespace tabulon::testing {
namespace {

// The order is that of RunState::vars: index 0 has to be P, which set_88 writes.
constexpr std::array<const char*, 3> VARIABLES{"P", "Q", "R"};
constexpr std::size_t PATH_STEPS = 80;
constexpr std::size_t PERFORM_DEPTH = 6;
// Tested between paths, not inside one, so the last path may run past it.
constexpr std::size_t STATE_LIMIT = 40000;
const std::string UNKNOWN = "?";

enum class Op : std::uint8_t {
  move_literal,
  move_name,
  accept,
  set_88,
  call,
  if_,
  evaluate,
  loop,
  perform,
  go_to,
  exit_paragraph,
  goback,
};

struct Statement {
  Op op = Op::move_literal;
  std::uint32_t a = 0;  // variable, paragraph, literal
  std::uint32_t b = 0;  // second variable, THRU paragraph
  bool thru = false;
  std::vector<Statement> body;
  std::vector<Statement> other;
};

struct Generator {
  Choices& choices;
  std::uint32_t paragraphs = 1;
};

std::vector<Statement> make_statements(Generator& g, int depth);

Statement make_statement(Generator& g, int depth) {
  Statement s;
  // Picks 9 to 11 are the nesting statements. Bodies at depth 2 draw below 9, which ends the
  // recursion; a new flat statement has to be numbered below the nesting ones.
  const std::uint32_t pick = g.choices.next(depth < 2 ? 12 : 9);
  switch (pick) {
    case 0:
    case 1:
      s.op = Op::move_literal;
      s.a = g.choices.next(3);
      s.b = g.choices.next(4);
      break;
    case 2:
      s.op = Op::move_name;
      s.a = g.choices.next(3);
      s.b = g.choices.next(3);
      break;
    case 3:
      s.op = Op::accept;
      s.a = g.choices.next(3);
      break;
    case 4:
      s.op = Op::set_88;
      break;
    case 5:
      s.op = Op::call;
      s.a = g.choices.next(3);
      break;
    case 6:
      s.op = Op::perform;
      s.a = g.choices.next(g.paragraphs);
      s.thru = g.choices.next(2) == 0;
      // THRU never ends before it starts: with 4 paragraphs and a = 2, next(2) adds 0 or 1, giving
      // 2 or 3.
      s.b = s.a + g.choices.next(g.paragraphs - s.a);
      break;
    case 7:
      // With even draws each of the three comes up a third of the time: 1/3, then half of the
      // remaining 2/3.
      s.op = g.choices.next(3) == 0 ? Op::goback
             : g.choices.next(2) == 0 ? Op::exit_paragraph
                                      : Op::go_to;
      s.a = g.choices.next(g.paragraphs);
      break;
    case 8:
      s.op = Op::call;
      s.a = g.choices.next(3);
      break;
    case 9:
      s.op = Op::if_;
      s.body = make_statements(g, depth + 1);
      if (g.choices.next(2) == 0) s.other = make_statements(g, depth + 1);
      break;
    case 10:
      s.op = Op::evaluate;
      s.body = make_statements(g, depth + 1);
      s.other = make_statements(g, depth + 1);
      break;
    default:
      s.op = Op::loop;
      s.body = make_statements(g, depth + 1);
      break;
  }
  return s;
}

std::vector<Statement> make_statements(Generator& g, int depth) {
  std::vector<Statement> list;
  // At least one statement, so an empty `other` on an IF can only mean that it has no ELSE.
  const std::uint32_t count = 1 + g.choices.next(3);
  for (std::uint32_t i = 0; i < count; ++i) {
    list.push_back(make_statement(g, depth));
  }
  return list;
}

// The program as instructions of a small machine.
enum class Code : std::uint8_t {
  move_literal,  // var a := literal b
  move_name,     // var a := var b
  accept,        // var a := unknown
  set_88,        // P := 'S1'
  call,          // site a reads var b
  branch,        // go on, or jump to a
  jump,          // to a
  perform,       // range a..b (paragraphs), then return to the next
  paragraph_end, // of paragraph a
  exit_paragraph,  // to the end of paragraph a
  go_to,         // paragraph a
  goback,
};

// The targets of branch and jump are indexes into Program::code; perform, go_to and the paragraph
// codes hold paragraph numbers, resolved when run.
struct Instruction {
  Code code = Code::jump;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

struct Program {
  std::vector<Instruction> code;
  std::vector<std::uint32_t> paragraph_start;
  std::vector<std::uint32_t> paragraph_end;  // its paragraph_end instruction
  std::string text;
  std::uint32_t line = 0;
  std::vector<GeneratedSite> sites;
};

void line(Program& p, const std::string& text) {
  p.text += text;
  p.text += '\n';
  // After the call, line is the 1-based number of the line just added; Op::call relies on this for
  // its site.
  ++p.line;
}

std::string literal(std::uint32_t n) { return "L" + std::to_string(n); }

void compile(Program& p, const std::vector<Statement>& list,
             std::uint32_t paragraph, const std::string& indent) {
  for (const Statement& s : list) {
    Instruction in;
    switch (s.op) {
      case Op::move_literal:
        line(p, indent + "MOVE '" + literal(s.b) + "' TO " + VARIABLES[s.a]);
        p.code.push_back({Code::move_literal, s.a, s.b});
        break;
      case Op::move_name:
        line(p, indent + "MOVE " + VARIABLES[s.b] + " TO " + VARIABLES[s.a]);
        p.code.push_back({Code::move_name, s.a, s.b});
        break;
      case Op::accept:
        line(p, indent + "ACCEPT " + std::string(VARIABLES[s.a]));
        p.code.push_back({Code::accept, s.a, 0});
        break;
      case Op::set_88:
        line(p, indent + "SET P-SET TO TRUE");
        p.code.push_back({Code::set_88, 0, 0});
        break;
      case Op::call: {
        line(p, indent + "CALL " + std::string(VARIABLES[s.a]));
        GeneratedSite site;
        site.line = p.line;
        p.code.push_back({Code::call,
                          static_cast<std::uint32_t>(p.sites.size()), s.a});
        p.sites.push_back(site);
        break;
      }
      case Op::if_:
      case Op::evaluate: {
        const bool evaluate = s.op == Op::evaluate;
        line(p, indent + (evaluate ? "EVALUATE C" : "IF C = 1"));
        if (evaluate) line(p, indent + "WHEN 1");
        // Targets are filled in once known. With branch at 10 and one simple statement each way:
        // body 11, jump 12, branch goes to 13, jump to 14. Without ELSE both go to 13.
        const std::size_t branch = p.code.size();
        p.code.push_back({Code::branch, 0, 0});
        compile(p, s.body, paragraph, indent + "  ");
        const std::size_t jump = p.code.size();
        p.code.push_back({Code::jump, 0, 0});
        p.code[branch].a = static_cast<std::uint32_t>(p.code.size());
        if (!s.other.empty() || evaluate) {
          line(p, indent + (evaluate ? "WHEN OTHER" : "ELSE"));
          compile(p, s.other, paragraph, indent + "  ");
        }
        p.code[jump].a = static_cast<std::uint32_t>(p.code.size());
        line(p, indent + (evaluate ? "END-EVALUATE" : "END-IF"));
        break;
      }
      case Op::loop: {
        line(p, indent + "PERFORM 2 TIMES");
        // The machine does not count to 2: the branch at the head lets a path skip the body or go
        // round again, until a bound stops it.
        const std::size_t head = p.code.size();
        p.code.push_back({Code::branch, 0, 0});
        compile(p, s.body, paragraph, indent + "  ");
        p.code.push_back({Code::jump, static_cast<std::uint32_t>(head), 0});
        p.code[head].a = static_cast<std::uint32_t>(p.code.size());
        line(p, indent + "END-PERFORM");
        break;
      }
      case Op::perform:
        line(p, indent + "PERFORM PARA-" + std::to_string(s.a) +
                    (s.thru ? " THRU PARA-" + std::to_string(s.b) : ""));
        p.code.push_back({Code::perform, s.a, s.thru ? s.b : s.a});
        break;
      case Op::go_to:
        line(p, indent + "GO TO PARA-" + std::to_string(s.a));
        p.code.push_back({Code::go_to, s.a, 0});
        break;
      case Op::exit_paragraph:
        line(p, indent + "EXIT PARAGRAPH");
        p.code.push_back({Code::exit_paragraph, paragraph, 0});
        break;
      case Op::goback:
        line(p, indent + "GOBACK");
        p.code.push_back({Code::goback, 0, 0});
        break;
    }
    static_cast<void>(in);
  }
}

struct RunState {
  std::uint32_t pc = 0;
  std::array<std::string, 3> vars;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> performs;  // end, back
  std::size_t steps = 0;
};

// Every path within the bounds, depth first.
void run_all(Program& p) {
  RunState start;
  // Has to match the VALUE clauses written by generate_program; R has none and starts unknown.
  start.vars = {"P0", "Q0", UNKNOWN};
  std::vector<RunState> pending{start};
  std::size_t states = 0;
  while (!pending.empty() && states < STATE_LIMIT) {
    RunState s = std::move(pending.back());
    pending.pop_back();
    for (;;) {
      ++states;
      // Steps 0 to 80 pass, so a path runs at most 81 instructions. A fork copies the count, so it
      // keeps only what is left of the allowance.
      if (s.pc >= p.code.size() || s.steps++ > PATH_STEPS) break;
      const Instruction in = p.code[s.pc];
      bool ended = false;
      switch (in.code) {
        case Code::move_literal:
          s.vars[in.a] = literal(in.b);
          ++s.pc;
          break;
        case Code::move_name:
          s.vars[in.a] = s.vars[in.b];
          ++s.pc;
          break;
        case Code::accept:
          s.vars[in.a] = UNKNOWN;
          ++s.pc;
          break;
        case Code::set_88:
          s.vars[0] = "S1";
          ++s.pc;
          break;
        case Code::call: {
          GeneratedSite& site = p.sites[in.a];
          const std::string& v = s.vars[in.b];
          if (v == UNKNOWN) {
            site.unknown = true;
          } else {
            site.values.insert(v);
          }
          ++s.pc;
          break;
        }
        case Code::branch: {
          // The copy takes the jump later; this path goes on with the next instruction.
          RunState other = s;
          other.pc = in.a;
          pending.push_back(std::move(other));
          ++s.pc;
          break;
        }
        case Code::jump:
          s.pc = in.a;
          break;
        case Code::perform:
          // A path that would nest a seventh PERFORM is dropped.
          if (s.performs.size() >= PERFORM_DEPTH) {
            ended = true;
            break;
          }
          s.performs.emplace_back(in.b, s.pc + 1);
          s.pc = p.paragraph_start[in.a];
          break;
        case Code::paragraph_end:
          // Only the innermost PERFORM is asked. Control reaching another paragraph's end falls
          // into the next paragraph, as in COBOL; after the last, pc leaves the code and the path
          // ends.
          if (!s.performs.empty() && s.performs.back().first == in.a) {
            s.pc = s.performs.back().second;
            s.performs.pop_back();
          } else {
            ++s.pc;
          }
          break;
        case Code::exit_paragraph:
          // Goes to the paragraph_end instruction, not past it, so that a pending PERFORM can
          // still return there.
          s.pc = p.paragraph_end[in.a];
          break;
        case Code::go_to:
          s.pc = p.paragraph_start[in.a];
          break;
        case Code::goback:
          ended = true;
          break;
      }
      if (ended) break;
    }
  }
}

}  // namespace

std::uint32_t Choices::next(std::uint32_t bound) {
  if (bound <= 1) return 0;
  if (data != nullptr) {
    // Past the end each draw is 0: make_statements then gives one MOVE of a literal, so generation
    // ends on short data.
    const std::uint32_t byte = at < size ? data[at] : 0;
    ++at;
    return byte % bound;
  }
  // A xorshift step; a state of 0 would stay 0 and make every draw 0.
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<std::uint32_t>(state % bound);
}

GeneratedProgram generate_program(Choices& choices) {
  Generator g{choices};
  // Drawn before the statements, since PERFORM and GO TO choose among this many paragraphs.
  g.paragraphs = 1 + choices.next(4);
  std::vector<std::vector<Statement>> paragraphs;
  for (std::uint32_t k = 0; k < g.paragraphs; ++k) {
    paragraphs.push_back(make_statements(g, 0));
  }
  Program p;
  line(p, "IDENTIFICATION DIVISION.");
  line(p, "PROGRAM-ID. GEN.");
  line(p, "DATA DIVISION.");
  line(p, "WORKING-STORAGE SECTION.");
  line(p, "01 P PIC X(8) VALUE 'P0'.");
  line(p, "   88 P-SET VALUE 'S1'.");
  line(p, "01 Q PIC X(8) VALUE 'Q0'.");
  line(p, "01 R PIC X(8).");
  line(p, "01 C PIC 9.");
  line(p, "PROCEDURE DIVISION.");
  p.paragraph_start.resize(g.paragraphs);
  p.paragraph_end.resize(g.paragraphs);
  for (std::uint32_t k = 0; k < g.paragraphs; ++k) {
    line(p, "PARA-" + std::to_string(k) + ".");
    // Two moves in paragraph 0 give start 0 and end 2, and paragraph 1 starts at 3.
    p.paragraph_start[k] = static_cast<std::uint32_t>(p.code.size());
    compile(p, paragraphs[k], k, "    ");
    line(p, "    .");
    p.paragraph_end[k] = static_cast<std::uint32_t>(p.code.size());
    p.code.push_back({Code::paragraph_end, k, 0});
  }
  run_all(p);
  return GeneratedProgram{std::move(p.text), std::move(p.sites)};
}

}  // namespace tabulon::testing
