/*
 * Turns a request position into an indexed symbol or a word, and index rows into the JSON shapes
 * that other features send. A feature usually reads the position first, calls symbol_at, and
 * passes the resulting indices back with the same workspace, since they are plain offsets into
 * that file's vectors. A UINT32_MAX entry in a UnitRef marks the unit itself throughout. The item
 * builders take indices as valid and do not check them, while symbol_at checks its file number.
 */
#include "lsp/features/query.h"

#include <algorithm>

#include "lsp/protocol/file_uri.h"

namespace tabulon {
namespace {

// The end is inclusive, and a range that spans lines answers only on its first line.
bool contains(const TextRange& range, TextPosition position) {
  return range.start <= position && position <= range.end &&
         range.start.line == position.line;
}

// Bytes from 0x80 up count as word bytes, so a multi-byte UTF-8 character is never cut in the
// middle.
bool word_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

SymbolAt symbol_at(const WorkspaceIndex& workspace, std::uint32_t file,
                   TextPosition position) {
  SymbolAt found;
  if (file >= workspace.files.size() || !workspace.files[file]) return found;
  const FileIndex& index = *workspace.files[file];
  found.file = file;
  // Sites written in the source itself go first. Those that come from a copybook are left for the
  // later pass, as their range would otherwise hide the COPY name.
  for (std::uint32_t i = 0; i < index.sites.size(); ++i) {
    if (index.sites[i].copybook_at.empty() && contains(index.sites[i].range, position) &&
        site_counts(workspace, index.sites[i])) {
      found.kind = SymbolKindAt::site;
      found.index = i;
      return found;
    }
  }
  for (std::uint32_t i = 0; i < index.copies.size(); ++i) {
    const IndexedCopy& copy = index.copies[i];
    // A COPY that is not in the source itself answers only when no copybook was read for it.
    if (contains(copy.range, position) &&
        (copy.in_source || copy.copybook == NO_COPYBOOK_READ)) {
      found.kind = SymbolKindAt::copy;
      found.index = i;
      return found;
    }
  }
  // A call inside a copybook answers at its COPY name too, after the
  // COPY itself has had its chance.
  for (std::uint32_t i = 0; i < index.sites.size(); ++i) {
    if (contains(index.sites[i].range, position) && site_counts(workspace, index.sites[i])) {
      found.kind = SymbolKindAt::site;
      found.index = i;
      return found;
    }
  }
  // Unit names are all tried before ENTRY names, so a unit wins if the ranges overlap.
  for (std::uint32_t i = 0; i < index.units.size(); ++i) {
    if (contains(index.units[i].name_range, position)) {
      found.kind = SymbolKindAt::unit;
      found.index = i;
      return found;
    }
  }
  for (std::uint32_t i = 0; i < index.units.size(); ++i) {
    const std::vector<IndexedEntry>& entries = index.units[i].entries;
    for (std::uint32_t e = 0; e < entries.size(); ++e) {
      if (contains(entries[e].range, position)) {
        found.kind = SymbolKindAt::entry;
        found.index = i;
        found.entry = e;
        return found;
      }
    }
  }
  return found;
}

std::string word_at(std::string_view text, TextPosition position,
                    PositionEncoding encoding) {
  const LineIndex lines = index_lines(text);
  if (position.line >= lines.starts.size()) return "";
  const std::size_t start = lines.starts[position.line];
  const std::string_view line =
      text.substr(start, lines.ends[position.line] - start);
  // The client counts in code units of the agreed encoding, while the scan below works on bytes.
  std::size_t at = byte_of_character(line, position.character, encoding);
  // A cursor just after a word still finds it. In "CALL WS-PGM." character 11 is the period, so
  // the scan steps back to 10 and the word runs from byte 5 up to 11.
  if (at >= line.size() || !word_byte(line[at])) {
    if (at == 0 || !word_byte(line[at - 1])) return "";
    --at;
  }
  std::size_t first = at;
  while (first > 0 && word_byte(line[first - 1])) --first;
  std::size_t last = at;
  while (last < line.size() && word_byte(line[last])) ++last;
  return std::string(line.substr(first, last - first));
}

bool read_position_object(const Json& at, TextPosition& position) {
  const auto line = integer_member(at, "line");
  const auto character = integer_member(at, "character");
  if (!line || !character || *line < 0 || *character < 0) return false;
  position.line = static_cast<std::uint32_t>(std::min<std::int64_t>(*line, UINT32_MAX));
  position.character =
      static_cast<std::uint32_t>(std::min<std::int64_t>(*character, UINT32_MAX));
  return true;
}

bool read_position(const Json& params, TextPosition& position) {
  const Json* at = object_member(params, "position");
  return at != nullptr && read_position_object(*at, position);
}

Json range_json(const TextRange& range) {
  return Json{{"start", {{"line", range.start.line}, {"character", range.start.character}}},
              {"end", {{"line", range.end.line}, {"character", range.end.character}}}};
}

Json location_json(const std::string& path, const TextRange& range) {
  return Json{{"uri", file_uri_of_path(path)}, {"range", range_json(range)}};
}

// The built-in list is made once, on the first call without a configured list, and then kept for
// later calls.
bool is_system_program(const QueryContext& context, std::string_view name) {
  if (context.system_names != nullptr) return is_system_name(*context.system_names, name);
  static const SystemNames BUILTIN = builtin_system_names();
  return is_system_name(BUILTIN, name);
}

std::string place_text(const std::string& path, std::uint32_t line) {
  return path + ":" + std::to_string(line);
}

Json program_item(const QueryContext& context, const std::string& key,
                  std::string_view name, const std::string& prefer_path,
                  const std::string& fallback_path, const TextRange& fallback_range) {
  const WorkspaceIndex& workspace = *context.workspace;
  const std::vector<UnitRef>& definitions = definitions_of(workspace, key);
  Json item = Json::object();
  item["kind"] = SYMBOL_FUNCTION;
  // Set before the branch, so that defined and undefined programs both carry the key.
  item["data"] = Json{{"type", "program"}, {"key", key}};
  if (definitions.empty()) {
    item["name"] = std::string(name);
    item["detail"] = is_system_program(context, name)
                         ? "system program"
                         : "not defined in any file of the workspace";
    item["uri"] = file_uri_of_path(fallback_path);
    // With no definition there is just the place that names the program, so it serves as both
    // ranges. The protocol requires selectionRange to lie within range, and equal ranges meet
    // that.
    item["range"] = range_json(fallback_range);
    item["selectionRange"] = range_json(fallback_range);
    return item;
  }
  // Without a definition in `prefer_path` the first one stands.
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    if (workspace.files[definitions[i].file]->path == prefer_path) {
      chosen = i;
      break;
    }
  }
  const UnitRef& at = definitions[chosen];
  const FileIndex& file = *workspace.files[at.file];
  const IndexedUnit& unit = file.units[at.unit];
  item["name"] = at.entry == UINT32_MAX ? unit.name : unit.entries[at.entry].name;
  item["uri"] = file_uri_of_path(file.path);
  // For an ENTRY too, the full range is that of the unit around it, while the selection is the
  // ENTRY name.
  item["range"] = range_json(unit.range);
  item["selectionRange"] = range_json(
      at.entry == UINT32_MAX ? unit.name_range : unit.entries[at.entry].range);
  if (definitions.size() == 1) {
    item["detail"] = place_text(file.path, unit.line);
  } else {
    // With two definitions the text reads like "defined 2 times: a.cbl:10 b.cbl:3". The chosen one
    // is listed as well.
    std::string detail = "defined " + std::to_string(definitions.size()) + " times:";
    for (const UnitRef& other : definitions) {
      const FileIndex& other_file = *workspace.files[other.file];
      detail += " " + place_text(other_file.path, other_file.units[other.unit].line);
    }
    item["detail"] = detail;
  }
  return item;
}

Json unit_item(const QueryContext& context, std::uint32_t file, std::uint32_t unit,
               std::string detail) {
  const FileIndex& index = *context.workspace->files[file];
  const IndexedUnit& indexed = index.units[unit];
  Json item = Json::object();
  item["name"] = indexed.name;
  item["kind"] = SYMBOL_FUNCTION;
  item["uri"] = file_uri_of_path(index.path);
  item["range"] = range_json(indexed.range);
  item["selectionRange"] = range_json(indexed.name_range);
  item["detail"] = detail.empty() ? place_text(index.path, indexed.line) : detail;
  // No `data`: the item's name is the unit's, whose key the follow-up
  // requests make from it, and a thousand callers cost a thousand
  // objects less.
  return item;
}

// Sites other than FUNCTION ones count at once. For a FUNCTION site, a program or an ENTRY of the
// same name is not enough: the definition must be a unit marked as a function. The answer can
// change as files enter or leave the index, so it is worked out on each call.
bool site_counts(const WorkspaceIndex& workspace, const IndexedSite& site) {
  if (site.kind != SiteKind::function) return true;
  for (const UnitRef& ref : definitions_of(workspace, site.key)) {
    if (ref.entry == UINT32_MAX && workspace.files[ref.file] &&
        workspace.files[ref.file]->units[ref.unit].function) {
      return true;
    }
  }
  return false;
}

// `site` must be a valid row. The result includes it, in ascending order, so it is never empty.
std::vector<std::uint32_t> statement_sites(const FileIndex& file, std::uint32_t site) {
  std::vector<std::uint32_t> sites;
  const std::uint32_t statement = file.sites[site].statement;
  for (std::uint32_t i = 0; i < file.sites.size(); ++i) {
    if (file.sites[i].statement == statement) sites.push_back(i);
  }
  return sites;
}

// The detail joins how well the target is known, the kind of site and, if there is one, the reason
// after a colon. A site without a data name takes its kind as its name. `data` identifies the
// statement by path, number and line, as there is no program key to give.
Json variable_item(const QueryContext& context, std::uint32_t file,
                   std::uint32_t site) {
  const FileIndex& index = *context.workspace->files[file];
  const IndexedSite& indexed = index.sites[site];
  std::string detail = std::string(site_known_name(indexed.known)) + " " +
                       std::string(site_kind_name(indexed.kind));
  if (!indexed.reason.empty()) detail += ": " + indexed.reason;
  Json item = Json::object();
  item["name"] = indexed.data_name.empty() ? std::string(site_kind_name(indexed.kind))
                                           : indexed.data_name;
  item["kind"] = SYMBOL_VARIABLE;
  item["uri"] = file_uri_of_path(index.path);
  item["range"] = range_json(indexed.range);
  item["selectionRange"] = range_json(indexed.range);
  item["detail"] = detail;
  item["data"] = Json{{"type", "variable"},
                      {"path", index.path},
                      {"statement", indexed.statement},
                      {"line", indexed.line}};
  return item;
}

}  // namespace tabulon
