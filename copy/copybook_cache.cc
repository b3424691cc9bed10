#include "copy/copybook_cache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <utility>

#include "filesystem/display_path.h"
#include "lexer/lexer.h"
#include "model/cobol_name.h"
#include "source/text_bytes.h"

namespace tabulon {

bool is_reader_word(const Token& token) {
  return token.kind == TokenKind::word &&
         ((token.text.size() == 4 && (same_word(token.text, "COPY") ||
                                      same_word(token.text, "EXEC"))) ||
          (token.text.size() == 7 && same_word(token.text, "REPLACE")));
}

namespace {

// The candidates of a name: first as written and with the extensions only
// copybooks have; only when none of those is anywhere in the search, with
// the extensions of programs, so that a COPY INQCUST takes INQCUST.cpy of
// another folder over the program INQCUST.cbl beside the source.
constexpr std::string_view COPYBOOK_EXTENSIONS[] = {"", ".cpy", ".CPY",
                                                    ".copy"};
constexpr std::string_view PROGRAM_EXTENSIONS[] = {".cbl", ".CBL", ".cob",
                                                   ".COB"};

std::string joined(const std::string& directory, std::string_view name) {
  if (directory.empty() || (!name.empty() && name[0] == '/')) {
    return std::string(name);
  }
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string folded(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    c = fold_name_byte(c);
  }
  return upper;
}

template <typename Shards>
auto& shard_of(Shards& shards, std::string_view key) {
  return shards[std::hash<std::string_view>{}(key) % shards.size()];
}

// The names in `directory`; nullptr when it cannot be listed.
std::shared_ptr<const CopybookListing> listing(CopybookCacheState& state,
                                               const std::string& directory) {
  CopybookCacheState::ListingShard& shard =
      shard_of(state.listing_shards, directory);
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    const auto known = shard.listings.find(directory);
    if (known != shard.listings.end()) return known->second;
  }
  std::shared_ptr<CopybookListing> list = std::make_shared<CopybookListing>();
  if (!state.files->list_directory(directory, list->names)) list.reset();
  if (list == nullptr) {
    std::lock_guard<std::mutex> lock(shard.mutex);
    return shard.listings.emplace(directory, nullptr).first->second;
  }
  // Sorted, so that of two names that differ only in case the same one
  // wins in every run, whatever order the directory lists them in.
  std::vector<std::string>& names = list->names;
  std::sort(names.begin(), names.end());
  list->folded.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    list->folded.emplace_back(folded(names[i]), static_cast<std::uint32_t>(i));
  }
  std::sort(list->folded.begin(), list->folded.end());
  std::lock_guard<std::mutex> lock(shard.mutex);
  return shard.listings.emplace(directory, std::move(list)).first->second;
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
  const std::shared_ptr<const CopybookListing> list = listing(state, parent);
  if (list == nullptr) return true;
  return std::binary_search(list->names.begin(), list->names.end(), file);
}

// `candidate` in `directory` ignoring case: the file part is looked up in
// the listing of the directory it names.
std::string find_ignoring_case(CopybookCacheState& state,
                               const std::string& directory,
                               std::string_view candidate) {
  const std::string path = joined(directory, candidate);
  const auto [parent, file] = split_path(path);
  const std::shared_ptr<const CopybookListing> list = listing(state, parent);
  if (list == nullptr) return {};
  const std::pair<std::string, std::uint32_t> first{folded(file), 0};
  for (auto at =
           std::lower_bound(list->folded.begin(), list->folded.end(), first);
       at != list->folded.end() && at->first == first.first; ++at) {
    std::string match = joined(parent, list->names[at->second]);
    if (state.files->is_regular_file(match)) return match;
  }
  return {};
}

// `candidate` in `directory`, as written or ignoring case; "" if not there.
std::string match_in(CopybookCacheState& state, const std::string& directory,
                     std::string_view candidate, bool ignoring_case) {
  if (ignoring_case) return find_ignoring_case(state, directory, candidate);
  std::string path = joined(directory, candidate);
  if (may_exist(state, path) && state.files->is_regular_file(path)) {
    return path;
  }
  return {};
}

