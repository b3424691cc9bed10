#include "cobol/copybook_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "cobol/text_lexer.h"

namespace tabulon {
namespace {

constexpr std::string_view COPYBOOK_EXTENSIONS[] = {
    "", ".cpy", ".CPY", ".cbl", ".CBL", ".cob", ".COB", ".copy"};

std::string joined(const std::string& directory, std::string_view name) {
  if (directory.empty() || (!name.empty() && name[0] == '/')) {
    return std::string(name);
  }
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

bool is_regular_file(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The names in `directory`, sorted; nullptr when it cannot be listed.
std::shared_ptr<const std::vector<std::string>> listing(
    CopybookCacheState& state, const std::string& directory) {
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto known = state.listings.find(directory);
    if (known != state.listings.end()) return known->second;
  }
  std::shared_ptr<std::vector<std::string>> names;
  if (DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str())) {
    names = std::make_shared<std::vector<std::string>>();
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names->emplace_back(name);
    }
    ::closedir(dir);
  }
  if (names == nullptr) {
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.listings.emplace(directory, nullptr).first->second;
  }
  // Sorted, so that of two names that differ only in case the same one
  // wins in every run, whatever order the directory lists them in.
  std::sort(names->begin(), names->end());
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.listings.emplace(directory, std::move(names)).first->second;
}

// The directory part of `path` and its last component.
std::pair<std::string, std::string_view> split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash == 0 ? 1 : slash),
          std::string_view(path).substr(slash + 1)};
}

// False when the listing of the directory of `path` shows that no such
// name is in it: most candidates are not, and looking them up in the
// listing saves the system a failing lookup each. True when it may be
// (or the directory cannot be listed).
bool may_exist(CopybookCacheState& state, const std::string& path) {
  // The system sees such a name only up to its NUL.
  if (path.find('\0') != std::string::npos) return true;
  const auto [parent, file] = split_path(path);
  const std::shared_ptr<const std::vector<std::string>> names =
      listing(state, parent);
  if (names == nullptr) return true;
  return std::binary_search(names->begin(), names->end(), file);
}

// `candidate` in `directory` ignoring case: the file part is looked up in
// the listing of the directory it names.
std::string find_ignoring_case(CopybookCacheState& state,
                               const std::string& directory,
                               std::string_view candidate) {
  const std::string path = joined(directory, candidate);
  const auto [parent, file] = split_path(path);
  const std::shared_ptr<const std::vector<std::string>> names =
      listing(state, parent);
  if (names == nullptr) return {};
  for (const std::string& name : *names) {
    if (!same_ignoring_case(name, file)) continue;
    std::string match = joined(parent, name);
    if (is_regular_file(match)) return match;
  }
  return {};
}

std::string search(CopybookCacheState& state, std::string_view name,
                   const std::string& own_directory,
                   const std::vector<std::string>& copy_directories,
                   bool ignoring_case) {
  for (std::string_view extension : COPYBOOK_EXTENSIONS) {
    std::string candidate(name);
    candidate += extension;
    for (std::size_t d = 0; d <= copy_directories.size(); ++d) {
      const std::string& directory =
          d == 0 ? own_directory : copy_directories[d - 1];
      if (ignoring_case) {
        std::string match = find_ignoring_case(state, directory, candidate);
        if (!match.empty()) return match;
      } else {
        std::string path = joined(directory, candidate);
        if (may_exist(state, path) && is_regular_file(path)) return path;
      }
    }
  }
  return {};
}

