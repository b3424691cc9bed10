/*
 * Answers the call hierarchy requests from the workspace index. prepare_call_hierarchy turns the
 * symbol at a position into an item, and the client later hands that item back to incoming_calls
 * or outgoing_calls. No state is kept between the requests: item_key rebuilds what is asked for
 * from the item's `data`, so the names written there by the item builders must match the names
 * read in item_key. Both call functions then branch on the type: a variable is found again by its
 * statement and line, a job or transaction by its caller, and the rest is handled as a program by
 * its key.
 */
#include "lsp/features/call_hierarchy.h"

#include <algorithm>
#include <map>
#include <utility>

#include "lsp/protocol/file_uri.h"
#include "lsp/workspace/job_scan.h"
#include "lsp/workspace/name_key.h"

namespace tabulon {
namespace {

// `seen` mirrors `ranges` in a form that can be compared, so both must start empty together and
// grow only here. Rows of one statement can share a range, and the second one adds nothing.
void add_range(Json& ranges, std::vector<TextRange>& seen, const TextRange& range) {
  if (std::find(seen.begin(), seen.end(), range) != seen.end()) return;
  seen.push_back(range);
  ranges.push_back(range_json(range));
}

// The key and the type the item names, from its data or else its name.
struct ItemKey {
  std::string type;  // "program", "variable", "transaction" or "job"
  std::string caller;  // of a job step
  std::string key;
  std::string path;
  std::uint32_t statement = 0;
  std::uint32_t line = 0;
};

// Every field has a default, so an item without `data` still works: it is taken as a program,
// keyed by its name, in the file of its uri.
ItemKey item_key(const Json& item) {
  ItemKey found;
  found.type = "program";
  if (const Json* data = object_member(item, "data")) {
    if (const auto type = string_member(*data, "type")) found.type = std::string(*type);
    if (const auto key = string_member(*data, "key")) found.key = std::string(*key);
    if (const auto path = string_member(*data, "path")) found.path = std::string(*path);
    if (const auto caller = string_member(*data, "caller")) found.caller = std::string(*caller);
    if (const auto statement = integer_member(*data, "statement")) {
      // The number comes from the client, and a bare cast would wrap: -1 would become 4294967295
      // and 4294967301 would become 5. Clamped, they give 0 and UINT32_MAX.
      found.statement = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*statement, 0, UINT32_MAX));
    }
    if (const auto line = integer_member(*data, "line")) {
      found.line = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*line, 0, UINT32_MAX));
    }
  }
  // Only a program can be keyed by its name alone. The other types keep an empty key here, since
  // name_key is not the form their lookups use.
  if (found.key.empty() && found.type == "program") {
    if (const auto name = string_member(item, "name")) found.key = name_key(*name);
  }
  // transaction_item writes no path into `data`, so for its items the path comes from the uri.
  if (found.path.empty()) {
    if (const auto uri = string_member(item, "uri")) {
      if (auto path = path_of_file_uri(*uri)) found.path = std::move(*path);
    }
  }
  return found;
}

// The sites of the statement a variable item names, or none when the file
// changed so that it is no longer there.
std::vector<std::uint32_t> variable_sites(const QueryContext& context,
                                          const ItemKey& key, std::uint32_t& file) {
  // `file` is UINT32_MAX when the path is not indexed, so a caller must see that the result is not
  // empty before it uses `file` as an index.
  file = file_id(*context.workspace, key.path);
  if (file == UINT32_MAX) return {};
  const FileIndex& index = *context.workspace->files[file];
  std::vector<std::uint32_t> sites;
  for (std::uint32_t i = 0; i < index.sites.size(); ++i) {
    // The statement number alone could match another statement after an edit, so the line has to
    // agree as well. All rows of the statement are returned, one per value or unknown part.
    if (index.sites[i].statement == key.statement && index.sites[i].line == key.line) {
      sites.push_back(i);
    }
  }
  return sites;
}

// The rows of one statement that reach programs.
bool single_target(const FileIndex& index, const std::vector<std::uint32_t>& sites,
                   std::uint32_t& only) {
  std::uint32_t count = 0;
  for (const std::uint32_t site : sites) {
    // One unknown or keyless row settles it, even beside a known value: rows {A} give true, {A, B}
    // count 2 and give false, {A, unknown} gives false. `only` may have been overwritten by then,
    // so it means something only when the result is true.
    if (index.sites[site].unknown_part || index.sites[site].key.empty()) return false;
    only = site;
    ++count;
  }
  return count == 1;
}

