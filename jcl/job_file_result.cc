/*
 * Turns the job and transaction sites of one file into the call sites of a FileResult, moving
 * strings out of the input as it goes. Each site passes a duplicate check, then gets its place and
 * chain, then its target according to how that is known: a resolved target also gets a value set,
 * an unknown one a reason. Warnings are carried over last, with the readers' dropped count.
 */
#include "jcl/job_file_result.h"

#include <set>
#include <tuple>
#include <utility>

namespace tabulon {
namespace {

// Any text other than the two named here, "set" included, counts as a SET symbol.
StepHow step_how_of(const std::string& how) {
  if (how == "proc-default") return StepHow::proc_default;
  if (how == "exec-override") return StepHow::exec_override;
  return StepHow::set_symbol;
}

CallKind kind_of(JobSiteKind kind) {
  return kind == JobSiteKind::exec ? CallKind::exec : CallKind::starts;
}

TargetKnown known_of(JobTargetKnown known) {
  switch (known) {
    case JobTargetKnown::literal:
      return TargetKnown::literal;
    case JobTargetKnown::resolved:
      return TargetKnown::resolved;
    case JobTargetKnown::unknown:
      return TargetKnown::unknown;
  }
  return TargetKnown::unknown;
}

}  // namespace

FileResult job_file_result(JobFileResult&& result) {
  FileResult file;
  file.path = std::move(result.path);
  file.line_count = result.line_count;
  file.read_failed = result.read_failed;
  file.binary = result.binary;
  ValueSetInterner interner;
  using SiteKey = std::tuple<std::string, int, std::string, std::string,
                             std::uint32_t, std::uint32_t>;
  std::set<SiteKey> seen;
  for (JobSite& job : result.sites) {
    // Only starts sites are compared; exec sites never enter the set, so repeated steps all stay.
    // The key is copied here, before the moves below empty the strings.
    if (job.kind == JobSiteKind::starts &&
        !seen.emplace(job.caller, static_cast<int>(job.kind), job.target,
                      job.at.file, job.at.line, job.at.column)
             .second) {
      continue;
    }
    CallSite site;
    site.caller = std::move(job.caller);
    site.kind = kind_of(job.kind);
    site.known = known_of(job.known);
    site.at = FilePlace{job.at.file, job.at.line};
    site.column = job.at.column;
    for (const JobPlace& place : job.chain) {
      site.copy_chain.push_back(FilePlace{place.file, place.line});
    }
    // The site shows the symbol text as written, while the program it came to goes into the value
    // set.
    if (job.known == JobTargetKnown::resolved) {
      ResolvedValue value;
      value.value = job.target;
      for (const SymbolStep& step : job.resolved_from) {
        value.from.push_back(ResolvedStep{step_how_of(step.how),
                                          "&" + step.name,
                                          FilePlace{step.file, step.line}});
      }
      // With no written text the resolved name stands in, so the target is not left empty.
      const std::string written =
          job.written.empty() ? job.target : job.written;
      ValueSet set;
      set.values.push_back(std::move(value));
      site.values = intern_value_set(interner, file, std::move(set));
      site.target = written;
      site.data_name = written;
    } else {
      site.target = std::move(job.target);
    }
    if (job.known == JobTargetKnown::unknown) {
      site.reason =
          KnownReason{std::move(job.reason),
                      job.reason_elsewhere
                          ? FilePlace{job.reason_at.file, job.reason_at.line}
                          : site.at};
      // Reads site.target because job.target was moved from above. "&PGM" is kept as a data name,
      // but "*.LKED.SYSLMOD" has no symbol and is not.
      if (!site.target.empty() && site.target.find('&') != std::string::npos) {
        site.data_name = site.target;
      }
    }
    file.sites.push_back(std::move(site));
  }
  // The readers' own bound kept a hundred of each kind; what they only
  // counted joins the count of the file's warnings that are not shown.
  file.dropped_warnings.count = result.warnings_dropped;
  for (JobWarning& warning : result.warnings) {
    file.warnings.push_back(Warning{std::move(warning.file), warning.line,
                                    std::move(warning.message), ""});
  }
  return file;
}

}  // namespace tabulon
