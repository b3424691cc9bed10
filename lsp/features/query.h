// lsp/features/query.h: what every feature asks of the workspace.
//
// Owns the reading of a request's position (which unit, site or COPY of
// an indexed source stands under it), the protocol shapes the features
// share (Location, Range, the call hierarchy's items) and the facts about
// a program name that several answers give (where it is defined, whether
// the runtime supplies it). Pure functions over a WorkspaceIndex; they
// read no file and keep no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/protocol/json_rpc.h"
#include "lsp/protocol/text_position.h"
#include "lsp/workspace/workspace_index.h"
#include "model/system_names.h"

namespace tabulon {

// What a query needs besides its parameters.
struct QueryContext {
  const WorkspaceIndex* workspace = nullptr;
  PositionEncoding encoding = PositionEncoding::utf16;
  // The text of the document a position request names, when the editor
  // has it open (for the word under the cursor); nullptr otherwise.
  const std::string* text = nullptr;
  const SystemNames* system_names = nullptr;  // nullptr: the built-in list
};

enum class SymbolKindAt : std::uint8_t { none, unit, entry, site, copy };

struct SymbolAt {
  SymbolKindAt kind = SymbolKindAt::none;
  std::uint32_t file = 0;
  std::uint32_t index = 0;  // unit, site or copy of the file
  std::uint32_t entry = 0;  // for `entry`
};

// LSP SymbolKind values the server uses.
inline constexpr int SYMBOL_FILE = 1;
inline constexpr int SYMBOL_MODULE = 2;
inline constexpr int SYMBOL_PACKAGE = 4;
inline constexpr int SYMBOL_FUNCTION = 12;
inline constexpr int SYMBOL_VARIABLE = 13;
inline constexpr int SYMBOL_EVENT = 24;

// What stands at `position` of file `file`: a site's target first, then
// a COPY name, a unit's name, an ENTRY name. A range's end counts as in
// it, so that a cursor just after a name finds it.
[[nodiscard]] SymbolAt symbol_at(const WorkspaceIndex& workspace,
                                 std::uint32_t file, TextPosition position);

// The data name under `position` of `text`, as written, or "".
[[nodiscard]] std::string word_at(std::string_view text, TextPosition position,
                                  PositionEncoding encoding);

// A protocol Position, {"line": L, "character": C}: false unless both
// are integers of at least 0; one past 32 bits is taken as UINT32_MAX.
[[nodiscard]] bool read_position_object(const Json& at,
                                        TextPosition& position);

// The position of a TextDocumentPositionParams; false when it has none.
[[nodiscard]] bool read_position(const Json& params, TextPosition& position);

Json range_json(const TextRange& range);
Json location_json(const std::string& path, const TextRange& range);

// Whether the runtime supplies program `name` (model/system_names.h).
[[nodiscard]] bool is_system_program(const QueryContext& context,
                                     std::string_view name);

// The call hierarchy item of the program `key`: its definition (the first
// in path order, or the one in `prefer_path`), every definition named in
// `detail` when there are several; for a program no source defines,
// `fallback_path`/`fallback_range` (where it is named) and a detail that
// says so. `data` carries the key for the follow-up requests.
Json program_item(const QueryContext& context, const std::string& key,
                  std::string_view name, const std::string& prefer_path,
                  const std::string& fallback_path, const TextRange& fallback_range);

// The item of one unit of one file, as a caller.
Json unit_item(const QueryContext& context, std::uint32_t file, std::uint32_t unit,
               std::string detail);

// The item of an open or unknown target: named after the data name,
// kind Variable, at the statement.
Json variable_item(const QueryContext& context, std::uint32_t file,
                   std::uint32_t site);

// Whether `site` reaches anything the answers show: a FUNCTION site
// does only when a FUNCTION-ID of the workspace defines its target (one
// of an intrinsic function the scanner does not list is no call, and no
// missing program). Every such site stays indexed, so that a function
// defined later in another file finds its callers.
[[nodiscard]] bool site_counts(const WorkspaceIndex& workspace,
                               const IndexedSite& site);

// The sites of the statement that site `site` of file `file` belongs to.
[[nodiscard]] std::vector<std::uint32_t> statement_sites(const FileIndex& file,
                                                         std::uint32_t site);

// A display of `path` for texts: relative to the workspace folder is the
// client's business, so it is the path as it is.
std::string place_text(const std::string& path, std::uint32_t line);

}  // namespace tabulon
