#include "jcl/job_expansion.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "jcl/parameters.h"
#include "jcl/step_program.h"
#include "jcl/symbols.h"

namespace tabulon {
namespace {

// Keywords of the EXEC statement itself; any other keyword of an EXEC
// that calls a PROC gives one of its symbols a value.
constexpr std::array<std::string_view, 16> EXEC_KEYWORDS = {
    "ACCT",   "ADDRSPC", "CCSID",   "COND",  "DYNAMNBR", "MEMLIMIT",
    "PARM",   "PARMDD",  "PERFORM", "PGM",   "PROC",     "RD",
    "REGION", "REGIONX", "TIME",    "TVSMSG"};

bool is_exec_keyword(std::string_view keyword) {
  const std::string_view base = keyword.substr(0, keyword.find('.'));
  for (std::string_view word : EXEC_KEYWORDS) {
    if (jcl_name_equal(base, word)) return true;
  }
  return false;
}

// A run of statements: a whole member, an in-stream PROC's body.
struct StatementRange {
  const JclDocument* document = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t proc_statement = NO_DATA;  // its PROC statement, if any
};

// What holds inside one PROC call (or the job itself).
struct Frame {
  SymbolTable symbols;
  std::string prefix;  // "JOB:" or "JOB:STEP." ...
  std::vector<JobPlace> chain;
  bool first_step = true;
  std::string parm_first;  // PARM= of the calling EXEC, for its first step
  bool has_parm_first = false;
  std::map<std::string, std::string, std::less<>> parm_by_step;
  std::map<std::string, std::vector<StepDd>, std::less<>> dds_by_step;
  std::size_t step_number = 0;
};

struct Expansion {
  const JclDocument& document;
  const JclLibrary& library;
  JobFileResult& result;
  std::set<std::string> warned;  // "file\nline\nmessage", each once
  // The job being read.
  bool in_job = false;
  std::string job;
  SymbolTable job_symbols;  // its SETs so far
  std::map<std::string, StatementRange, std::less<>> instream;
  std::size_t steps = 0;
  bool step_limit_warned = false;
  std::vector<std::string> calls;  // PROCs and members being read
};

void warn(Expansion& expansion, const std::string& file, std::uint32_t line,
          const std::string& message) {
  std::string key = file + '\n' + std::to_string(line) + '\n' + message;
  if (!expansion.warned.insert(std::move(key)).second) return;
  expansion.result.warnings.push_back(JobWarning{file, line, message});
}

JobPlace place_of(const JclDocument& document, const JclStatement& statement) {
  return JobPlace{document.path, statement.line, statement.column};
}

std::string step_name(const JclStatement& statement, const Frame& frame) {
  if (!statement.name.empty()) return statement.name;
  return "#" + std::to_string(frame.step_number);
}

// The DD statements after the EXEC at `index`, up to the next statement
// that is not a DD.
std::vector<const JclStatement*> dds_after(const JclDocument& document,
                                           std::size_t index, std::size_t end) {
  std::vector<const JclStatement*> dds;
  for (std::size_t i = index + 1; i < end; ++i) {
    const JclStatement& statement = document.statements[i];
    if (statement.operation == JclOperation::dd) {
      dds.push_back(&statement);
    } else if (statement.operation != JclOperation::other) {
      break;
    }
  }
  return dds;
}

// The statements of PROC member `member`: after its PROC statement when
// its first statement is one (a cataloged PROC may have none), up to its
// PEND or its end.
StatementRange member_range(const JclDocument& member) {
  StatementRange range{&member, 0, member.statements.size(), NO_DATA};
  for (std::size_t i = 0; i < member.statements.size(); ++i) {
    const JclOperation operation = member.statements[i].operation;
    if (operation == JclOperation::other) continue;
    if (operation == JclOperation::proc) {
      range.proc_statement = i;
      range.begin = i + 1;
    }
    break;
  }
  for (std::size_t i = range.begin; i < range.end; ++i) {
    if (member.statements[i].operation == JclOperation::pend) {
      range.end = i;
      break;
    }
  }
  return range;
}

void run_range(Expansion& expansion, const StatementRange& range, Frame& frame);

void add_unknown(Expansion& expansion, const std::string& node,
                 const JobPlace& at, const std::vector<JobPlace>& chain,
                 std::string target, std::string reason) {
  JobSite site;
  site.caller = node;
  site.kind = JobSiteKind::exec;
  site.known = JobTargetKnown::unknown;
  site.target = std::move(target);
  site.reason = std::move(reason);
  site.at = at;
  site.chain = chain;
  expansion.result.sites.push_back(std::move(site));
}

void give_values(SymbolTable& symbols, const std::vector<JclParameter>& list,
                 SymbolSource source, const std::string& file,
                 std::uint32_t line, bool skip_exec_keywords) {
  for (const JclParameter& parameter : list) {
    if (parameter.keyword.empty()) continue;
    if (skip_exec_keywords && is_exec_keyword(parameter.keyword)) continue;
    symbols[jcl_upper(parameter.keyword)] =
        SymbolValue{std::string(parameter.value), source, file, line};
  }
}

void call_proc(Expansion& expansion, const JclDocument& document,
               const JclStatement& exec, std::size_t index, std::size_t end,
               Frame& frame, const std::string& node,
               const std::vector<JclParameter>& parameters,
               std::string_view written_name, const std::string& name) {
  const JobPlace at = place_of(document, exec);
  if (holds_symbol(name)) {
    add_unknown(expansion, node, at, frame.chain, std::string(written_name),
                "");
    set_symbol_reason(written_name, frame.symbols,
                      expansion.result.sites.back());
    return;
  }
  const std::string key = jcl_upper(name);
  StatementRange range;
  if (const auto instream = expansion.instream.find(key);
      instream != expansion.instream.end()) {
    range = instream->second;
  } else if (const auto member = expansion.library.members.find(key);
             member != expansion.library.members.end()) {
    range = member_range(*member->second);
  } else {
    warn(expansion, document.path, exec.line,
         "PROC " + name + " not found in the tree");
    add_unknown(expansion, node, at, frame.chain, name,
                "PROC " + name + " not found in the tree");
    expansion.result.sites.back().reason_elsewhere = true;
    return;
  }
  if (std::find(expansion.calls.begin(), expansion.calls.end(), key) !=
      expansion.calls.end()) {
    warn(expansion, document.path, exec.line,
         "PROC " + name + " calls itself; not expanded again");
    add_unknown(expansion, node, at, frame.chain, name,
                "PROC " + name + " calls itself");
    return;
  }
  if (frame.chain.size() >= PROC_NESTING_LIMIT) {
    warn(expansion, document.path, exec.line,
         "PROCs nested more than " + std::to_string(PROC_NESTING_LIMIT) +
             " deep; PROC " + name + " not expanded");
    add_unknown(expansion, node, at, frame.chain, name,
                "PROCs nested more than 15 deep");
    return;
  }
  Frame inner;
  inner.symbols = expansion.job_symbols;
  if (range.proc_statement != NO_DATA) {
    const JclStatement& proc = range.document->statements[range.proc_statement];
    give_values(inner.symbols, split_parameters(proc.operands),
                SymbolSource::proc_default, range.document->path, proc.line,
                false);
  }
  give_values(inner.symbols, parameters, SymbolSource::exec_override,
              document.path, exec.line, true);
  for (const JclParameter& parameter : parameters) {
    if (parameter.keyword.empty()) continue;
    const std::string keyword = jcl_upper(parameter.keyword);
    if (keyword == "PARM") {
      inner.parm_first = std::string(parameter.value);
      inner.has_parm_first = true;
    } else if (keyword.rfind("PARM.", 0) == 0) {
      inner.parm_by_step[keyword.substr(5)] = std::string(parameter.value);
    }
  }
  for (const JclStatement* dd : dds_after(document, index, end)) {
    const std::size_t dot = dd->name.find('.');
    if (dot == std::string::npos) continue;
    inner.dds_by_step[jcl_upper(dd->name.substr(0, dot))].push_back(
        StepDd{dd->name.substr(dot + 1), &document, dd->data});
  }
  inner.prefix = node + ".";
  inner.chain = frame.chain;
  inner.chain.push_back(at);
  expansion.calls.push_back(key);
  run_range(expansion, range, inner);
  expansion.calls.pop_back();
}

void run_exec(Expansion& expansion, const JclDocument& document,
              std::size_t index, std::size_t end, Frame& frame) {
  const JclStatement& exec = document.statements[index];
  ++frame.step_number;
  if (++expansion.steps > JOB_STEP_LIMIT) {
    if (!expansion.step_limit_warned) {
      expansion.step_limit_warned = true;
      warn(expansion, document.path, exec.line,
           "job " + expansion.job + " has more than " +
               std::to_string(JOB_STEP_LIMIT) +
               " steps; the steps from here on are not read");
    }
    return;
  }
  const std::string name = step_name(exec, frame);
  const std::string node = frame.prefix + name;
  const Substitution substitution =
      substitute_symbols(exec.operands, frame.symbols);
  if (!substitution.cycle.empty()) {
    warn(expansion, document.path, exec.line,
         "symbol &" + substitution.cycle + " expands to itself");
  }
  if (substitution.too_long) {
    warn(expansion, document.path, exec.line,
         "symbols expand to more than " + std::to_string(SYMBOL_TEXT_LIMIT) +
             " bytes; the rest is not read");
  }
  const std::vector<JclParameter> written = split_parameters(exec.operands);
  const std::vector<JclParameter> parameters =
      split_parameters(substitution.text);
  const bool first_step = frame.first_step;
  frame.first_step = false;
  if (const JclParameter* pgm = find_parameter(parameters, "PGM")) {
    StepRun step;
    step.node = node;
    step.pgm = unquote_value(pgm->value);
    const JclParameter* pgm_written = find_parameter(written, "PGM");
    step.pgm_written =
        pgm_written ? unquote_value(pgm_written->value) : step.pgm;
    const std::string key = jcl_upper(name);
    if (const auto over = frame.parm_by_step.find(key);
        over != frame.parm_by_step.end()) {
      step.parm_written = over->second;
    } else if (first_step && frame.has_parm_first) {
      step.parm_written = frame.parm_first;
    } else if (const JclParameter* parm = find_parameter(written, "PARM")) {
      step.parm_written = std::string(parm->value);
    }
    step.parm = substitute_symbols(step.parm_written, frame.symbols).text;
    step.symbols = &frame.symbols;
    step.at = place_of(document, exec);
    step.chain = frame.chain;
    for (const JclStatement* dd : dds_after(document, index, end)) {
      if (dd->name.find('.') != std::string::npos) continue;
      step.dds.push_back(StepDd{dd->name, &document, dd->data});
    }
    if (const auto over = frame.dds_by_step.find(key);
        over != frame.dds_by_step.end()) {
      step.dds.insert(step.dds.end(), over->second.begin(), over->second.end());
    }
    add_step_sites(step, expansion.result);
    return;
  }
  std::string_view written_name;
  std::string proc;
  if (const JclParameter* named = find_parameter(parameters, "PROC")) {
    proc = unquote_value(named->value);
    const JclParameter* as_written = find_parameter(written, "PROC");
    written_name = as_written ? as_written->value : named->value;
  } else if (!parameters.empty() && parameters.front().keyword.empty() &&
             !parameters.front().value.empty()) {
    proc = unquote_value(parameters.front().value);
    written_name = !written.empty() && written.front().keyword.empty()
                       ? written.front().value
                       : parameters.front().value;
  } else {
    warn(expansion, document.path, exec.line,
         "EXEC names no program and no PROC");
    add_unknown(expansion, node, place_of(document, exec), frame.chain, "",
                "EXEC names no program and no PROC");
    return;
  }
  call_proc(expansion, document, exec, index, end, frame, node, parameters,
            written_name, proc);
}

void apply_set(Expansion& expansion, const JclDocument& document,
               const JclStatement& set, Frame& frame) {
  for (const JclParameter& parameter : split_parameters(set.operands)) {
    if (parameter.keyword.empty()) continue;
    // A SET value takes the symbols' values as they stand at the SET.
    const Substitution value =
        substitute_symbols(parameter.value, frame.symbols);
    SymbolValue symbol{value.text, SymbolSource::set, document.path, set.line};
    const std::string name = jcl_upper(parameter.keyword);
    frame.symbols[name] = symbol;
    if (frame.chain.empty()) expansion.job_symbols[name] = symbol;
  }
}

void run_include(Expansion& expansion, const JclDocument& document,
                 const JclStatement& include, Frame& frame) {
  const Substitution substitution =
      substitute_symbols(include.operands, frame.symbols);
  const std::vector<JclParameter> parameters =
      split_parameters(substitution.text);
  const JclParameter* member = find_parameter(parameters, "MEMBER");
  if (member == nullptr || member->value.empty()) {
    warn(expansion, document.path, include.line,
         "INCLUDE names no MEMBER; skipped");
    return;
  }
  const std::string name = unquote_value(member->value);
  const std::string key = "INCLUDE " + jcl_upper(name);
  const auto found = expansion.library.members.find(jcl_upper(name));
  if (found == expansion.library.members.end()) {
    warn(expansion, document.path, include.line,
         "INCLUDE member " + name + " not found in the tree");
    return;
  }
  if (std::find(expansion.calls.begin(), expansion.calls.end(), key) !=
          expansion.calls.end() ||
      found->second == &document) {
    warn(expansion, document.path, include.line,
         "INCLUDE member " + name + " includes itself; not read again");
    return;
  }
  if (expansion.calls.size() >= PROC_NESTING_LIMIT) {
    warn(expansion, document.path, include.line,
         "INCLUDE members nested more than 15 deep; " + name + " not read");
    return;
  }
  StatementRange range{found->second, 0, found->second->statements.size(),
                       NO_DATA};
  expansion.calls.push_back(key);
  run_range(expansion, range, frame);
  expansion.calls.pop_back();
}

void run_range(Expansion& expansion, const StatementRange& range,
               Frame& frame) {
  const JclDocument& document = *range.document;
  const bool top = frame.chain.empty() && expansion.calls.empty();
  for (std::size_t i = range.begin; i < range.end; ++i) {
    const JclStatement& statement = document.statements[i];
    switch (statement.operation) {
      case JclOperation::job:
        if (!top) break;
        expansion.in_job = true;
        expansion.job = statement.name;
        expansion.job_symbols.clear();
        expansion.instream.clear();
        expansion.steps = 0;
        expansion.step_limit_warned = false;
        frame = Frame{};
        frame.prefix = statement.name + ":";
        break;
      case JclOperation::end_of_job:
        if (top) expansion.in_job = false;
        break;
      case JclOperation::proc: {
        if (!frame.chain.empty()) {
          warn(expansion, document.path, statement.line,
               "a PROC cannot be defined inside a PROC; read past");
        }
        std::size_t pend = i + 1;
        while (pend < range.end &&
               document.statements[pend].operation != JclOperation::pend) {
          ++pend;
        }
        if (pend == range.end) {
          warn(expansion, document.path, statement.line,
               "PROC " + statement.name +
                   " has no PEND; it runs to the end of the file");
        }
        if (frame.chain.empty() && !statement.name.empty()) {
          expansion.instream[jcl_upper(statement.name)] =
              StatementRange{&document, i + 1, pend, i};
        }
        i = pend;
        break;
      }
      case JclOperation::set:
        if (expansion.in_job) apply_set(expansion, document, statement, frame);
        break;
      case JclOperation::include:
        if (expansion.in_job)
          run_include(expansion, document, statement, frame);
        break;
      case JclOperation::exec:
        if (expansion.in_job)
          run_exec(expansion, document, i, range.end, frame);
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::string member_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view base =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return jcl_upper(base);
}

void add_library_member(JclLibrary& library, const JclDocument& document) {
  const std::string name = member_name_of(document.path);
  const auto [it, added] = library.members.emplace(name, &document);
  if (!added && it->second != &document) {
    library.shadowed.emplace_back(document.path, it->second->path);
  }
}

JobFileResult expand_jobs(const JclDocument& document,
                          const JclLibrary& library) {
  JobFileResult result;
  result.path = document.path;
  result.line_count = document.line_count;
  result.read_failed = document.read_failed;
  result.binary = document.binary;
  for (const JclWarning& warning : document.warnings) {
    result.warnings.push_back(
        JobWarning{document.path, warning.line, warning.message});
  }
  result.warnings_dropped = document.warnings_dropped;
  if (!document.has_job) return result;
  Expansion expansion{document, library, result, {},    false, {},
                      {},       {},      0,      false, {}};
  Frame frame;
  const StatementRange whole{&document, 0, document.statements.size(), NO_DATA};
  run_range(expansion, whole, frame);
  return result;
}

}  // namespace tabulon
