/*
 * Turns the indexed copies of one source into links, at most one for each range; an unindexed
 * source gives an empty array.
 */
#include "lsp/features/document_links.h"

#include "lsp/protocol/file_uri.h"

namespace tabulon {

Json document_links(const QueryContext& context, const std::string& path) {
  Json links = Json::array();
  const FileIndex* index = find_file(*context.workspace, path);
  if (index == nullptr) return links;
  std::vector<TextRange> seen;
  for (const IndexedCopy& copy : index->copies) {
    const std::string& target = copy_path(*index, copy);
    if (!copy.in_source || target.empty()) continue;
    // Copies with an equal range would put two links on one name, so the first one found wins.
    bool again = false;
    for (const TextRange& range : seen) again = again || range == copy.range;
    if (again) continue;
    seen.push_back(copy.range);
    links.push_back(Json{{"range", range_json(copy.range)},
                         {"target", file_uri_of_path(target)},
                         {"tooltip", target}});
  }
  return links;
}

}  // namespace tabulon
