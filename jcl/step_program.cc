/*
 * Turns one step into the job sites that stand for the programs it runs. add_step_sites picks the
 * path: a `*.` reference or an empty PGM= gives a single unknown site, three kinds of utility go
 * to add_tso_runs, add_ims_program or add_definitions, and other names go straight to named_site.
 * named_site compares a name with the text it was written as, to tell plain, resolved and unknown
 * targets apart. Whichever path is taken, at least one site is appended to the result.
 */
#include "jcl/step_program.h"

#include <array>
#include <utility>

#include "jcl/parameters.h"

namespace tabulon {
namespace {

constexpr std::array<std::string_view, 3> TSO_BATCH = {"IKJEFT01", "IKJEFT1A",
                                                       "IKJEFT1B"};
// The IMS region types whose second PARM field names the program.
constexpr std::array<std::string_view, 3> IMS_PROGRAM_REGIONS = {"BMP", "DLI",
                                                                 "DBB"};

// The part that sites of the step itself share: who runs the program, where, and through which
// PROC calls. Callers still have to fill in the target and, where it is not plain, how it is
// known.
JobSite step_site(const StepRun& step) {
  JobSite site;
  site.caller = step.node;
  site.kind = JobSiteKind::exec;
  site.at = step.at;
  site.chain = step.chain;
  return site;
}

// The symbols of `written` as resolved_from steps.
std::vector<SymbolStep> symbol_steps(std::string_view written,
                                     const SymbolTable& symbols) {
  std::vector<SymbolStep> steps;
  // Only symbols that stand in `written` itself come back in `used`. If &Q has the value &P.X, the
  // steps name Q and not P.
  const Substitution substitution = substitute_symbols(written, symbols);
  for (const std::string& name : substitution.used) {
    const auto symbol = symbols.find(name);
    if (symbol == symbols.end()) continue;
    steps.push_back(SymbolStep{
        std::string(symbol_source_name(symbol->second.source)), name,
        symbol->second.value, symbol->second.file, symbol->second.line});
  }
  return steps;
}

}  // namespace

void set_symbol_reason(std::string_view written, const SymbolTable& symbols,
                       JobSite& site) {
  const Substitution substitution = substitute_symbols(written, symbols);
  site.reason_elsewhere = true;
  // The empty place stands unless a cycle is found below, so a place left in `site` by a caller
  // does not survive.
  site.reason_at = JobPlace{};
  // A cycle takes precedence when the same text also holds a symbol with no value.
  if (!substitution.cycle.empty()) {
    site.reason = "symbol &" + substitution.cycle + " expands to itself";
    // The cycle stands where its first symbol got its value.
    if (const auto symbol = symbols.find(substitution.cycle);
        symbol != symbols.end()) {
      site.reason_at = JobPlace{symbol->second.file, symbol->second.line, 0};
    }
  } else if (!substitution.undefined.empty()) {
    // Entries of `undefined` already begin with `&`, unlike `cycle`, so none is added here.
    site.reason = "symbol " + substitution.undefined.front() + " has no value";
  } else {
    // Reached when the substitution itself forms a symbol. With P set to a lone `&`, the text &P.X
    // becomes &X, which was never looked up and so is not in `undefined`.
    site.reason = "the name holds a symbol that has no value";
  }
}

namespace {

// A site to `name`, which came from `written` through the step's symbols.
JobSite named_site(const StepRun& step, const std::string& name,
                   std::string_view written) {
  JobSite site = step_site(step);
  site.written = std::string(written);
  // Stands in for a missing table, so that each symbol counts as undefined. Being a named object,
  // it also lets the reference below bind without copying the step's table.
  static const SymbolTable no_symbols;
  const SymbolTable& symbols = step.symbols ? *step.symbols : no_symbols;
  // `name` has been through substitution, so a symbol still in it could not be put in place. The
  // target then shows the text as written, not a half-expanded name.
  if (holds_symbol(name)) {
    site.known = JobTargetKnown::unknown;
    site.target = std::string(written);
    set_symbol_reason(written, symbols, site);
    return site;
  }
  site.target = name;
  // The name is complete but was written with a symbol: PGM=&PGM with PGM set to PAY01 gives
  // target PAY01, marked resolved, with the statement that set PGM as its origin.
  if (holds_symbol(written)) {
    site.known = JobTargetKnown::resolved;
    site.resolved_from = symbol_steps(written, symbols);
  }
  return site;
}

// Adds one site per RUN found in the step's SYSTSIN data, across all DDs of that name. The sites
// belong to the step and carry the place of its EXEC, not that of the RUN record.
void add_tso_runs(const StepRun& step, JobFileResult& result) {
  bool any = false;
  for (const StepDd& dd : step.dds) {
    // This test comes before the document is dereferenced: a StepDd has a null document by
    // default, and one that has a data index must have its document set too.
    if (dd.data == NO_DATA || !jcl_name_equal(dd.ddname, "SYSTSIN")) continue;
    for (const TsoRun& run : dd.document->data[dd.data].runs) {
      JobSite site = step_site(step);
      site.target = run.program;
      result.sites.push_back(std::move(site));
      any = true;
    }
  }
  // With no RUN to show, the step still gets a site, to the utility itself.
  if (!any)
    result.sites.push_back(named_site(step, step.pgm, step.pgm_written));
}

void add_ims_program(const StepRun& step, JobFileResult& result) {
  // The same PARM is split twice, with and without its symbols in place. The two lists match field
  // by field only when they have equal sizes, which is checked before written[1] is used.
  const std::vector<std::string> fields = value_list(step.parm);
  const std::vector<std::string> written = value_list(step.parm_written);
  if (fields.size() >= 2) {
    for (std::string_view region : IMS_PROGRAM_REGIONS) {
      if (!jcl_name_equal(fields[0], region)) continue;
      // The field as written, or the whole PARM when symbols brought the
      // fields, so that the symbols still say where the name came from.
      const std::string_view as_written =
          written.size() == fields.size() ? std::string_view(written[1])
                                          : std::string_view(step.parm_written);
      // PARM='BMP,PAY01' ends here with a site to PAY01.
      if (!fields[1].empty()) {
        result.sites.push_back(named_site(step, fields[1], as_written));
        return;
      }
      // An empty program field that was written without a symbol does not enter this branch. It
      // matches no other region either, so it ends at the utility's own site below.
      if (holds_symbol(as_written)) {
        // A symbol that gives the program's field no text names nothing.
        JobSite site = step_site(step);
        site.known = JobTargetKnown::unknown;
        site.target = std::string(as_written);
        site.written = site.target;
        site.reason = "the program of PARM=" + step.parm_written +
                      " is empty once its symbols are in place";
        result.sites.push_back(std::move(site));
        return;
      }
    }
  }
  result.sites.push_back(named_site(step, step.pgm, step.pgm_written));
}

// Adds the utility's own site first, then one site per transaction defined in SYSIN. Those have
// the transaction as caller and point into the in-stream data, so they are not built from
// step_site.
void add_definitions(const StepRun& step, JobFileResult& result) {
  result.sites.push_back(named_site(step, step.pgm, step.pgm_written));
  for (const StepDd& dd : step.dds) {
    if (dd.data == NO_DATA || !jcl_name_equal(dd.ddname, "SYSIN")) continue;
    const InstreamData& data = dd.document->data[dd.data];
    for (const TransactionDefinition& definition : data.definitions) {
      JobSite site;
      site.caller = definition.transaction;
      site.kind = JobSiteKind::starts;
      site.target = definition.program;
      site.at = JobPlace{dd.document->path, definition.line, definition.column};
      result.sites.push_back(std::move(site));
    }
    for (const CsdWarning& warning : data.csd_warnings) {
      result.warnings.push_back(
          JobWarning{dd.document->path, warning.line, warning.message});
    }
    // Added up, not assigned, since a step may have several SYSIN DDs and the result may already
    // hold a count.
    result.warnings_dropped += data.csd_warnings_dropped;
  }
}

}  // namespace

bool is_tso_batch_program(std::string_view program) {
  for (std::string_view name : TSO_BATCH) {
    if (jcl_name_equal(program, name)) return true;
  }
  return false;
}

void add_step_sites(const StepRun& step, JobFileResult& result) {
  // rfind with position 0 can match only at the start, so this is a prefix test that does not
  // search the rest of the name.
  if (step.pgm.rfind("*.", 0) == 0) {
    JobSite site = step_site(step);
    site.known = JobTargetKnown::unknown;
    site.target = step.pgm;
    site.reason = "PGM=" + step.pgm +
                  " runs the program a step before it wrote, not a name";
    result.sites.push_back(std::move(site));
    return;
  }
  // PGM=&X with X set to nothing also arrives here, so the target is taken from the written form,
  // which still shows the symbol.
  if (step.pgm.empty()) {
    JobSite site = step_site(step);
    site.known = JobTargetKnown::unknown;
    site.target = step.pgm_written;
    site.reason = "PGM= names no program";
    result.sites.push_back(std::move(site));
    return;
  }
  if (is_tso_batch_program(step.pgm)) {
    add_tso_runs(step, result);
  } else if (jcl_name_equal(step.pgm, "DFSRRC00")) {
    add_ims_program(step, result);
  } else if (jcl_name_equal(step.pgm, "DFHCSDUP")) {
    add_definitions(step, result);
  } else {
    result.sites.push_back(named_site(step, step.pgm, step.pgm_written));
  }
}

}  // namespace tabulon
