/*
 * Puts the editor's texts in front of a base file system. Each query turns its path into an
 * absolute, normalized one and looks it up in the map; a hit is answered from memory and a miss
 * goes to the base. Directory listings merge both sources, and real_path asks the base first. An
 * overlay's identity comes from its place in the map, which stays fixed because the map is not
 * changed after construction.
 */
#include "lsp/workspace/overlay_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "lsp/protocol/file_uri.h"

namespace tabulon {
namespace {

// The editor's identity of an overlay: a device no disk has, so that an
// overlay and its file on disk are the same file only by path.
constexpr dev_t OVERLAY_DEVICE = static_cast<dev_t>(-2);

// Reads a borrowed text in pieces, so the text must outlive the opened file. `at_` never passes
// the end, which keeps the subtraction in read from wrapping: 10 bytes read through a 4-byte
// buffer give 4, 4, 2 and then 0.
class TextFile final : public SequentialFile {
 public:
  explicit TextFile(const std::string& text) : text_(text) { size = text.size(); }
  std::size_t read(std::span<char> buffer) override {
    const std::size_t count = std::min(buffer.size(), text_.size() - at_);
    std::memcpy(buffer.data(), text_.data() + at_, count);
    at_ += count;
    return count;
  }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace

OverlayFileSystem::OverlayFileSystem(FileSystem& base,
                                     std::map<std::string, const std::string*> texts)
    : base_(base), texts_(std::move(texts)) {
  // Asked once, so relative paths keep their meaning for the object's whole life.
  if (!base_.current_directory(current_)) current_.clear();
}

// Keys are compared as strings, so they must have the form normal_path gives. `index` is written
// only on a hit.
const std::string* OverlayFileSystem::overlay(const std::string& path,
                                              std::size_t* index) const {
  if (texts_.empty()) return nullptr;
  const std::string absolute =
      !path.empty() && path[0] == '/' ? normal_path(path) : normal_path(current_ + "/" + path);
  const auto found = texts_.find(absolute);
  if (found == texts_.end()) return nullptr;
  if (index != nullptr) {
    *index = static_cast<std::size_t>(std::distance(texts_.begin(), found));
  }
  return found->second;
}

OpenedFile OverlayFileSystem::open_sequential(const std::string& path) {
  std::size_t index = 0;
  if (const std::string* text = overlay(path, &index)) {
    OpenedFile opened;
    opened.file = std::make_unique<TextFile>(*text);
    // The same numbers as in load_file, so one overlay has one identity whichever way it is
    // opened, and under any path that normalizes to its key. Inode numbers start at 1.
    opened.identity = FileIdentity{OVERLAY_DEVICE, static_cast<ino_t>(index + 1)};
    return opened;
  }
  return base_.open_sequential(path);
}

LoadedFile OverlayFileSystem::load_file(const std::string& path, std::uint64_t limit) {
  std::size_t index = 0;
  if (const std::string* text = overlay(path, &index)) {
    LoadedFile loaded;
    loaded.identity = FileIdentity{OVERLAY_DEVICE, static_cast<ino_t>(index + 1)};
    // A text of exactly `limit` bytes is still loaded; a longer one returns its identity and the
    // flag but no text.
    if (text->size() > limit) {
      loaded.too_large = true;
      return loaded;
    }
    loaded.text = *text;
    return loaded;
  }
  return base_.load_file(path, limit);
}

bool OverlayFileSystem::is_regular_file(const std::string& path) {
  return overlay(path, nullptr) != nullptr || base_.is_regular_file(path);
}

bool OverlayFileSystem::list_directory(const std::string& directory,
                                       std::vector<std::string>& names) {
  const bool listed = base_.list_directory(directory, names);
  const std::string absolute =
      normal_path(!directory.empty() && directory[0] == '/' ? directory
                                                            : current_ + "/" + directory);
  bool added = false;
  for (const auto& [path, text] : texts_) {
    const std::size_t slash = path.rfind('/');
    // For a file in the root, such as "/A", the part before the slash is empty, so the parent is
    // spelled out.
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    if (parent != absolute) continue;
    std::string name = path.substr(slash + 1);
    // A file both on disk and open in the editor is listed once.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
      added = true;
    }
  }
  // A directory the base cannot list still counts as listed when an open file lies in it.
  return listed || added;
}

bool OverlayFileSystem::current_directory(std::string& path) {
  return base_.current_directory(path);
}

bool OverlayFileSystem::real_path(const std::string& path, std::string& resolved) {
  // The base goes first so that a file on disk gets its real path even while open; the normalized
  // path serves only an overlay the base cannot resolve.
  if (base_.real_path(path, resolved)) return true;
  if (overlay(path, nullptr) == nullptr) return false;
  resolved = !path.empty() && path[0] == '/' ? normal_path(path)
                                             : normal_path(current_ + "/" + path);
  return true;
}

bool OverlayFileSystem::same_file(const std::string& a, const std::string& b) {
  const bool a_overlay = overlay(a, nullptr) != nullptr;
  const bool b_overlay = overlay(b, nullptr) != nullptr;
  // With an overlay on either side the base is not asked: two overlays are the same only as the
  // same map entry, and an overlay never equals a file that is not one.
  if (a_overlay || b_overlay) {
    std::size_t ia = 0;
    std::size_t ib = 0;
    return a_overlay && b_overlay && (overlay(a, &ia), overlay(b, &ib), ia == ib);
  }
  return base_.same_file(a, b);
}

}  // namespace tabulon
