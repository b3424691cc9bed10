// copy/token_reader.h: COBOL source text as one stream of tokens.
//
// The reading of a source below the statement level is three stages:
// source/ (physical lines, the source format and what it makes of each
// line), lexer/ (the words of one file) and copy/ (this one: COPY and EXEC
// SQL INCLUDE with the copybook search, nesting and REPLACING, and the
// shared cache in which each copybook is read once per run). This header
// states the rules of all three as a caller sees them. Leaves statements,
// program units and calls to statements/.
//
// A source is read through a fixed buffer and never kept whole; only
// copybooks are kept, in the cache. No function throws, prints or ends
// the process: problems become warnings in the reader.
//
// How the text is read:
// - Format. Fixed: columns 1-6 are ignored; column 7 `*` or `/` makes a
//   comment line, `D` or `d` a debugging line (a comment unless
//   `debug_lines`), `-` a continuation line, `$` a directive line; any
//   other character there reads as a blank. The text is columns 8-72;
//   column 73 on is never read. A line whose first non-blank character
//   stands in columns 1-6 and starts `*>` is a comment line. A tab moves
//   to the next multiple of 8 columns for these rules (a tab then text
//   starts in column 9). Free: the whole line, of any length; a tab is a
//   blank. In both, a line ends at LF, CR LF or a CR alone.
// - Directives, in both formats, on a line of their own (its first
//   non-blank character, or in fixed format the first of the text area):
//   `>>SOURCE [FORMAT] [IS] FREE|FIXED` (blanks allowed after `>>`, any
//   case) and `$SET ... SOURCEFORMAT"FREE"` (or "FIXED", also in
//   parentheses) switch the format from the next line on; `>>D` starts a
//   debugging line (its rest is code only with `debug_lines`); every
//   other `>>` or `$SET` line is skipped.
// - Automatic format, decided for each file (source or copybook) from its
//   own first block (64 KiB): fixed, unless one of its first five lines
//   that are not blank starts with `*>` in column 1, or has its first
//   non-blank character in columns 1-6 starting a word (letters, digits,
//   `-`, `_`) that runs past column 6. A sequence number does not count:
//   columns 1-6 all digits, or a word from column 1 that ends in column 7
//   with a `-` or `D` indicator there. A directive switches either way
//   where it stands.
// - `*>` starts a comment that runs to the end of the line, anywhere
//   outside a literal, in both formats.
// - Separators: blank, tab, comma, semicolon, control characters; a
//   period followed by a blank, `=` or the end of the line (a period token,
//   elsewhere part of its word, as in 1.5); parentheses (tokens of their
//   own); `==` (the pseudo-text delimiter, always a word of its own, so
//   `=` never joins a word). A quote ends a word, except after X, Z, N,
//   G, B, U, NX, BX, UX or NC, which makes an other_literal.
// - Literals in ' or " with the quote doubled inside. In fixed format a
//   literal open at column 72 runs on, padded with blanks to column 72,
//   on the next line with text if that is a continuation line, after
//   its first quote (comment and blank lines between are skipped); a word
//   open at the end of a line goes on at the first non-blank character
//   of a continuation line. A literal that the line end leaves open is
//   an unterminated literal: a warning, and the token as it stands.
// - Comment-entries: in an IDENTIFICATION DIVISION (from `ID[ENTIFICATION]
//   DIVISION` or PROGRAM-ID up to the next division header), after
//   AUTHOR, INSTALLATION, DATE-WRITTEN, DATE-COMPILED, SECURITY or
//   REMARKS and its period, the rest of the line is skipped, and so is
//   every following line until one that shows the next paragraph: in
//   fixed format only one with text in area A (columns 8-11), so a line
//   of the entry in area B may start with any word; in free format one
//   that starts with one of those paragraph names, PROGRAM-ID, END, COPY,
//   or a word followed by DIVISION or SECTION.
// - Positions: the line and byte column of a token's first byte (its
//   opening quote; the first of a continued token) in its physical line.
//   A UTF-8 byte order mark at the start of a file (source or copybook)
//   is not text: editors do not show it, so line 1 counts its columns
//   from the byte after it, and the format's areas stand there too.
// - COPY name [OF|IN library] [SUPPRESS] [REPLACING ...] with its period,
//   and EXEC SQL INCLUDE name [END-EXEC], are replaced by the copybook's
//   tokens wherever they stand. The library is not used for the search.
//   Candidates: the name as written (word or literal), then with .cpy
//   .CPY .cbl .CBL .cob .COB .copy; each candidate in every directory
//   (the including file's own, then `copy_directories`) before the next;
//   only when no regular file matches exactly, the same search ignoring
//   case (of two names that differ only in case, the first in byte order
//   wins). SQLCA and SQLDA not found are no fault. A copybook already
//   being expanded (a cycle) or nested deeper than COPY_DEPTH_LIMIT is
//   not read, with a warning.
// - REPLACING: pairs of `==pseudo-text==`, words, literals or identifiers
//   (OF/IN qualified, subscripted) BY the same; text words match whole,
//   words ignoring case; the first pair that matches wins and its text is
//   not scanned again; replacing tokens take the position of the first
//   token they replace. LEADING/TRAILING with a single word replace the
//   start or end of words. A pseudo-text of one word between colons
//   (==:TAG:==) is replaced inside every word that holds it (:TAG:-REC).
//   A copybook's REPLACING applies to its own text, not to copybooks it
//   copies in turn; words inside literals are never replaced. After a
//   pair that cannot be read (a warning), the pairs before it apply and
//   the rest of the COPY statement, up to its period, is dropped.
// - REPLACE pairs. (the same operands) acts on the expanded text after it,
//   copybooks and their REPLACING done, until the next REPLACE, REPLACE
//   OFF. or the end of the source; REPLACE ALSO pairs. adds its pairs
//   before those in force and REPLACE LAST OFF. takes them away again. A
//   pattern of several tokens never matches across a copy_statement
//   token. The statement gives no tokens.
// - Bounds against hostile text: a token keeps TOKEN_TEXT_LIMIT bytes; a
//   REPLACING operand ends after 1000 tokens; the copies one source makes
//   count at most 64 MiB, each the size of its copybook and 256 bytes
//   more (for the work of a copy however small), and the copies of all
//   the sources of a cache together at most its limits' run_copy_bytes.
//
// Warnings (FILE is the display path of the file named, LINE 0 when none):
//   FILE: cannot open: REASON          FILE: not a regular file, not read
//   FILE: cannot read: REASON          FILE: binary file, not read
//   FILE:LINE: read error: REASON      FILE:LINE: unterminated literal
//   FILE:LINE: copybook NAME not found           (missing_copybook NAME)
//   FILE:LINE: copybook NAME cannot be read: REASON
//   FILE:LINE: copybook NAME is a binary file, not read
//   FILE:LINE: copybook NAME copies itself (a COPY cycle), not read
//   FILE:LINE: copybook NAME is in a COPY cycle (FILE -> ... -> FILE),
//              not read           (the files from NAME's open copy on)
//   FILE:LINE: copybook NAME nested more than 50 deep, not read
//   FILE:LINE: copybook NAME not read: it is larger than 64 MiB, all that
//              one source may copy         (nothing of it is read)
//   FILE:LINE: copybook NAME grew while it was read; only its first N
//              bytes read                  (its size when it was opened)
//   FILE: grew while it was read; only its first N bytes read
//   FILE:LINE: copybook NAME not read: the copies of this source would
//              pass 64 MiB (N copies counted M bytes: each its
//              copybook's size and 256 more)          (once per source)
//   FILE:LINE: REPLACE ALSO more than 64 deep, its pairs not used
//   FILE:LINE: COPY without a copybook name
//   FILE:LINE: REPLACING pair without BY or without its second operand
//   FILE:LINE: REPLACING operand unterminated or longer than 1000 tokens
//   FILE:LINE: LEADING or TRAILING needs a single word to replace
// The FILE:LINE of a COPY warning is that of its COPY (or EXEC) word.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "filesystem/display_path.h"
#include "filesystem/file_system.h"
#include "lexer/token.h"
#include "model/system_names.h"
#include "source/source_format.h"
#include "source/warning.h"