// Where transaction `name` is defined: its first DEFINE (a starts site
// whose caller it is), or nullptr.
const IndexedSite* transaction_definition(const WorkspaceIndex& workspace,
                                          const std::string& key, std::string& path) {
  for (const auto& file : workspace.files) {
    // Slots of `files` can be empty, so each scan over the workspace tests them first.
    if (!file) continue;
    for (const IndexedSite& site : file->sites) {
      if (site.kind == SiteKind::starts && transaction_key(site.caller) == key) {
        // `path` is written only on a match. transaction_item relies on this: it passes in its
        // fallback path and finds it unchanged when there is no definition.
        path = file->path;
        return &site;
      }
    }
  }
  return nullptr;
}

// Without a definition the item stands at the fallback place, the site that mentions the
// transaction, so the client still gets a uri and a range to open.
Json transaction_item(const QueryContext& context, const std::string& key,
                      std::string_view name, const std::string& fallback_path,
                      const TextRange& fallback_range) {
  std::string path = fallback_path;
  const IndexedSite* definition = transaction_definition(*context.workspace, key, path);
  Json item = Json::object();
  item["name"] = std::string(name);
  item["kind"] = SYMBOL_EVENT;
  item["uri"] = file_uri_of_path(path);
  const TextRange range = definition != nullptr ? definition->range : fallback_range;
  item["range"] = range_json(range);
  item["selectionRange"] = range_json(range);
  item["detail"] = definition != nullptr ? "transaction, defined at " + place_text(path, definition->line)
                                         : "transaction defined in no file of the workspace";
  // The key is enough to find the item again, because outgoing_calls looks for the transaction's
  // definitions in all files.
  item["data"] = Json{{"type", "transaction"}, {"key", key}};
  return item;
}

// The item of a caller that is no unit: a job step or a transaction.
Json non_unit_item(const QueryContext& context, std::uint32_t file, const IndexedSite& site) {
  const FileIndex& index = *context.workspace->files[file];
  // In a starts site the transaction is the caller and the program it starts is the target, so the
  // item is made from `caller`, not from `key`.
  if (site.kind == SiteKind::starts) {
    return transaction_item(context, transaction_key(site.caller), site.caller, index.path,
                            site.range);
  }
  Json item = Json::object();
  item["name"] = site.caller;
  item["kind"] = SYMBOL_PACKAGE;
  item["uri"] = file_uri_of_path(index.path);
  item["range"] = range_json(site.range);
  item["selectionRange"] = range_json(site.range);
  item["detail"] = "job step, " + place_text(index.path, site.line);
  // The path belongs to the identity of a job step: outgoing_calls compares the caller name only
  // within this file, so equal step names in two files stay apart.
  item["data"] = Json{{"type", "job"}, {"path", index.path}, {"caller", site.caller}};
  return item;
}

// The callee item of a site that reaches something.
Json callee_item(const QueryContext& context, const IndexedSite& site, const std::string& path) {
  // The key of a transid site names a transaction, so it must not be looked up among the programs.
  if (site.kind == SiteKind::transid) {
    return transaction_item(context, site.key, site.target, path, site.range);
  }
  return program_item(context, site.key, site.target, "", path, site.range);
}

}  // namespace

// The answer is null for an unindexed document and for a symbol that yields no item, and otherwise
// an array with exactly one item.
Json prepare_call_hierarchy(const QueryContext& context, const std::string& path,
                            TextPosition position) {
  const std::uint32_t file = file_id(*context.workspace, path);
  if (file == UINT32_MAX) return nullptr;
  const SymbolAt symbol = symbol_at(*context.workspace, file, position);
  const FileIndex& index = *context.workspace->files[file];
  Json items = Json::array();
  switch (symbol.kind) {
    case SymbolKindAt::unit: {
      const IndexedUnit& unit = index.units[symbol.index];
      items.push_back(program_item(context, unit.key, unit.name, path, path, unit.name_range));
      break;
    }
    case SymbolKindAt::entry: {
      const IndexedEntry& entry = index.units[symbol.index].entries[symbol.entry];
      items.push_back(program_item(context, entry.key, entry.name, path, path, entry.range));
      break;
    }
    case SymbolKindAt::site: {
      // The cursor is on one row, but the choice between program and data name depends on all rows
      // of its statement.
      const std::vector<std::uint32_t> sites = statement_sites(index, symbol.index);
      std::uint32_t only = symbol.index;
      if (single_target(index, sites, only)) {
        // `only` is the single row with a target, which need not be the row under the cursor.
        items.push_back(callee_item(context, index.sites[only], path));
      } else if (index.sites[symbol.index].kind != SiteKind::malformed) {
        // Several values or an unknown part give the data name itself; outgoing_calls later lists
        // the values. A malformed statement gives no item.
        items.push_back(variable_item(context, file, symbol.index));
      }
      break;
    }
    case SymbolKindAt::copy:
    case SymbolKindAt::none:
      break;
  }
  if (items.empty()) return nullptr;
  return items;
}

