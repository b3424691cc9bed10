#include "callgraph/unread_copybooks.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "model/cobol_name.h"

namespace tabulon {
namespace {

// The copybook name a file stands for: its name without the directory and
// without its last extension ("copy/CUST.REC.cpy": "CUST.REC"); a name
// that only starts with a dot keeps it.
std::string_view copybook_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? path : path.substr(0, dot);
}

}  // namespace

UnreadCopybooks join_unread_copybooks(std::vector<std::string> paths,
                                      NodeTable& table) {
  UnreadCopybooks files;
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  files.nodes.reserve(paths.size());
  // A tree may hold far more copybooks than programs: room for a node of
  // each at once, rather than a table doubled past them.
  table.keys.reserve(table.keys.size() + paths.size());
  table.nodes.reserve(table.nodes.size() + paths.size());
  for (const std::string& path : paths) {
    files.nodes.push_back(table.find_or_add(
        NodeKind::copybook, name_key(copybook_name_of(path)), false));
  }
  files.paths = std::move(paths);
  return files;
}

void define_unread_copybooks(UnreadCopybooks& files, NodeTable& table) {
  // Which files COPY statements read, looked up by path: a name shared by
  // a copybook in each of many folders must not cost their number
  // squared. Decided before any definition is added, which would move the
  // texts the look-up points into.
  std::vector<bool> read(files.paths.size(), false);
  {
    std::unordered_set<std::string_view> read_paths;
    for (const GraphNode& node : table.nodes) {
      if (node.kind != NodeKind::copybook) continue;
      for (const FilePlace& at : node.definitions) read_paths.insert(at.file);
    }
    for (std::size_t i = 0; i < files.paths.size(); ++i) {
      read[i] = read_paths.contains(files.paths[i]);
    }
  }
  files.defined.reserve(files.paths.size());
  for (std::size_t i = 0; i < files.paths.size(); ++i) {
    GraphNode& node = table.nodes[files.nodes[i]];
    if (node.name.empty()) {
      node.name = std::string(copybook_name_of(files.paths[i]));
    }
    if (read[i]) continue;
    std::vector<FilePlace>& places = node.definitions;
    files.defined.push_back(
        {files.nodes[i], static_cast<std::uint32_t>(places.size())});
    places.push_back(FilePlace{std::move(files.paths[i]), 1});
  }
  std::vector<std::string>().swap(files.paths);
  std::vector<std::uint32_t>().swap(files.nodes);
}

void list_unused_copybooks(const UnreadCopybooks& files,
                           const std::vector<std::uint32_t>& rank,
                           const SystemNames& system, CallGraph& graph) {
  std::vector<UnusedCopybook>& unused = graph.unused_copybooks;
  unused.reserve(files.defined.size());
  for (const UnusedCopybook& file : files.defined) {
    const std::uint32_t node = rank[file.node];
    if (is_system_name(system, graph.nodes[node].name)) continue;
    unused.push_back({node, file.definition});
  }
  std::sort(unused.begin(), unused.end());
}

}  // namespace tabulon