namespace tabulon {

// Copybooks nested deeper than this, counted from the source, are not
// read.
inline constexpr std::size_t COPY_DEPTH_LIMIT = 50;

struct ReadOptions {
  SourceFormat format = SourceFormat::automatic;
  bool debug_lines = false;  // `D` lines and `>>D` lines are code
  // -I directories, in the order given; searched after the including
  // file's own directory.
  std::vector<std::string> copy_directories;
  // When set, says what each word is to the reader's caller: its answer,
  // never 0, goes with the word as Token::word_class. Worked out once per
  // word as it is lexed (and kept with a cached copybook's tokens), so it
  // must depend on the word's text alone.
  WordClassifier word_class = nullptr;
  // The names the runtime supplies (model/system_names.h): a copybook of
  // one that is not found is no warning. nullptr: the built-in list. Must
  // outlive the reading.
  const SystemNames* system_names = nullptr;
  // --define NAME=VALUE, in the order given: names the >>IF directives
  // of every file see as defined (a >>DEFINE of the file comes after).
  std::vector<std::pair<std::string, std::string>> defines;
};

// One COPY statement of a chain: the file that holds it and its line.
struct CopySite {
  std::uint32_t file = 0;
  std::uint32_t line = 0;
};

struct CopybookCacheState;

// What a copybook cache may hold.
struct CopybookCacheLimits {
  // The bytes that the tokens and warnings kept for its copybooks may take
  // in all: past it, a copybook read is kept as its text alone and lexed
  // at each use, so that a tree of very many copybooks costs their text
  // and no more.
  std::size_t lexed_bytes = 64 * 1024 * 1024;
  // The bytes that the copies of all the sources read with the cache may
  // count together, as each source counts its own (64 MiB at most). Once they would pass it, no COPY of any source is read any more
  // and run_copy_budget_passed says so: which COPYs were then left out
  // depends on the order the threads read in, so a run should then give
  // no result at all. Whether it is passed does not depend on that order.
  std::uint64_t run_copy_bytes = UINT64_MAX;
};

// What the copybook search knows of the run's tree (set_run_tree).
struct RunTree {
  // Searched after the -I directories, in this order: the directories
  // under the PATHs that hold a file with a copybook extension.
  std::vector<std::string> copybook_directories;
  // Every directory under the PATHs: where "copybook NAME not found"
  // looks for a file of that name, to say where it is.
  std::vector<std::string> directories;
  // The run's sources: a COPY that finds one is warned of.
  std::vector<FileIdentity> sources;
};

// The run's budget of copies for `source_count` sources: 2 MiB a source,
// and 2 GiB at least, far past what real programs copy.
[[nodiscard]] std::uint64_t run_copy_budget(std::size_t source_count);

// The copybooks of a run, each read from disk once and shared, read-only,
// by every thread. Safe to use from several threads at once. One cache
// serves readers that share the same `copy_directories` (searches are
// remembered with them). A copybook of up to 1 MiB is also kept as the
// tokens that the first reader's `format` and `debug_lines` give, which
// later COPYs replay; a reader with other options lexes its text anew.
// Display paths of copybooks are made when they are read, so the current
// directory must not change during a run.
class CopybookCache {
 public:
  explicit CopybookCache(FileSystem& files = real_file_system(),
                         const CopybookCacheLimits& limits = {});
  ~CopybookCache();
  CopybookCache(const CopybookCache&) = delete;
  CopybookCache& operator=(const CopybookCache&) = delete;

