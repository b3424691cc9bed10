// csd/csd_reader.h: CICS resource definitions read as DFHCSDUP reads
// its input.
//
// The csd/ stage owns DFHCSDUP input: a file of its commands (.csd) or
// the SYSIN in-stream data of a DFHCSDUP step, which jcl/ hands on line
// by line. It yields each DEFINE TRANSACTION with the program the
// transaction starts; every other command is read only to find where it
// ends. It knows nothing of files, paths or the graph: its callers give
// the lines and put the file's name in front of its warnings.
//
// The utility's rules: commands stand in columns 1 to 71 of each record
// (columns 73 to 80 are a sequence field); an asterisk in column 72
// continues a value at column 1 of the next record; a record with `*` in
// column 1 is a comment, a blank record is nothing; a command goes on
// over the following records until one begins with a command's name.
// Keywords are read in any order and case and may be abbreviated (DEF,
// TRANS, PROG; see csd_keyword_is). A value is what stands between a
// keyword's parentheses, nested parentheses and apostrophes included.
// Memory stays the same whatever the length of a command: only names
// of interest are kept, each bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// A DEFINE TRANSACTION(t) ... PROGRAM(p).
struct TransactionDefinition {
  std::string transaction;  // as written, blanks around it dropped
  std::string program;      // as written, blanks around it dropped
  std::string group;        // GROUP(g), "" when not given
  std::uint32_t line = 0;   // the DEFINE word
  std::uint32_t column = 0;
};

// Something the reader could not take as it stood, for "FILE:LINE: text".
struct CsdWarning {
  std::uint32_t line = 0;
  std::string message;
};

// Longest value kept; a longer one is cut with a warning. No CICS name
// comes close.
inline constexpr std::size_t CSD_VALUE_KEEP = 64;

inline constexpr std::size_t CSD_WARNING_KEEP = 100;

// The state of one read, between records.
struct CsdReader {
  std::vector<TransactionDefinition> definitions;  // in input order
  // In the order found, the first CSD_WARNING_KEEP of them; the rest are
  // only counted, so that hostile input cannot fill memory with them.
  std::vector<CsdWarning> warnings;
  std::size_t warnings_dropped = 0;

  // The command being read.
  bool in_command = false;
  bool command_is_define = false;
  std::string resource;  // the resource type after DEFINE, upper case
  std::string resource_name;
  std::string program;
  std::string group;
  bool has_program = false;
  bool remote = false;  // REMOTESYSTEM: the program runs elsewhere
  std::uint32_t command_line = 0;
  std::uint32_t command_column = 0;

  // Inside a word or a value when a record ended with `*` in column 72.
  bool joined = false;
  std::string word;           // the keyword being read or waiting, upper case
  bool word_open = false;     // `word` may still grow
  bool word_pending = false;  // `word` ended; a "(" may still follow
  bool word_first = false;    // `word` is the first on its record
  std::uint32_t word_line = 0;
  std::uint32_t word_column = 0;
  bool in_value = false;  // between a keyword's parentheses
  std::string keyword;    // the keyword whose value is being read
  std::string value;      // the value being read (bounded)
  std::size_t value_depth = 0;
  bool in_quote = false;
  bool value_cut = false;
  std::uint32_t value_line = 0;  // where the value began
  bool words_on_record = false;  // a word of this record was read
};

// Reads one record (its text without line end; columns past 80 are
// ignored as the utility never sees them) numbered `line`.
void read_csd_record(CsdReader& reader, std::string_view text,
                     std::uint32_t line);

// Ends the last command: call once after the last record.
void finish_csd(CsdReader& reader);

// Whether `word` (any case) is `keyword` or its abbreviation of at least
// `shortest` characters, as DFHCSDUP takes TRANS for TRANSACTION.
[[nodiscard]] bool csd_keyword_is(std::string_view word,
                                  std::string_view keyword,
                                  std::size_t shortest);

}  // namespace tabulon
