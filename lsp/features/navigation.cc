/*
 * Answers go-to-definition and find-references from the workspace index. Both requests resolve the
 * cursor with symbol_at, turn the symbol into program keys or a copybook path, and look those up
 * in the index. Results gather in a std::set of places, which drops duplicates and fixes the order
 * before they become Location objects. A COPY that stands inside another copybook has no source
 * range to show, so its line is read from disk and searched for the name.
 */
#include "lsp/features/navigation.h"

#include <algorithm>
#include <set>

#include "filesystem/file_system.h"
#include "lsp/workspace/name_key.h"

namespace tabulon {
namespace {

// The defaulted comparison orders by path, then range. The set relies on it both to sort the
// answer and to merge a place reached by several routes, such as two candidates defined in the
// same unit.
struct Place {
  std::string path;
  TextRange range;
  auto operator<=>(const Place&) const = default;
};

Json locations(std::set<Place>& places) {
  Json out = Json::array();
  for (const Place& place : places) out.push_back(location_json(place.path, place.range));
  return out;
}

// Adds nothing when no file defines the key. An entry of UINT32_MAX means the reference is to the
// unit itself, so its name range is used; any other value indexes the unit's ENTRY names.
void add_definitions(const QueryContext& context, const std::string& key,
                     std::set<Place>& places) {
  for (const UnitRef& ref : definitions_of(*context.workspace, key)) {
    const FileIndex& file = *context.workspace->files[ref.file];
    const IndexedUnit& unit = file.units[ref.unit];
    places.insert(Place{file.path, ref.entry == UINT32_MAX
                                       ? unit.name_range
                                       : unit.entries[ref.entry].range});
  }
}

// One statement can own several sites, one per candidate target, so all its rows are followed and
// not just the one under the cursor. Rows with an unknown part or no key name no program that
// could be looked up.
void add_statement_candidates(const QueryContext& context, const FileIndex& index,
                              std::uint32_t site, std::set<Place>& places) {
  for (const std::uint32_t row : statement_sites(index, site)) {
    const IndexedSite& target = index.sites[row];
    if (!target.unknown_part && !target.key.empty()) {
      add_definitions(context, target.key, places);
    }
  }
}

// The key of the program the symbol names, or "".
std::string program_key_at(const FileIndex& index, const SymbolAt& symbol) {
  switch (symbol.kind) {
    case SymbolKindAt::unit:
      return index.units[symbol.index].key;
    case SymbolKindAt::entry:
      return index.units[symbol.index].entries[symbol.entry].key;
    case SymbolKindAt::site: {
      const IndexedSite& site = index.sites[symbol.index];
      return site.unknown_part ? "" : site.key;
    }
    default:
      return "";
  }
}

// Line `line` (1-based) of the file at `path`, without its line end: a
// copybook's, read when a COPY inside another copybook is shown. "" when
// the file cannot be read or has no such line.
std::string line_of_file(const std::string& path, std::uint32_t line) {
  const OpenedFile opened = real_file_system().open_sequential(path);
  if (opened.file == nullptr || line == 0) return "";
  std::string text;  // the bytes of line `at` read so far
  std::uint32_t at = 1;
  char buffer[65536];
  for (;;) {
    const std::size_t got = opened.file->read(buffer);
    if (got == 0) break;
    std::string_view rest(buffer, got);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      // When the chunk holds no line end, `end` is npos and substr takes all that is left. A line
      // split across two reads is thus joined in `text` piece by piece.
      if (at == line) text.append(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      if (at == line) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
      }
      ++at;
      rest.remove_prefix(end + 1);
    }
  }
  // The last line, without a line end after it.
  if (at != line) return "";
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

TextRange name_on_line(const std::string& text, std::uint32_t line,
                       const std::string& name, PositionEncoding encoding) {
  const std::string upper_text = name_key(text);
  const std::size_t at = upper_text.find(name_key(name));
  const std::uint32_t row = line > 0 ? line - 1 : 0;
  if (at == std::string::npos) return TextRange{{row, 0}, {row, 0}};
  return TextRange{{row, code_units(std::string_view(text).substr(0, at), encoding)},
                   {row, code_units(std::string_view(text).substr(0, at + name.size()),
                                    encoding)}};
}

void add_copy_references(const QueryContext& context, const std::string& copybook,
                         std::set<Place>& places) {
  for (const std::uint32_t user : users_of_copybook(*context.workspace, copybook)) {
    const FileIndex& file = *context.workspace->files[user];
    for (const IndexedCopy& copy : file.copies) {
      // A user of the copybook may copy others too, so each COPY is compared by its resolved path.
      if (copy_path(file, copy) != copybook) continue;
      if (copy.in_source) {
        places.insert(Place{file.path, copy.range});
      } else {
        // The COPY is shown in the copybook that holds it. Several programs that read the same
        // outer copybook lead to the same place, which the set keeps once.
        const std::string& at = copy_at_path(file, copy);
        places.insert(Place{at, name_on_line(line_of_file(at, copy.at_line),
                                         copy.at_line, copy.name, context.encoding)});
      }
    }
  }
}

}  // namespace

Json find_definition(const QueryContext& context, const std::string& path,
                     TextPosition position) {
  const std::uint32_t file = file_id(*context.workspace, path);
  if (file == UINT32_MAX) return nullptr;
  const FileIndex& index = *context.workspace->files[file];
  const SymbolAt symbol = symbol_at(*context.workspace, file, position);
  std::set<Place> places;
  switch (symbol.kind) {
    case SymbolKindAt::site:
      add_statement_candidates(context, index, symbol.index, places);
      break;
    case SymbolKindAt::copy:
      // An empty path means no copybook was found, which leaves the set empty and the answer null.
      // Otherwise the target is the file as a whole, so a default range is enough.
      if (!copy_path(index, index.copies[symbol.index]).empty()) {
        places.insert(Place{copy_path(index, index.copies[symbol.index]), TextRange{}});
      }
      break;
    case SymbolKindAt::unit:
    case SymbolKindAt::entry:
      add_definitions(context, program_key_at(index, symbol), places);
      break;
    case SymbolKindAt::none:
      if (context.text != nullptr) {
        const std::string word = name_key(word_at(*context.text, position, context.encoding));
        // Without this stop, a cursor on no word would match the sites whose data name is empty.
        if (word.empty()) break;
        for (std::uint32_t s = 0; s < index.sites.size(); ++s) {
          if (name_key(index.sites[s].data_name) == word) {
            add_statement_candidates(context, index, s, places);
          }
        }
      }
      break;
  }
  if (places.empty()) return nullptr;
  return locations(places);
}

Json find_references(const QueryContext& context, const std::string& path,
                     TextPosition position, bool include_declaration) {
  std::set<Place> places;
  const std::uint32_t file = file_id(*context.workspace, path);
  // A path outside the indexed files is taken to be a copybook; the position is then not used.
  if (file == UINT32_MAX) {
    // A copybook's own document: every COPY of it.
    add_copy_references(context, path, places);
    return locations(places);
  }
  const FileIndex& index = *context.workspace->files[file];
  const SymbolAt symbol = symbol_at(*context.workspace, file, position);
  if (symbol.kind == SymbolKindAt::copy) {
    const std::string& copybook = copy_path(index, index.copies[symbol.index]);
    if (!copybook.empty()) {
      add_copy_references(context, copybook, places);
    }
    return locations(places);
  }
  std::vector<std::string> keys;
  if (symbol.kind == SymbolKindAt::site) {
    // A call through a data name may have several candidate programs, and the callers of each are
    // wanted. Candidates without a usable key are dropped here.
    for (const std::uint32_t row : statement_sites(index, symbol.index)) {
      const std::string key = program_key_at(index, SymbolAt{SymbolKindAt::site, file, row, 0});
      if (!key.empty()) keys.push_back(key);
    }
  } else {
    const std::string key = program_key_at(index, symbol);
    if (!key.empty()) keys.push_back(key);
  }
  for (const std::string& key : keys) {
    for (const SiteRef& ref : callers_of(*context.workspace, key)) {
      const FileIndex& caller = *context.workspace->files[ref.file];
      // The caller index also holds FUNCTION sites whose target no FUNCTION-ID defines; those are
      // not shown as calls.
      if (!site_counts(*context.workspace, caller.sites[ref.site])) continue;
      places.insert(Place{caller.path, caller.sites[ref.site].range});
    }
    if (include_declaration) add_definitions(context, key, places);
  }
  return locations(places);
}

}  // namespace tabulon