Json incoming_calls(const QueryContext& context, const Json& item) {
  const ItemKey key = item_key(item);
  const WorkspaceIndex& workspace = *context.workspace;
  Json calls = Json::array();
  if (key.type == "variable") {
    std::uint32_t file = 0;
    const std::vector<std::uint32_t> sites = variable_sites(context, key, file);
    // A statement that is gone after an edit gives an empty list, not an error. The test also
    // guards the use of `file` below.
    if (sites.empty()) return calls;
    // All rows come from the same statement, so the first one supplies the unit and the range for
    // the answer.
    const IndexedSite& site = workspace.files[file]->sites[sites.front()];
    if (site.unit == NO_UNIT) return calls;
    calls.push_back(Json{{"from", unit_item(context, file, site.unit, "")},
                         {"fromRanges", Json::array({range_json(site.range)})}});
    return calls;
  }
  if (key.type == "job") return calls;  // nothing calls a job step
  // Callers grouped by (file, unit), in path order as callers_of keeps them;
  // job steps and transactions by their name.
  const std::vector<SiteRef>& sites = callers_of(workspace, key.key);
  std::size_t at = 0;
  // Each round takes one file's run of sites, and the inner loop moves `at` past it. Sites of one
  // file must therefore be adjacent, or a caller would be listed once per run.
  while (at < sites.size()) {
    const std::uint32_t file = sites[at].file;
    const FileIndex& index = *workspace.files[file];
    std::map<std::uint32_t, std::vector<std::uint32_t>> by_unit;
    std::map<std::string, std::vector<std::uint32_t>> by_caller;
    for (; at < sites.size() && sites[at].file == file; ++at) {
      const IndexedSite& site = index.sites[sites[at].site];
      // outgoing_calls and file_diagnostics apply the same test, so the three agree on which sites
      // matter.
      if (!site_counts(workspace, site)) continue;
      if (site.unit == NO_UNIT && !site.caller.empty()) {
        by_caller[site.caller].push_back(sites[at].site);
      } else {
        // A site with neither a unit nor a caller name lands under NO_UNIT and is dropped in the
        // loop over by_unit.
        by_unit[site.unit].push_back(sites[at].site);
      }
    }
    for (const auto& [caller, caller_sites] : by_caller) {
      Json ranges = Json::array();
      std::vector<TextRange> seen;
      for (const std::uint32_t site : caller_sites) add_range(ranges, seen, index.sites[site].range);
      // The first site of the group decides the kind of item and its place; the others only add
      // ranges.
      calls.push_back(Json{{"from", non_unit_item(context, file, index.sites[caller_sites.front()])},
                           {"fromRanges", std::move(ranges)}});
    }
    for (const auto& [unit, unit_sites] : by_unit) {
      if (unit == NO_UNIT) continue;
      Json ranges = Json::array();
      std::vector<TextRange> seen;
      std::string via;
      for (const std::uint32_t site : unit_sites) {
        add_range(ranges, seen, index.sites[site].range);
        if (!index.sites[site].copybook_at.empty()) {
          // Joins the copybook places with commas, so two calls from copybooks read as "first,
          // second". Calls in the caller's own text add nothing.
          via += (via.empty() ? "" : ", ") + index.sites[site].copybook_at;
        }
      }
      std::string detail = place_text(index.path, index.units[unit].line);
      if (!via.empty()) detail += " (calls in copybooks: " + via + ")";
      calls.push_back(Json{{"from", unit_item(context, file, unit, detail)},
                           {"fromRanges", std::move(ranges)}});
    }
  }
  return calls;
}