  std::unique_ptr<CopybookCacheState> state;
};
// A cache that reads every file, copybook or source, through `files`.
std::unique_ptr<CopybookCache> make_copybook_cache(
    FileSystem& files = real_file_system(),
    const CopybookCacheLimits& limits = {});

// The bytes that the tokens and warnings kept for the copybooks of
// `cache` take now (at most its limits' lexed_bytes).
[[nodiscard]] std::size_t kept_token_bytes(const CopybookCache& cache);

// Gives `cache` the run's tree, before any reader uses it.
void set_run_tree(CopybookCache& cache, RunTree tree);

// True once the readers of `cache` together would have expanded more than
// its limits' run_copy_bytes of copybook text.
[[nodiscard]] bool run_copy_budget_passed(const CopybookCache& cache);

struct TokenReaderState;
struct ReaderWorkspace;

// Reads one source. Not shared between threads; one per file being read.
struct TokenReader {
  TokenReader();
  ~TokenReader();
  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // Display paths of the files read so far; index 0 is the source.
  std::vector<std::string> files;
  // COPY chains, outermost COPY first; index 0 is the empty chain.
  std::vector<std::vector<CopySite>> chains;
  std::vector<Warning> warnings;
  // Physical lines of the source itself, once next_token has said false.
  std::uint64_t line_count = 0;
  bool read_failed = false;  // the source could not be read to its end
  bool binary = false;       // NUL bytes in its first block: not read

  std::unique_ptr<TokenReaderState> state;
};

// Opens `path` (the name to open, of any length) for reading through the
// file system of `cache`, forgetting whatever `reader` read before;
// `display_path` is how warnings and positions name it. The source is
// read up to the size it had when it was opened; one that grew meanwhile
// gets the warning "FILE: grew while it was read; only its first N bytes
// read". Only a regular file is read (never a FIFO or device, which could
// block). False when it cannot be opened, is not a regular file or is
// binary, with `read_failed` or `binary` set and a warning added; nothing
// is read then. `cache` and `workspace` (copy/reader_workspace.h: the
// read buffer and the copybook memo of the thread that reads) must
// outlive the reading, and `workspace` serves no other reader meanwhile;
// `options` is copied.
[[nodiscard]] bool open_source(TokenReader& reader, const std::string& path,
                               const std::string& display_path,
                               const ReadOptions& options,
                               CopybookCache& cache,
                               ReaderWorkspace& workspace);

// The next token into `token`, with COPY expanded. False at the end of
// the source (and from then on), or when a read fails (`read_failed` set,
// a warning added). The token's text views the read buffer, a cached
// copybook's text or a string of the reader's (see lexer/token.h): it
// stays valid until the next call on `reader`, or its end, and costs no
// copy and no allocation.
[[nodiscard]] bool next_token(TokenReader& reader, Token& token);

// Up to `tokens.size()` next tokens into `tokens`, the same that as many
// calls of next_token would give; how many (0 where next_token says
// false). Gives more than one only where no REPLACE or REPLACING is in
// force, up to the next COPY, EXEC or REPLACE word, the end of a file or
// a warning: the reader's warnings all belong before the first of them
// (a warning that arose after the batch's last token waits for the next
// call). The texts of all of them stay valid until the next call on
// `reader`, or its end.
[[nodiscard]] std::size_t next_tokens(TokenReader& reader,
                                      std::span<Token> tokens);

}  // namespace tabulon