struct Match {
  std::string path;
  std::uint32_t rank = UINT32_MAX;
};

// The first candidate of `name` that `look(candidate, ignoring_case)`
// finds: the copybook candidates as written, then ignoring case, and only
// then the program candidates the same way. Its rank counts the
// candidates tried before it, so that two searches over consecutive
// directories can be joined.
template <typename Look>
Match first_candidate(std::string_view name, const Look& look) {
  std::uint32_t rank = 0;
  std::string candidate;
  for (const std::span<const std::string_view> group :
       {std::span<const std::string_view>(COPYBOOK_EXTENSIONS),
        std::span<const std::string_view>(PROGRAM_EXTENSIONS)}) {
    for (const bool ignoring_case : {false, true}) {
      for (std::string_view extension : group) {
        candidate.assign(name);
        candidate += extension;
        std::string path = look(candidate, ignoring_case);
        if (!path.empty()) return {std::move(path), rank};
        ++rank;
      }
    }
  }
  return {};
}

// The first match of `name` in the `count` directories `directory(d)`,
// each candidate in every directory before the next.
template <typename Directory>
Match search_in(CopybookCacheState& state, std::string_view name,
                std::size_t count, const Directory& directory) {
  return first_candidate(
      name, [&](const std::string& candidate, bool ignoring_case) {
        for (std::size_t d = 0; d < count; ++d) {
          std::string path =
              match_in(state, directory(d), candidate, ignoring_case);
          if (!path.empty()) return path;
        }
        return std::string();
      });
}

// The index of the directories past the own one, made at its first use.
const RestIndex& rest_index(CopybookCacheState& state, std::uint32_t rest,
                            const std::vector<std::string>& copy_directories) {
  RestIndexSlot* slot = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    std::unique_ptr<RestIndexSlot>& kept = state.rest_indexes[rest];
    if (kept == nullptr) kept = std::make_unique<RestIndexSlot>();
    slot = kept.get();
  }
  std::call_once(slot->made, [&] {
    RestIndex& index = slot->index;
    const std::vector<std::string>& tree = state.tree.copybook_directories;
    const std::size_t count = copy_directories.size() + tree.size();
    index.directories.reserve(count);
    index.parents.reserve(count);
    index.listings.reserve(count);
    for (std::size_t d = 0; d < count; ++d) {
      const std::string& directory =
          d < copy_directories.size() ? copy_directories[d]
                                      : tree[d - copy_directories.size()];
      // The key a candidate's path gives, as match_in splits it.
      std::string parent = split_path(joined(directory, "x")).first;
      std::shared_ptr<const CopybookListing> list = listing(state, parent);
      if (list == nullptr) return;  // not usable: searched one by one
      const auto at = static_cast<std::uint32_t>(d);
      for (const std::string& name : list->names) {
        index.exact[name].push_back(at);
      }
      for (const auto& [upper, position] : list->folded) {
        index.folded[upper].emplace_back(at, position);
      }
      index.directories.push_back(directory);
      index.parents.push_back(std::move(parent));
      index.listings.push_back(std::move(list));
    }
    index.usable = true;
  });
  return slot->index;
}

// search_in over the directories of `index`, each candidate looked up in
// the index: the same first match, in the same order.
Match search_indexed(CopybookCacheState& state, const RestIndex& index,
                     std::string_view name) {
  return first_candidate(
      name, [&](const std::string& candidate, bool ignoring_case) {
        if (!ignoring_case) {
          const auto found = index.exact.find(candidate);
          if (found == index.exact.end()) return std::string();
          for (const std::uint32_t d : found->second) {
            std::string path = joined(index.directories[d], candidate);
            if (state.files->is_regular_file(path)) return path;
          }
          return std::string();
        }
        const auto found = index.folded.find(folded(candidate));
        if (found == index.folded.end()) return std::string();
        for (const auto& [d, position] : found->second) {
          std::string path =
              joined(index.parents[d], index.listings[d]->names[position]);
          if (state.files->is_regular_file(path)) return path;
        }
        return std::string();
      });
}