void load(CopybookText& copybook, const std::string& path) {
  copybook.display = display_path(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    copybook.error = errno;
    return;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // Only a regular file is found, so this is one replaced meanwhile.
    copybook.error = EINVAL;
    ::close(fd);
    return;
  }
  copybook.device = status.st_dev;
  copybook.inode = status.st_ino;
  // The size is only a first guess: the file may grow or shrink while it
  // is read, and what the reads return is what the run keeps.
  std::string& text = copybook.text;
  text.resize(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t held = 0;
  for (;;) {
    if (held == text.size()) text.resize(text.size() * 2 + 4096);
    const ssize_t got = ::read(fd, text.data() + held, text.size() - held);
    if (got > 0) {
      held += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) copybook.error = errno;
    break;
  }
  ::close(fd);
  text.resize(held);
  text.shrink_to_fit();
  const std::size_t block = std::min(held, SOURCE_BUFFER_SIZE);
  copybook.binary = std::memchr(text.data(), '\0', block) != nullptr;
  copybook.format = detect_source_format({text.data(), block});
}

// Lexes a copybook's text once, keeping its tokens and warnings in the
// order the lexer gives them.
void lex_copybook(CopybookText& copybook, const ReadOptions& options) {
  const SourceFormat format = options.format;
  Lexer lexer;
  bind_memory_input(lexer.input, copybook.text);
  std::vector<Warning> warnings;
  start_lexer(lexer,
              format == SourceFormat::automatic ? copybook.format : format,
              options.debug_lines, options.word_class, 0, 0, warnings,
              copybook.display);
  Token token;
  std::size_t warned = 0;
  const auto keep_warnings = [&] {
    for (; warned < warnings.size(); ++warned) {
      copybook.warnings.push_back({copybook.tokens.size(),
                                   warnings[warned].line,
                                   std::move(warnings[warned].message)});
    }
  };
  const auto text_start =
      reinterpret_cast<std::uintptr_t>(copybook.text.data());
  const std::uintptr_t text_end = text_start + copybook.text.size();
  while (lex_token(lexer, token)) {
    keep_warnings();
    const auto at = reinterpret_cast<std::uintptr_t>(token.text.data());
    const bool in_text = at >= text_start && at + token.text.size() <= text_end;
    const std::size_t offset =
        in_text ? at - text_start : copybook.token_text.size();
    copybook.tokens.push_back(
        {static_cast<std::uint32_t>(offset), token.position.line,
         token.position.column, static_cast<std::uint16_t>(token.text.size()),
         static_cast<std::uint8_t>(static_cast<std::uint8_t>(token.kind) |
                                   (token.cut ? LEXED_CUT : 0) |
                                   (in_text ? LEXED_IN_TEXT : 0)),
         token.word_class});
    if (!in_text) copybook.token_text += token.text;
  }
  keep_warnings();
  // The lists grew by doubling: what the run keeps is their exact size.
  copybook.tokens.shrink_to_fit();
  copybook.token_text.shrink_to_fit();
  copybook.warnings.shrink_to_fit();
  copybook.lexed = true;
  copybook.lexed_format = format;
  copybook.lexed_debug_lines = options.debug_lines;
  copybook.lexed_word_class = options.word_class;
}

// What the tokens and warnings kept for `copybook` take.
std::size_t lexed_size(const CopybookText& copybook) {
  std::size_t bytes = copybook.tokens.capacity() * sizeof(LexedToken) +
                      copybook.token_text.capacity() +
                      copybook.warnings.capacity() * sizeof(LexedWarning);
  for (const LexedWarning& warning : copybook.warnings) {
    bytes += warning.message.capacity();
  }
  return bytes;
}

// Keeps the tokens of a copybook just lexed only when the cache's budget
// has room for them; otherwise it goes back to its text alone. Which
// copybooks are kept may depend on the order threads read them in, which
// no output can show: a replay gives the tokens that lexing the text
// gives.
void keep_within_budget(CopybookCacheState& state, CopybookText& copybook) {
  const std::size_t bytes = lexed_size(copybook);
  std::size_t used = state.lexed_bytes.load(std::memory_order_relaxed);
  while (used + bytes <= state.lexed_limit) {
    if (state.lexed_bytes.compare_exchange_weak(used, used + bytes,
                                                std::memory_order_relaxed)) {
      return;
    }
  }
  copybook.lexed = false;
  std::vector<LexedToken>().swap(copybook.tokens);
  std::string().swap(copybook.token_text);
  std::vector<LexedWarning>().swap(copybook.warnings);
}

std::atomic<std::uint64_t> next_serial{1};

using FoundEntry =
    std::unordered_map<std::string, const std::string*>::value_type;

// What one thread was told by one cache: the searches it made, and paths
// and their texts. A thread looks here before it takes the cache's lock;
// the cache stays the one place that searches and reads a file. A search
// is remembered by its key's hash and the cache's own entry for it
// (entries of an unordered_map stay where they are and are never changed
// once made), so that many threads hold no copies of many long keys.
struct ThreadMemo {
  std::uint64_t serial = 0;  // of the cache the answers came from
  std::string key;           // reused for every lookup
  // The search directories of the last lookup and their index: the
  // copybooks of one source are all looked up from one directory.
  std::string places;
  std::string last_places;
  std::uint32_t last_places_index = UINT32_MAX;
  std::unordered_map<std::size_t, const FoundEntry*> found;
  std::unordered_map<std::string, std::shared_ptr<const CopybookText>> texts;
};

constexpr std::size_t MEMO_SEARCHES = 4096;

thread_local ThreadMemo memo;

ThreadMemo& memo_for(const CopybookCacheState& state) {
  if (memo.serial != state.serial) {
    memo.found.clear();
    memo.texts.clear();
    memo.last_places_index = UINT32_MAX;
    memo.serial = state.serial;
  }
  return memo;
}

}  // namespace