Json outgoing_calls(const QueryContext& context, const Json& item) {
  const ItemKey key = item_key(item);
  const WorkspaceIndex& workspace = *context.workspace;
  Json calls = Json::array();
  if (key.type == "variable") {
    std::uint32_t file = 0;
    const std::vector<std::uint32_t> sites = variable_sites(context, key, file);
    // `file` is a valid index only when sites were found. With none the pointer stays null and the
    // loop never follows it.
    const FileIndex* index = sites.empty() ? nullptr : workspace.files[file].get();
    for (const std::uint32_t site : sites) {
      const IndexedSite& row = index->sites[site];
      // An unknown row has no program or transaction to show, so only the known values become
      // callees.
      if (row.unknown_part || row.key.empty()) continue;
      calls.push_back(Json{{"to", callee_item(context, row, index->path)},
                           {"fromRanges", Json::array({range_json(row.range)})}});
    }
    return calls;
  }
  if (key.type == "transaction" || key.type == "job") {
    // A transaction starts the programs its DEFINEs name; a job step runs
    // its programs. Both stand where their sites stand.
    for (std::uint32_t f = 0; f < workspace.files.size(); ++f) {
      if (!workspace.files[f]) continue;
      const FileIndex& index = *workspace.files[f];
      if (key.type == "job" && index.path != key.path) continue;
      for (const IndexedSite& site : index.sites) {
        // A job step is matched by its caller name as written, a transaction through
        // transaction_key, the form its key was stored in.
        const bool mine = key.type == "job"
                              ? site.kind == SiteKind::exec && site.caller == key.caller
                              : site.kind == SiteKind::starts &&
                                    transaction_key(site.caller) == key.key;
        if (!mine || site.unknown_part || site.key.empty()) continue;
        // Each site gives its own entry here; callees are not merged as they are for a program
        // below.
        calls.push_back(Json{{"to", program_item(context, site.key, site.target, "",
                                                 index.path, site.range)},
                             {"fromRanges", Json::array({range_json(site.range)})}});
      }
    }
    return calls;
  }
  const std::uint32_t file = file_id(workspace, key.path);
  if (file == UINT32_MAX) return calls;
  const FileIndex& index = *workspace.files[file];
  std::vector<std::uint32_t> units;
  for (std::uint32_t u = 0; u < index.units.size(); ++u) {
    // An ENTRY name selects the whole unit that holds it, so asking for an entry lists every call
    // of that unit.
    bool named = index.units[u].key == key.key;
    for (const IndexedEntry& entry : index.units[u].entries) named = named || entry.key == key.key;
    if (named) units.push_back(u);
  }
  // Callees in the order of their first site; a variable per open or
  // unknown statement.
  std::vector<std::string> order;
  std::map<std::string, std::pair<Json, std::vector<TextRange>>> by_callee;
  for (std::uint32_t s = 0; s < index.sites.size(); ++s) {
    const IndexedSite& site = index.sites[s];
    if (std::find(units.begin(), units.end(), site.unit) == units.end()) continue;
    if (site.kind == SiteKind::malformed || !site_counts(workspace, site)) continue;
    std::string callee_key;
    if (site.unknown_part || site.key.empty()) {
      // The leading \x01 keeps data names apart from program keys in the one map, and the
      // statement number keeps two statements apart: statement 7 gives \x01 followed by 7. A
      // statement with both a known and an unknown row gives a callee and a variable.
      callee_key = "\x01" + std::to_string(site.statement);
    } else {
      callee_key = site.key;
    }
    auto found = by_callee.find(callee_key);
    // The item is built once, from the first site that reaches the callee; later sites only add
    // their range.
    if (found == by_callee.end()) {
      Json to = callee_key[0] == '\x01' ? variable_item(context, file, s)
                                        : callee_item(context, site, index.path);
      found = by_callee.emplace(callee_key, std::make_pair(std::move(to),
                                                           std::vector<TextRange>{}))
                  .first;
      // The map sorts by key, so the order of first appearance is kept separately: calls of B, A,
      // B are listed as B with two ranges, then A.
      order.push_back(callee_key);
    }
    std::vector<TextRange>& ranges = found->second.second;
    if (std::find(ranges.begin(), ranges.end(), site.range) == ranges.end()) {
      ranges.push_back(site.range);
    }
  }
  for (const std::string& callee : order) {
    // `order` holds each key once and only after its insertion, so the lookup never creates an
    // entry and moving `to` out is done once per callee.
    auto& [to, ranges] = by_callee[callee];
    Json from_ranges = Json::array();
    for (const TextRange& range : ranges) from_ranges.push_back(range_json(range));
    calls.push_back(Json{{"to", std::move(to)}, {"fromRanges", std::move(from_ranges)}});
  }
  return calls;
}

}  // namespace tabulon