// The search past the own directory: the copy directories (whose index in
// `rest_places` is `rest`), then the tree's, answered once per name.
RestAnswer rest_search(CopybookCacheState& state, std::uint32_t rest,
                       std::string_view name,
                       const std::vector<std::string>& copy_directories) {
  std::string key(reinterpret_cast<const char*>(&rest), sizeof rest);
  key += name;
  CopybookCacheState::RestShard& shard = shard_of(state.rest_shards, key);
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    const auto known = shard.found.find(key);
    if (known != shard.found.end()) return known->second;
  }
  // A name with a slash names a file in another directory than those
  // listed, and the system reads a name only up to a NUL: those are
  // searched directory by directory.
  const RestIndex& index = rest_index(state, rest, copy_directories);
  Match match;
  if (index.usable && name.find('/') == std::string_view::npos &&
      name.find('\0') == std::string_view::npos) {
    match = search_indexed(state, index, name);
  } else {
    const std::vector<std::string>& tree = state.tree.copybook_directories;
    match = search_in(
        state, name, copy_directories.size() + tree.size(),
        [&](std::size_t d) -> const std::string& {
          return d < copy_directories.size()
                     ? copy_directories[d]
                     : tree[d - copy_directories.size()];
        });
  }
  std::lock_guard<std::mutex> lock(shard.mutex);
  const std::string& kept = *shard.paths.insert(std::move(match.path)).first;
  return shard.found.emplace(key, RestAnswer{&kept, match.rank})
      .first->second;
}

// The whole search: the own directory, then the rest; at the same rank
// the own directory comes first, as it comes first among the directories.
std::string search_all(CopybookCacheState& state, std::uint32_t rest,
                       std::string_view name,
                       const std::string& own_directory,
                       const std::vector<std::string>& copy_directories) {
  Match own = search_in(state, name, 1,
                        [&](std::size_t) -> const std::string& {
                          return own_directory;
                        });
  if (own.rank == 0) return std::move(own.path);
  const RestAnswer other = rest_search(state, rest, name, copy_directories);
  if (own.rank <= other.rank) return std::move(own.path);
  return *other.path;
}

void load(FileSystem& files, CopybookText& copybook, const std::string& path) {
  copybook.display = display_path(files, path);
  LoadedFile loaded = files.load_file(path, COPYBOOK_SIZE_LIMIT);
  // Only a regular file is found, so another is one replaced meanwhile.
  copybook.error = loaded.not_regular ? EINVAL : loaded.error;
  copybook.too_large = loaded.too_large;
  copybook.grew = loaded.grew;
  copybook.device = loaded.identity.device;
  copybook.inode = loaded.identity.inode;
  if (copybook.error != 0 || copybook.too_large) return;
  std::string& text = copybook.text;
  text = std::move(loaded.text);
  const std::size_t held = text.size();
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
  start_lexer(lexer, format_to_read(format, copybook.format),
              options.debug_lines, options.word_class, 0, 0, warnings,
              copybook.display);
  define_names(lexer.source, options.defines);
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
                                   (in_text ? LEXED_IN_TEXT : 0) |
                                   (is_reader_word(token) ? LEXED_READER_WORD
                                                          : 0)),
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
  copybook.lexed_defines = options.defines;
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

void forget(CopybookMemo& mine) {
  mine.slots.clear();
  mine.long_name = {};
  mine.texts.clear();
  mine.last_places_index = UINT32_MAX;
}

CopybookMemo& memo_for(const CopybookCacheState& state, CopybookMemo& memo) {
  if (memo.serial != state.serial) {
    forget(memo);
    memo.serial = state.serial;
  }
  return memo;
}

