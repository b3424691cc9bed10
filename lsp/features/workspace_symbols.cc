/*
 * Collects matching programs, ENTRY names and copybooks from two maps of the index, then sorts,
 * cuts and converts them to JSON. Query and names are compared through name_key, while the names
 * sent back keep their indexed spelling.
 */
#include "lsp/features/workspace_symbols.h"

#include <algorithm>
#include <tuple>

#include "lsp/workspace/name_key.h"

namespace tabulon {
namespace {

struct Found {
  std::string name;
  int kind = SYMBOL_FUNCTION;
  std::string path;
  TextRange range;
  std::string container;
};

// A key shorter than the prefix compares unequal, and an empty prefix matches any key.
bool starts_with(const std::string& key, const std::string& prefix) {
  return key.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

Json workspace_symbols(const QueryContext& context, std::string_view query) {
  const std::string prefix = name_key(query);
  const WorkspaceIndex& workspace = *context.workspace;
  std::vector<Found> found;
  // The map is keyed by normalised name, so one test covers all definitions of that name. A unit's
  // container is its parent, an ENTRY's is its unit.
  for (const auto& [key, refs] : workspace.definitions) {
    if (!starts_with(key, prefix)) continue;
    for (const UnitRef& ref : refs) {
      const FileIndex& file = *workspace.files[ref.file];
      const IndexedUnit& unit = file.units[ref.unit];
      if (ref.entry == UINT32_MAX) {
        found.push_back(Found{unit.name, SYMBOL_FUNCTION, file.path, unit.name_range,
                              unit.parent});
      } else {
        found.push_back(Found{unit.entries[ref.entry].name, SYMBOL_FUNCTION, file.path,
                              unit.entries[ref.entry].range, unit.name});
      }
    }
  }
  for (const auto& [path, users] : workspace.copy_users) {
    std::string name = file_base_name_of(path);
    if (!starts_with(name_key(name), prefix)) continue;
    found.push_back(Found{std::move(name), SYMBOL_FILE, path, TextRange{}, "copybook"});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.name, a.path, a.range) < std::tie(b.name, b.path, b.range);
  });
  // Cutting after the sort keeps the first names in order, whatever order the maps were walked in.
  if (found.size() > WORKSPACE_SYMBOL_LIMIT) found.resize(WORKSPACE_SYMBOL_LIMIT);
  Json symbols = Json::array();
  for (const Found& symbol : found) {
    Json item{{"name", symbol.name},
              {"kind", symbol.kind},
              {"location", location_json(symbol.path, symbol.range)}};
    if (!symbol.container.empty()) item["containerName"] = symbol.container;
    symbols.push_back(std::move(item));
  }
  return symbols;
}

}  // namespace tabulon
