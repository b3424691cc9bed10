/*
 * Builds the hover text for the symbol at a position, as markdown together with the range it
 * belongs to. The kind of symbol picks the text: a call site lists the targets of its whole
 * statement, a program or entry its definitions and number of callers, a copybook its path.
 * where_defined supplies the definition lines for both sites and programs.
 */
#include "lsp/features/hover.h"

namespace tabulon {
namespace {

// Gives one line per definition, each ending in a line break so that callers can append to it
// directly. The list of system programs is asked only when the workspace defines nothing under the
// key.
std::string where_defined(const QueryContext& context, const std::string& key,
                          const std::string& name) {
  const std::vector<UnitRef>& definitions = definitions_of(*context.workspace, key);
  if (definitions.empty()) {
    return is_system_program(context, name)
               ? "`" + name + "`: a system program\n"
               : "`" + name + "`: not defined in any file of the workspace\n";
  }
  std::string text;
  for (const UnitRef& ref : definitions) {
    const FileIndex& file = *context.workspace->files[ref.file];
    // For an ENTRY this is the line of the unit that holds it.
    text += "`" + name + "` defined at " + place_text(file.path, file.units[ref.unit].line) + "\n";
  }
  return text;
}

}  // namespace

Json hover_at(const QueryContext& context, const std::string& path,
              TextPosition position) {
  const std::uint32_t file = file_id(*context.workspace, path);
  if (file == UINT32_MAX) return nullptr;
  const FileIndex& index = *context.workspace->files[file];
  const SymbolAt symbol = symbol_at(*context.workspace, file, position);
  std::string text;
  TextRange range;
  switch (symbol.kind) {
    case SymbolKindAt::site: {
      // The row under the cursor gives the heading and the range, while the list covers every row
      // of the statement: a data name with two known values gives two items.
      const IndexedSite& first = index.sites[symbol.index];
      range = first.range;
      text = "**" + std::string(site_kind_name(first.kind)) + "** ";
      text += first.data_name.empty() ? "`" + first.target + "`" : "through `" + first.data_name + "`";
      text += " (" + std::string(site_known_name(first.known)) + ")\n\n";
      for (const std::uint32_t row : statement_sites(index, symbol.index)) {
        const IndexedSite& site = index.sites[row];
        if (site.unknown_part) {
          text += "- unknown part: " + site.reason + "\n";
          continue;
        }
        if (site.key.empty()) continue;
        if (site.kind == SiteKind::transid) {
          // A transaction is no program: its DEFINE is in a .csd file.
          text += "- transaction `" + site.target + "`\n";
          continue;
        }
        text += "- " + where_defined(context, site.key, site.target);
        if (!site.resolved_from.empty()) text += "  (from " + site.resolved_from + ")\n";
      }
      if (!first.copybook_at.empty()) text += "\nThe statement stands at " + first.copybook_at + ".\n";
      break;
    }
    case SymbolKindAt::unit:
    case SymbolKindAt::entry: {
      // `symbol.index` is the unit in both cases; `symbol.entry` is read only for an entry.
      const IndexedUnit& unit = index.units[symbol.index];
      const bool entry = symbol.kind == SymbolKindAt::entry;
      const std::string& key = entry ? unit.entries[symbol.entry].key : unit.key;
      const std::string& name = entry ? unit.entries[symbol.entry].name : unit.name;
      range = entry ? unit.entries[symbol.entry].range : unit.name_range;
      text = "**program** `" + name + "`\n\n" + where_defined(context, key, name);
      text += "\ncalled at " + std::to_string(callers_of(*context.workspace, key).size()) +
              " sites\n";
      break;
    }
    case SymbolKindAt::copy: {
      const IndexedCopy& copy = index.copies[symbol.index];
      range = copy.range;
      // An empty path means that the copybook was not found.
      text = "**copybook** `" + copy.name + "`\n\n" +
             (copy_path(index, copy).empty() ? std::string("not found")
                                             : copy_path(index, copy)) +
             "\n";
      break;
    }
    case SymbolKindAt::none:
      return nullptr;
  }
  return Json{{"contents", {{"kind", "markdown"}, {"value", text}}},
              {"range", range_json(range)}};
}

}  // namespace tabulon
