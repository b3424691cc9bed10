/*
 * Gathers the diagnostics of one source from the workspace index. The warnings stored with the
 * file come first, then one pass over its sites looks for targets that are unknown or not defined,
 * and one over its units for programs defined twice. All of them collect in one list, which is
 * sorted by position and only then turned into Json.
 */
#include "lsp/features/diagnostics.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "lsp/workspace/job_scan.h"

namespace tabulon {
namespace {

// Keeps the range in a form that can be compared, since the list is sorted before it becomes Json.
struct Found {
  TextRange range;
  int severity = SEVERITY_WARNING;
  std::string code;
  std::string message;
};

}  // namespace

Json file_diagnostics(const QueryContext& context, const std::string& path) {
  Json out = Json::array();
  const FileIndex* index = find_file(*context.workspace, path);
  if (index == nullptr) return out;
  std::vector<Found> found;
  for (const IndexedWarning& warning : index->warnings) {
    found.push_back(Found{warning.range, SEVERITY_WARNING, warning.code, warning.message});
  }
  // The transactions some DEFINE of the workspace names, when this file
  // returns to one.
  std::set<std::string> transactions;
  for (const IndexedSite& site : index->sites) {
    // The first transid site triggers the scan of the whole workspace and the loop then ends, so a
    // file without one never pays for it.
    if (site.kind != SiteKind::transid) continue;
    for (const auto& file : context.workspace->files) {
      if (!file) continue;
      for (const IndexedSite& other : file->sites) {
        if (other.kind == SiteKind::starts) transactions.insert(transaction_key(other.caller));
      }
    }
    break;
  }
  // No statement has been reported yet.
  std::uint32_t last_statement = UINT32_MAX;
  for (const IndexedSite& site : index->sites) {
    if (site.kind == SiteKind::malformed || !site_counts(*context.workspace, site)) continue;
    if (site.unknown_part) {
      // Several unknown rows of one statement give one message: if statement 4 has two, the second
      // is skipped. A row known in part is reported each time.
      if (site.statement == last_statement && site.known != SiteKnown::open) continue;
      found.push_back(Found{site.range, SEVERITY_INFORMATION,
                            site.known == SiteKnown::open ? "open-target" : "unknown-target",
                            std::string(site_kind_name(site.kind)) + " through " +
                                site.data_name + ": target " +
                                (site.known == SiteKnown::open ? "known in part" : "not known") +
                                (site.reason.empty() ? "" : ": " + site.reason)});
      last_statement = site.statement;
      continue;
    }
    if (site.key.empty()) continue;
    if (site.kind == SiteKind::transid) {
      // The set holds names passed through transaction_key, so the site's key has to be in that
      // form too.
      if (transactions.count(site.key) == 0) {
        found.push_back(Found{site.range, SEVERITY_WARNING, "missing-transaction",
                              "transaction " + site.target +
                                  " is defined in no CSD file of the workspace"});
      }
      // Without this a transaction would also be looked up among the programs.
      continue;
    }
    // A definition in the workspace is looked up by key, a system program by the name as the call
    // gives it; either one is enough.
    if (definitions_of(*context.workspace, site.key).empty() &&
        !is_system_program(context, site.target)) {
      found.push_back(Found{site.range, SEVERITY_WARNING, "missing-program",
                            "program " + site.target +
                                " is not defined in any file of the workspace"});
    }
  }
  for (const IndexedUnit& unit : index->units) {
    const std::vector<UnitRef>& definitions = definitions_of(*context.workspace, unit.key);
    std::size_t units = 0;
    // An entry of UINT32_MAX marks the definition of a unit itself. A program that shares its name
    // with an ENTRY counts 1 and is no duplicate.
    for (const UnitRef& ref : definitions) units += ref.entry == UINT32_MAX ? 1 : 0;
    if (units < 2) continue;
    std::string message = "program " + unit.name + " is defined more than once:";
    for (const UnitRef& ref : definitions) {
      if (ref.entry != UINT32_MAX) continue;
      const FileIndex& file = *context.workspace->files[ref.file];
      message += " " + place_text(file.path, file.units[ref.unit].line);
    }
    found.push_back(Found{unit.name_range, SEVERITY_WARNING, "duplicate-program", message});
  }
  // Stable, so diagnostics that start at the same place keep the order they were gathered in:
  // stored warnings, sites, units.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.range.start < b.range.start;
  });
  for (const Found& diagnostic : found) {
    out.push_back(Json{{"range", range_json(diagnostic.range)},
                       {"severity", diagnostic.severity},
                       {"code", diagnostic.code},
                       {"source", "tabulon"},
                       {"message", diagnostic.message}});
  }
  return out;
}

}  // namespace tabulon