// The index of the search directories `own_directory` then
// `copy_directories` in the cache's `search_places`.
std::uint32_t places_index(CopybookCacheState& state, CopybookMemo& mine,
                           const std::string& own_directory,
                           const std::vector<std::string>& copy_directories) {
  if (mine.last_places_index != UINT32_MAX &&
      own_directory == mine.last_own_directory &&
      copy_directories == mine.last_copy_directories) {
    return mine.last_places_index;
  }
  std::string& places = mine.places;
  places = own_directory;
  for (const std::string& directory : copy_directories) {
    places += '\0';
    places += directory;
  }
  std::string rest;
  for (const std::string& directory : copy_directories) {
    rest += directory;
    rest += '\0';
  }
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    mine.last_places_index =
        state.search_places
            .try_emplace(places,
                         static_cast<std::uint32_t>(state.search_places.size()))
            .first->second;
    mine.last_rest_index =
        state.rest_places
            .try_emplace(rest,
                         static_cast<std::uint32_t>(state.rest_places.size()))
            .first->second;
  }
  mine.last_own_directory = own_directory;
  mine.last_copy_directories = copy_directories;
  return mine.last_places_index;
}

// The path the cache keeps for the search of `name` from the directories
// of `places`, searched now when no thread searched it before.
const std::string& cached_search(
    CopybookCacheState& state, CopybookMemo& mine, std::uint32_t places,
    std::string_view name, const std::string& own_directory,
    const std::vector<std::string>& copy_directories) {
  std::string& key = mine.key;
  key.assign(reinterpret_cast<const char*>(&places), sizeof places);
  key += name;
  CopybookCacheState::FoundShard& shard = shard_of(state.found_shards, key);
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    const auto known = shard.found.find(key);
    if (known != shard.found.end()) return *known->second;
  }
  std::string path = search_all(state, mine.last_rest_index, name,
                                own_directory, copy_directories);
  std::lock_guard<std::mutex> lock(shard.mutex);
  const std::string& kept = *shard.paths.insert(std::move(path)).first;
  return *shard.found.emplace(key, &kept).first->second;
}

// The thread's answer for the search of `name` (not empty), made now when
// its slot holds another.
MemoSlot& remembered(CopybookCacheState& state, CopybookMemo& mine,
                     std::string_view name, const std::string& own_directory,
                     const std::vector<std::string>& copy_directories) {
  const std::uint32_t places =
      places_index(state, mine, own_directory, copy_directories);
  if (name.size() > MEMO_NAME_LIMIT) {
    mine.long_name = {};
    mine.long_name.path = &cached_search(state, mine, places, name,
                                         own_directory, copy_directories);
    return mine.long_name;
  }
  const std::uint64_t hash =
      (std::hash<std::string_view>{}(name) ^ places) * 0x9E3779B97F4A7C15ULL;
  if (mine.slots.empty()) mine.slots.resize(MEMO_SLOTS);
  MemoSlot& slot = mine.slots[hash >> (64 - MEMO_SLOT_BITS)];
  if (slot.path != nullptr && slot.hash == hash && slot.places == places &&
      slot.name_size == name.size() &&
      std::memcmp(slot.name.data(), name.data(), name.size()) == 0) {
    return slot;
  }
  slot.path = &cached_search(state, mine, places, name, own_directory,
                             copy_directories);
  slot.hash = hash;
  slot.places = places;
  slot.name_size = static_cast<std::uint8_t>(name.size());
  std::memcpy(slot.name.data(), name.data(), name.size());
  slot.text.reset();
  return slot;
}

const std::string NOT_FOUND;

}  // namespace

CopybookCacheState::CopybookCacheState(FileSystem& file_system,
                                       const CopybookCacheLimits& limits)
    : serial(next_serial.fetch_add(1, std::memory_order_relaxed)),
      files(&file_system),
      lexed_limit(limits.lexed_bytes),
      run_copy_limit(limits.run_copy_bytes) {}

CopybookCacheState::~CopybookCacheState() = default;

CopybookCache::CopybookCache(FileSystem& files,
                             const CopybookCacheLimits& limits)
    : state(std::make_unique<CopybookCacheState>(files, limits)) {}
CopybookCache::~CopybookCache() = default;

std::unique_ptr<CopybookCache> make_copybook_cache(
    FileSystem& files, const CopybookCacheLimits& limits) {
  return std::make_unique<CopybookCache>(files, limits);
}

std::uint64_t run_copy_budget(std::size_t source_count) {
  constexpr std::uint64_t PER_SOURCE = 2ULL << 20;
  constexpr std::uint64_t AT_LEAST = 2ULL << 30;
  const std::uint64_t count = source_count;
  if (count > UINT64_MAX / PER_SOURCE) return UINT64_MAX;
  return count * PER_SOURCE > AT_LEAST ? count * PER_SOURCE : AT_LEAST;
}

