// copy/copybook_cache.h: finding copybooks and holding their text.
//
// Owns the copybook search (candidate names, search directories, the
// case-insensitive fallback over cached directory listings) and the text
// of every copybook read in a run, each read from disk once however many
// threads ask for it. Leaves the reading of the text to the lexer and the
// COPY statement to the token reader. Used by copy/ only.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "copy/token_reader.h"
#include "filesystem/file_system.h"
#include "lexer/token.h"

namespace tabulon {

// One token of a copybook as its lexer gave it, in 16 bytes; the text is
// `[offset, offset + size)` of its CopybookText's `text` when its flags
// hold LEXED_IN_TEXT (most tokens are as written there), else of its
// `token_text`.
struct LexedToken {
  std::uint32_t offset = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint16_t size = 0;  // at most TOKEN_TEXT_LIMIT
  // The TokenKind in the bits of LEXED_KIND, with LEXED_CUT,
  // LEXED_IN_TEXT and LEXED_READER_WORD.
  std::uint8_t flags = 0;
  std::uint8_t word_class = 0;  // Token::word_class
};
inline constexpr std::uint8_t LEXED_KIND = 0x07;
inline constexpr std::uint8_t LEXED_CUT = 0x08;      // Token::cut
inline constexpr std::uint8_t LEXED_IN_TEXT = 0x10;  // the text is in `text`
// A word the reader reads on from (is_reader_word): replaying stops
// there without looking at the text.
inline constexpr std::uint8_t LEXED_READER_WORD = 0x20;

// A COPY, EXEC or REPLACE word: the reader reads the statement it may
// start before the caller sees the word.
[[nodiscard]] bool is_reader_word(const Token& token);
static_assert(TOKEN_TEXT_LIMIT <= 0xFFFF);
static_assert(static_cast<std::uint8_t>(TokenKind::close_parenthesis) <=
              LEXED_KIND);

// A warning that lexing a copybook gave, before its token `before`.
struct LexedWarning {
  std::size_t before = 0;
  std::uint32_t line = 0;
  std::string message;
};

// Copybooks up to this size are lexed once, when they are read, and each
// expansion replays their tokens; larger ones are lexed at each use, so
// that what is kept stays near the size of the text.
inline constexpr std::size_t LEXED_COPYBOOK_LIMIT = 1024 * 1024;

// The tokens and warnings kept for all the copybooks of one cache together
// take at most this many bytes unless its limits say otherwise.
inline constexpr std::size_t LEXED_CACHE_LIMIT =
    CopybookCacheLimits{}.lexed_bytes;

// A copybook's text as it was when the run read it.
struct CopybookText {
  std::once_flag loaded;
  int error = 0;        // errno when it could not be read
  bool binary = false;  // NUL bytes in its first block
  // Larger than COPYBOOK_SIZE_LIMIT: not read at all.
  bool too_large = false;
  // Larger at its end than when it was opened: `text` holds what it held
  // then.
  bool grew = false;
  std::string text;
  std::string display;  // display_path of its path, made once per run
  SourceFormat format = SourceFormat::fixed;  // detected from its text
  dev_t device = 0;  // with `inode`, the file's identity for cycles
  ino_t inode = 0;
  // Its tokens and warnings, when `lexed`, as a lexer in `lexed_format`
  // (as ReadOptions give it) with `lexed_debug_lines` and
  // `lexed_word_class` reads the text.
  bool lexed = false;
  SourceFormat lexed_format = SourceFormat::automatic;
  bool lexed_debug_lines = false;
  WordClassifier lexed_word_class = nullptr;
  std::vector<std::pair<std::string, std::string>> lexed_defines;
  std::string token_text;  // the texts that are not in `text` as they are
  std::vector<LexedToken> tokens;
  std::vector<LexedWarning> warnings;
};

// The names in one directory, listed once per run: sorted, and each
// upper-cased (ASCII) with its index in `names`, sorted, so that the names
// equal to one ignoring case are found without looking at the others,
// and in byte order among themselves.
struct CopybookListing {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::uint32_t>> folded;
};

// The largest copybook read: one source may copy no more than this in all
// (the token reader's budget), so a larger one could never be expanded.
inline constexpr std::uint64_t COPYBOOK_SIZE_LIMIT = 64ULL * 1024 * 1024;

// Names up to this size are remembered in a memo; a longer one
// (a literal, mostly) is looked up in the cache each time.
inline constexpr std::size_t MEMO_NAME_LIMIT = 27;
inline constexpr std::size_t MEMO_SLOT_BITS = 12;
inline constexpr std::size_t MEMO_SLOTS = std::size_t{1} << MEMO_SLOT_BITS;

// One answer a reader was given, in one cache line: the search (the index
// of its directories in `search_places` and the name), the path the cache
// keeps for it, and its text once asked for.
struct alignas(64) MemoSlot {
  std::uint64_t hash = 0;
  const std::string* path = nullptr;  // nullptr: the slot is free
  std::shared_ptr<const CopybookText> text;
  std::uint32_t places = 0;
  std::uint8_t name_size = 0;
  std::array<char, MEMO_NAME_LIMIT> name;
};
static_assert(sizeof(MemoSlot) == 64);

// What the readers of one worker thread were told by one cache: the
// searches they made, and paths and their texts. One lives in each
// worker's workspace (copy/reader_workspace.h), used by one thread at a
// time; a reader looks here before it takes the cache's lock;
// the cache stays the one place that searches and reads a file. Searches
// are remembered in MEMO_SLOTS slots, each search in the one its hash
// picks, taking it from the search there before: the memory stays fixed
// however many searches a tree makes, and the searches of the sources of
// one folder (each made many times over) stay remembered together.
struct CopybookMemo {
  std::uint64_t serial = 0;  // of the cache the answers came from
  std::string key;           // reused for every lookup
  // The search directories of the last lookup and their index: the
  // copybooks of one source are all looked up from one directory.
  std::string places;
  std::string last_own_directory;
  std::vector<std::string> last_copy_directories;
  std::uint32_t last_places_index = UINT32_MAX;
  std::uint32_t last_rest_index = UINT32_MAX;  // of its copy directories
  std::vector<MemoSlot> slots;  // MEMO_SLOTS of them once used
  MemoSlot long_name;           // the answer for a name too long to keep
  std::unordered_map<std::string, std::shared_ptr<const CopybookText>> texts;
};

// How many shards the cache's shared tables are cut into.
inline constexpr std::size_t CACHE_SHARDS = 64;

// The first match of a search, and where it stands in the search's order
// of candidates (its group, case rule and extension; the directories come
// last): UINT32_MAX when nothing matched.
struct RestAnswer {
  const std::string* path = nullptr;
  std::uint32_t rank = UINT32_MAX;
};

// Every name in the directories of a search past the own directory (the
// copy directories, then the tree's), with the directories that hold it
// in search order: a candidate's first directory is one lookup, not one
// look in each directory. Made once per list of copy directories, from
// the same listings the search reads.
struct RestIndex {
  bool usable = false;  // every directory could be listed
  std::vector<std::string> directories;  // as the search names them
  std::vector<std::string> parents;      // each as its listing's key
  std::vector<std::shared_ptr<const CopybookListing>> listings;
  // Name -> the directories holding it, in search order.
  std::unordered_map<std::string, std::vector<std::uint32_t>> exact;
  // Upper-cased name -> (directory, index in its listing's names), in
  // search order and, within a directory, in its listing's order.
  std::unordered_map<std::string,
                     std::vector<std::pair<std::uint32_t, std::uint32_t>>>
      folded;
};

struct RestIndexSlot {
  std::once_flag made;
  RestIndex index;
};

struct CopybookCacheState {
  CopybookCacheState(FileSystem& file_system,
                     const CopybookCacheLimits& limits);
  ~CopybookCacheState();
  CopybookCacheState(const CopybookCacheState&) = delete;
  CopybookCacheState& operator=(const CopybookCacheState&) = delete;
  // Tells this cache from every other of the process, also one made later
  // at the same address: a memo of the answers it gave (see
  // find_copybook) is valid for one cache only.
  std::uint64_t serial = 0;
  // Where every file of the run is read from: the copybooks and (see
  // open_source) the sources.
  FileSystem* files = nullptr;
  // Guards `texts` and `search_places`. The listings and the answers are
  // kept in shards of their own, each with its lock: every worker asks
  // them for each folder and name it meets, and one lock for all made the
  // workers of a large tree wait on each other more than they read.
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<CopybookText>> texts;
  // Directory -> its names (for the case-insensitive search).
  struct ListingShard {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const CopybookListing>>
        listings;
  };
  std::array<ListingShard, CACHE_SHARDS> listing_shards;
  // Search key -> path found ("" when none), one entry for each folder of
  // sources and each name they copy (the entries stay where they are and
  // are never changed once made): a tree of many folders makes many, so a
  // key is short (the index of its search's directories in
  // `search_places` as four bytes, then the name) and each path is kept
  // once per shard, in `paths`.
  struct FoundShard {
    std::mutex mutex;
    std::unordered_map<std::string, const std::string*> found;
    std::unordered_set<std::string> paths;
  };
  std::array<FoundShard, CACHE_SHARDS> found_shards;
  // The part of a search past the source's own directory (the copy
  // directories, then the tree's) is the same for every folder that has
  // the same copy directories: its answer is kept once per name, keyed
  // like `found_shards` by the index of those directories in
  // `rest_places`, so that a tree of many folders searches the shared
  // directories once per name and not once per folder and name.
  struct RestShard {
    std::mutex mutex;
    std::unordered_map<std::string, RestAnswer> found;
    std::unordered_set<std::string> paths;
  };
  std::array<RestShard, CACHE_SHARDS> rest_shards;
  // The own directory and the copy directories of a search, joined by
  // NULs -> its index; the copy directories alone -> theirs.
  std::unordered_map<std::string, std::uint32_t> search_places;
  std::unordered_map<std::string, std::uint32_t> rest_places;
  // Index in `rest_places` -> the index of its directories (under `mutex`;
  // each made once, outside it).
  std::unordered_map<std::uint32_t, std::unique_ptr<RestIndexSlot>>
      rest_indexes;
  // The bytes that the kept tokens and warnings of its copybooks take, and
  // the most they may.
  std::atomic<std::size_t> lexed_bytes{0};
  std::size_t lexed_limit = LEXED_CACHE_LIMIT;
  // The run's tree (set_run_tree), `sources` sorted; and, made on the
  // first copybook not found, the files of `tree.directories` by their
  // name without its extension (upper-cased) -> up to 3 paths.
  RunTree tree;
  std::once_flag named_files_made;
  std::unordered_map<std::string, std::vector<std::string>> named_files;
  // The copybook text its readers expanded, and the most they may.
  std::atomic<std::uint64_t> run_copied{0};
  std::uint64_t run_copy_limit = UINT64_MAX;
  std::atomic<bool> run_copy_passed{false};
};

// The path of copybook `name` (as written in the COPY statement) for a
// file in `own_directory` ("" for the current directory): each candidate
// name (the name, then with each copybook extension) in every directory
// (`own_directory`, then `copy_directories`) before the next candidate;
// only when no file matches exactly, the same search ignoring case.
// "" when none is found. Only regular files match. The path is kept by
// the cache, as long as it lives. `memo` remembers the answers, so that
// a name looked up before costs no lock: at most 4,096 of them (256 KiB),
// each in the slot its search's hash picks, so a new one may take the
// place of an old one, which is then asked again. `memo` is used by one
// thread at a time; it may serve several caches one after another.
const std::string& find_copybook(
    CopybookCache& cache, CopybookMemo& memo, std::string_view name,
    const std::string& own_directory,
    const std::vector<std::string>& copy_directories);

// A copybook as find_copybook_text finds it: `path` points at "" and
// `text` is nullptr when it is not found.
struct FoundCopybook {
  const std::string* path = nullptr;  // kept by the cache
  std::shared_ptr<const CopybookText> text;
};

// find_copybook, then copybook_text of the path found, in one step: the
// memo keeps the text with the answer, so that a name looked up before
// costs one look into it.
FoundCopybook find_copybook_text(
    CopybookCache& cache, CopybookMemo& memo, std::string_view name,
    const std::string& own_directory,
    const std::vector<std::string>& copy_directories,
    const ReadOptions& options);

// The text of the copybook at `path`, read on the first call for that
// path and shared from then on; lexed then with the first caller's
// format, debugging lines and word classes when it is small enough and
// the cache's budget for tokens has room for it (LEXED_CACHE_LIMIT).
std::shared_ptr<const CopybookText> copybook_text(CopybookCache& cache,
                                                  CopybookMemo& memo,
                                                  const std::string& path,
                                                  const ReadOptions& options);

// Whether the file `identity` is one of the run's sources.
[[nodiscard]] bool is_run_source(const CopybookCache& cache,
                                 const FileIdentity& identity);

// The display paths of up to 3 files under the run's PATHs whose name
// without its extension is `name` ignoring case, ", "-joined; "" when
// there is none. Lists the tree's directories once per run, on the first
// call.
[[nodiscard]] std::string files_named(CopybookCache& cache,
                                      std::string_view name);

// Counts `bytes` of copybook text against the run's budget; false, with
// nothing counted, when they would pass it (and from then on).
[[nodiscard]] bool charge_run_copy(CopybookCache& cache, std::uint64_t bytes);

// The directory part of `path`, "" when it has none.
std::string directory_of(std::string_view path);

}  // namespace tabulon