CopybookCacheState::CopybookCacheState()
    : serial(next_serial.fetch_add(1, std::memory_order_relaxed)) {}

// The thread that ends the cache lets go of what it remembered of it
// (the threads that read with it have ended before).
CopybookCacheState::~CopybookCacheState() {
  if (memo.serial == serial) {
    memo.found.clear();
    memo.texts.clear();
    memo.serial = 0;
  }
}

CopybookCache::CopybookCache()
    : state(std::make_unique<CopybookCacheState>()) {}
CopybookCache::~CopybookCache() = default;

std::unique_ptr<CopybookCache> make_copybook_cache() {
  return std::make_unique<CopybookCache>();
}

std::string find_copybook(CopybookCache& cache, std::string_view name,
                          const std::string& own_directory,
                          const std::vector<std::string>& copy_directories) {
  if (name.empty()) return {};
  CopybookCacheState& state = *cache.state;
  ThreadMemo& mine = memo_for(state);
  std::string& places = mine.places;
  places = own_directory;
  for (const std::string& directory : copy_directories) {
    places += '\0';
    places += directory;
  }
  if (mine.last_places_index == UINT32_MAX || places != mine.last_places) {
    std::lock_guard<std::mutex> lock(state.mutex);
    mine.last_places_index =
        state.search_places
            .try_emplace(places,
                         static_cast<std::uint32_t>(state.search_places.size()))
            .first->second;
    mine.last_places = places;
  }
  std::string& key = mine.key;
  key.assign(reinterpret_cast<const char*>(&mine.last_places_index),
             sizeof mine.last_places_index);
  key += name;
  // A tree of many folders makes many keys; a thread keeps the latest
  // few thousand, so that its memo stays small.
  if (mine.found.size() >= MEMO_SEARCHES) mine.found.clear();
  const std::size_t hash = std::hash<std::string>{}(key);
  const FoundEntry*& remembered = mine.found[hash];
  if (remembered != nullptr && remembered->first == key) {
    return *remembered->second;
  }
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto known = state.found.find(key);
    if (known != state.found.end()) {
      remembered = &*known;
      return *known->second;
    }
  }
  std::string path =
      search(state, name, own_directory, copy_directories, false);
  if (path.empty()) {
    path = search(state, name, own_directory, copy_directories, true);
  }
  std::lock_guard<std::mutex> lock(state.mutex);
  const std::string& kept = *state.found_paths.insert(std::move(path)).first;
  const auto added = state.found.emplace(key, &kept).first;
  remembered = &*added;
  return *added->second;
}

std::shared_ptr<const CopybookText> copybook_text(CopybookCache& cache,
                                                  const std::string& path,
                                                  const ReadOptions& options) {
  CopybookCacheState& state = *cache.state;
  ThreadMemo& mine = memo_for(state);
  const auto remembered = mine.texts.find(path);
  if (remembered != mine.texts.end()) return remembered->second;
  std::shared_ptr<CopybookText> copybook;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    std::shared_ptr<CopybookText>& slot = state.texts[path];
    if (slot == nullptr) slot = std::make_shared<CopybookText>();
    copybook = slot;
  }
  std::call_once(copybook->loaded, [&] {
    load(*copybook, path);
    if (copybook->error == 0 && !copybook->binary &&
        copybook->text.size() <= LEXED_COPYBOOK_LIMIT) {
      lex_copybook(*copybook, options);
      keep_within_budget(state, *copybook);
    }
  });
  return mine.texts.emplace(path, std::move(copybook)).first->second;
}

std::string directory_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace tabulon