void set_run_tree(CopybookCache& cache, RunTree tree) {
  std::sort(tree.sources.begin(), tree.sources.end());
  cache.state->tree = std::move(tree);
}

bool is_run_source(const CopybookCache& cache, const FileIdentity& identity) {
  const std::vector<FileIdentity>& sources = cache.state->tree.sources;
  return std::binary_search(sources.begin(), sources.end(), identity);
}

std::string files_named(CopybookCache& cache, std::string_view name) {
  CopybookCacheState& state = *cache.state;
  constexpr std::size_t SHOWN = 3;
  std::call_once(state.named_files_made, [&] {
    for (const std::string& directory : state.tree.directories) {
      const std::shared_ptr<const CopybookListing> list =
          listing(state, directory);
      if (list == nullptr) continue;
      for (const std::string& file : list->names) {
        const std::size_t dot = file.rfind('.');
        std::vector<std::string>& paths = state.named_files[folded(
            dot == std::string::npos || dot == 0 ? file : file.substr(0, dot))];
        if (paths.size() < SHOWN) paths.push_back(joined(directory, file));
      }
    }
  });
  const auto found = state.named_files.find(folded(name));
  if (found == state.named_files.end()) return {};
  std::string shown;
  for (const std::string& path : found->second) {
    if (!state.files->is_regular_file(path)) continue;
    if (!shown.empty()) shown += ", ";
    shown += display_path(*state.files, path);
  }
  return shown;
}

bool charge_run_copy(CopybookCache& cache, std::uint64_t bytes) {
  CopybookCacheState& state = *cache.state;
  if (state.run_copy_passed.load(std::memory_order_relaxed)) return false;
  std::uint64_t used = state.run_copied.load(std::memory_order_relaxed);
  do {
    if (bytes > state.run_copy_limit - used) {
      state.run_copy_passed.store(true, std::memory_order_relaxed);
      return false;
    }
  } while (!state.run_copied.compare_exchange_weak(used, used + bytes,
                                                   std::memory_order_relaxed));
  return true;
}

bool run_copy_budget_passed(const CopybookCache& cache) {
  return cache.state->run_copy_passed.load(std::memory_order_relaxed);
}

std::size_t kept_token_bytes(const CopybookCache& cache) {
  return cache.state->lexed_bytes.load(std::memory_order_relaxed);
}

const std::string& find_copybook(
    CopybookCache& cache, CopybookMemo& memo, std::string_view name,
    const std::string& own_directory,
    const std::vector<std::string>& copy_directories) {
  if (name.empty()) return NOT_FOUND;
  CopybookCacheState& state = *cache.state;
  return *remembered(state, memo_for(state, memo), name, own_directory,
                     copy_directories)
              .path;
}

FoundCopybook find_copybook_text(
    CopybookCache& cache, CopybookMemo& memo, std::string_view name,
    const std::string& own_directory,
    const std::vector<std::string>& copy_directories,
    const ReadOptions& options) {
  if (name.empty()) return {&NOT_FOUND, nullptr};
  CopybookCacheState& state = *cache.state;
  MemoSlot& slot = remembered(state, memo_for(state, memo), name, own_directory,
                              copy_directories);
  if (slot.path->empty()) return {slot.path, nullptr};
  if (slot.text == nullptr) {
    // The path's text: copybook_text gives the one text the cache has
    // for it, so that the slot may keep it.
    std::shared_ptr<const CopybookText> text =
        copybook_text(cache, memo, *slot.path, options);
    slot.text = std::move(text);
  }
  return {slot.path, slot.text};
}

std::shared_ptr<const CopybookText> copybook_text(CopybookCache& cache,
                                                  CopybookMemo& memo,
                                                  const std::string& path,
                                                  const ReadOptions& options) {
  CopybookCacheState& state = *cache.state;
  CopybookMemo& mine = memo_for(state, memo);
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
    load(*state.files, *copybook, path);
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
