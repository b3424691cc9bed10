/*
 * Keeps the name tables in step with the per-file indexes by taking out all of a file's references
 * before its index changes and adding them again afterwards. The old index itself says which lists
 * to visit, so unlinking has to come before the index is overwritten or freed, and linking after
 * the new one is in its slot. Tables hold file ids rather than pointers, and a list left empty
 * loses its key.
 */
#include "lsp/workspace/workspace_index.h"

#include <algorithm>

namespace tabulon {
namespace {

template <typename Ref>
void drop_file_refs(std::unordered_map<std::string, std::vector<Ref>>& table,
                    const std::string& key, std::uint32_t file) {
  // A file may hold the same key several times; the first call takes out all its references, and
  // later calls find the key gone or nothing left to remove.
  const auto found = table.find(key);
  if (found == table.end()) return;
  std::vector<Ref>& refs = found->second;
  refs.erase(std::remove_if(refs.begin(), refs.end(),
                            [file](const Ref& ref) { return ref.file == file; }),
             refs.end());
  if (refs.empty()) table.erase(found);
}

void drop_user(std::unordered_map<std::string, std::vector<std::uint32_t>>& table,
               const std::string& key, std::uint32_t file) {
  const auto found = table.find(key);
  if (found == table.end()) return;
  std::vector<std::uint32_t>& users = found->second;
  users.erase(std::remove(users.begin(), users.end(), file), users.end());
  if (users.empty()) table.erase(found);
}

// Needs files[id] to hold the index that was linked, since its keys lead to the lists. Sites that
// link_file passed over do no harm here: dropping a reference that is not there changes nothing.
void unlink_file(WorkspaceIndex& workspace, std::uint32_t id) {
  const FileIndex& index = *workspace.files[id];
  for (const IndexedUnit& unit : index.units) {
    drop_file_refs(workspace.definitions, unit.key, id);
    for (const IndexedEntry& entry : unit.entries) {
      drop_file_refs(workspace.definitions, entry.key, id);
    }
  }
  for (const IndexedSite& site : index.sites) {
    drop_file_refs(workspace.callers, site.key, id);
  }
  for (const auto& copybook : index.copybooks) {
    drop_user(workspace.copy_users, *copybook, id);
  }
}

// Keeps a list in the order of file path, then position: the order every
// answer is given in.
template <typename Ref>
void insert_sorted(const WorkspaceIndex& workspace, std::vector<Ref>& refs,
                   const Ref& ref) {
  // Reads the path through files[ref.file], so the slot must be filled before its references are
  // inserted.
  const std::string& path = workspace.files[ref.file]->path;
  auto before = [&](const Ref& a) {
    const std::string& other = workspace.files[a.file]->path;
    if (other != path) return other < path;
    return a < ref;
  };
  // The binary search relies on the list being sorted already, which holds because insertions go
  // through here and removals keep the order.
  auto at = std::partition_point(refs.begin(), refs.end(), before);
  if (at != refs.end() && *at == ref) return;
  refs.insert(at, ref);
}

void link_file(WorkspaceIndex& workspace, std::uint32_t id) {
  const FileIndex& index = *workspace.files[id];
  for (std::uint32_t u = 0; u < index.units.size(); ++u) {
    const IndexedUnit& unit = index.units[u];
    insert_sorted(workspace, workspace.definitions[unit.key], UnitRef{id, u});
    for (std::uint32_t e = 0; e < unit.entries.size(); ++e) {
      // An ENTRY named like its own unit would list the same definition twice; the reference to
      // the unit stands for both.
      if (unit.entries[e].key == unit.key) continue;
      insert_sorted(workspace, workspace.definitions[unit.entries[e].key],
                    UnitRef{id, u, e});
    }
  }
  for (std::uint32_t s = 0; s < index.sites.size(); ++s) {
    const IndexedSite& site = index.sites[s];
    // A call whose target is not fully known has no reliable key, so it stays in the file's sites
    // but answers no caller query.
    if (site.key.empty() || site.unknown_part) continue;
    insert_sorted(workspace, workspace.callers[site.key], SiteRef{id, s});
  }
  for (const auto& copybook : index.copybooks) {
    std::vector<std::uint32_t>& users = workspace.copy_users[*copybook];
    const auto at = std::partition_point(users.begin(), users.end(), [&](std::uint32_t a) {
      return workspace.files[a]->path < index.path;
    });
    // Indexed files have distinct paths, so the first user not sorted before this path is either
    // this file or another one; a copybook named twice by one source is listed once.
    if (at == users.end() || *at != id) users.insert(at, id);
  }
}

}  // namespace

std::uint32_t put_file(WorkspaceIndex& workspace, FileIndex index) {
  // Swaps each copybook string for the first one kept under that path, so that equal paths share
  // one allocation across files.
  for (auto& copybook : index.copybooks) {
    auto& kept = workspace.paths[*copybook];
    if (!kept) kept = copybook;
    copybook = kept;
  }
  const auto found = workspace.file_ids.find(index.path);
  std::uint32_t id = 0;
  if (found != workspace.file_ids.end()) {
    id = found->second;
    // The id and the FileIndex object are both reused, so a pointer from find_file stays valid but
    // then shows the new contents. The path is unchanged too, which keeps the order of the lists.
    unlink_file(workspace, id);
    *workspace.files[id] = std::move(index);
  } else {
    if (!workspace.free_ids.empty()) {
      id = workspace.free_ids.back();
      workspace.free_ids.pop_back();
    } else {
      id = static_cast<std::uint32_t>(workspace.files.size());
      workspace.files.emplace_back();
    }
    // The path is copied into the map before the next line moves `index` away.
    workspace.file_ids.emplace(index.path, id);
    workspace.files[id] = std::make_unique<FileIndex>(std::move(index));
  }
  link_file(workspace, id);
  return id;
}

bool remove_file(WorkspaceIndex& workspace, const std::string& path) {
  const auto found = workspace.file_ids.find(path);
  if (found == workspace.file_ids.end()) return false;
  // The id is copied out because erasing the map entry ends `found`. The slot is emptied only
  // after unlinking, which still reads the old index, and must be empty before its id is offered
  // for reuse.
  const std::uint32_t id = found->second;
  unlink_file(workspace, id);
  workspace.files[id].reset();
  workspace.free_ids.push_back(id);
  workspace.file_ids.erase(found);
  return true;
}

const FileIndex* find_file(const WorkspaceIndex& workspace, const std::string& path) {
  const auto found = workspace.file_ids.find(path);
  return found == workspace.file_ids.end() ? nullptr
                                           : workspace.files[found->second].get();
}

std::uint32_t file_id(const WorkspaceIndex& workspace, const std::string& path) {
  const auto found = workspace.file_ids.find(path);
  return found == workspace.file_ids.end() ? UINT32_MAX : found->second;
}

const std::vector<UnitRef>& definitions_of(const WorkspaceIndex& workspace,
                                           const std::string& key) {
  // A shared empty list lets a miss return a reference as well. A reference to a real list lasts
  // only until put_file or remove_file touches that key, so copy the list before changing the
  // workspace.
  static const std::vector<UnitRef> NONE;
  const auto found = workspace.definitions.find(key);
  return found == workspace.definitions.end() ? NONE : found->second;
}

const std::vector<SiteRef>& callers_of(const WorkspaceIndex& workspace,
                                       const std::string& key) {
  static const std::vector<SiteRef> NONE;
  const auto found = workspace.callers.find(key);
  return found == workspace.callers.end() ? NONE : found->second;
}

const std::vector<std::uint32_t>& users_of_copybook(const WorkspaceIndex& workspace,
                                                    const std::string& path) {
  static const std::vector<std::uint32_t> NONE;
  const auto found = workspace.copy_users.find(path);
  return found == workspace.copy_users.end() ? NONE : found->second;
}

}  // namespace tabulon
