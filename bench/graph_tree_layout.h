// bench/graph_tree_layout.h: the generated tree's shape and names.
//
// Shared by the generator's files (bench/graph_tree_*.cc) and by nothing
// else: how many programs a system holds, which are batch and which
// online, the word lists the generated text draws on, the pseudo-random
// stream each file is written from, and the names and paths of systems,
// programs and copybooks. Every function here is pure: the same shape and
// number always give the same name, so the generated tree depends on the
// seed alone. Nothing here writes a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "bench/graph_tree.h"

namespace tabulon::tree_gen {

inline constexpr unsigned PROGRAMS_PER_SYSTEM = 250;
// The first programs of a system are batch programs, the rest online.
inline constexpr unsigned BATCH_PER_SYSTEM = 150;
inline constexpr unsigned LOCAL_COPYBOOKS = 4;  // in each program directory
// Steps of a job, and so batch programs a job runs.
inline constexpr unsigned STEPS_PER_JOB = 10;
inline constexpr unsigned JOBS_PER_SYSTEM =
    (BATCH_PER_SYSTEM + STEPS_PER_JOB - 1) / STEPS_PER_JOB;
// Each system's jcl/ holds its jobs, its PROC and its .csd file.
inline constexpr unsigned JCL_FILES_PER_SYSTEM = JOBS_PER_SYSTEM + 2;
// Area A is column 8 of a fixed-format line, the last code column 72.
inline constexpr std::size_t FIXED_CODE_COLUMNS = 65;

// A splitmix64 stream: the same seed gives the same numbers on every
// platform, unlike the standard library's distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, bound), bound > 0.
  unsigned below(unsigned bound) {
    return static_cast<unsigned>(((next() >> 32) * bound) >> 32);
  }
  bool chance(unsigned per_mille) { return below(1000) < per_mille; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state;
};

// The streams of two files must not overlap: consecutive states would
// give each file the stream of its neighbour shifted by one number.
std::uint64_t file_seed(const TreeShape& shape, std::size_t index);

inline constexpr const char* SYSTEM_CODES[] = {
    "AC", "CU", "LN", "CD", "GL", "HR", "PY", "TR", "IN", "MK",
    "RT", "SV", "DP", "FX", "BR", "CL", "IV", "OR", "PR", "WH"};
inline constexpr std::size_t SYSTEM_CODE_COUNT = std::size(SYSTEM_CODES);
inline constexpr const char* LONG_WORDS[] = {
    "POSTING",   "BILLING",  "INQUIRY",  "RECONCILE",
    "STATEMENT", "TRANSFER", "INTEREST", "AUDIT-TRAIL"};
inline constexpr const char* EXTERNAL_NAMES[] = {
    "CEE3ABD", "DSNTIAR",  "ILBOABN0", "MQOPEN",    "MQPUT",          "MQCLOSE",
    "CBLTDLI", "DATECONV", "OLDPGM01", "NOTINTREE", "VENDOR-LIB-SORT"};
inline constexpr const char* NOUNS[] = {
    "AMOUNT", "TOTAL",   "COUNTER", "INDEX",  "STATUS", "CUST-ID",
    "ORDER",  "BALANCE", "RATE",    "DATE",   "KEY",    "NAME",
    "QTY",    "PRICE",   "FLAG",    "RETURN", "TAX",    "NET",
    "BRANCH", "ACCOUNT", "LIMIT",   "CARD",   "TERM",   "MSG"};
inline constexpr const char* COMMENT_WORDS[] = {
    "PROCESS", "THE",    "NEXT",   "RECORD", "CHECK", "CUSTOMER",
    "ORDER",   "TOTALS", "UPDATE", "MASTER", "FILE",  "AND",
    "WRITE",   "REPORT", "LINE",   "FOR",    "EACH",  "ITEM",
    "IF",      "NOT",    "FOUND",  "SKIP",   "TO",    "ACCOUNT"};
inline constexpr const char* CONDITIONS[] = {
    "= ZERO", "> 100", "NOT = SPACES", "= 'Y'", "< 5000", "= HIGH-VALUES"};
inline constexpr const char* PICTURES[] = {
    "PIC X(8)",      "PIC X(30)", "PIC 9(5)", "PIC S9(7)V99 COMP-3",
    "PIC 9(4) COMP", "PIC X"};

// `value` in decimal, zero-padded to `width` digits.
std::string digits(unsigned value, int width);

// The parts one after the other. The parts of a braced list are evaluated
// in order, unlike the operands of `+` or a call's arguments: a file's
// bytes must not depend on the compiler's choice of order.
std::string join(std::initializer_list<std::string_view> parts);

// `text` with A-Z made a-z; other bytes as they are.
std::string lower(std::string text);

// Systems of PROGRAMS_PER_SYSTEM programs, the last one possibly short.
unsigned system_count(const TreeShape& shape);

// Ten kinds of shared copybook, by the last digit of their number.
enum class CopyKind { record, tagged, nested, procedure, header };
CopyKind shared_kind(unsigned number);

// Always a multiple of ten, so that every kind has the same count.
unsigned shared_copybook_count(const TreeShape& shape);

// PROGRAM-ID of program `program`; some are longer than eight characters.
std::string program_name(unsigned program);

// The ENTRY name of a program that has one (has_entry).
std::string entry_name(unsigned program);
bool has_entry(unsigned program);

std::string system_directory(unsigned system);
// Program directories are numbered 2 * system (batch) and 2 * system + 1.
std::string program_directory(unsigned directory);
unsigned directory_of(unsigned program);

std::string shared_copybook_name(unsigned number);
// The file name of shared copybook `number`, in one of several spellings.
std::string shared_copybook_file(unsigned number);

// Local copybook `k` of a directory: two records, one tagged, one
// procedure.
std::string local_copybook_name(unsigned directory, unsigned k);

// The path of program `program`'s source file, below the tree's root.
std::string program_file(unsigned program);

// `words` words from COMMENT_WORDS, separated by one blank.
std::string comment_text(Random& rng, unsigned words);

}  // namespace tabulon::tree_gen
