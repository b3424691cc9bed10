// jcl/jcl_reader.h: JCL records read into statements by JCL's own rules.
//
// A record that starts with `//*` is a comment; `//` followed by blanks
// only is the null statement that ends a job; any other `//` record is a
// statement: a name field from column 3 (none when column 3 is blank),
// the operation, the operand field up to the first blank outside
// apostrophes, and comments after it. Columns 72 to 80 are never part of
// a statement. An operand field that ends in a comma continues on the
// next `//` record whose column 3 is blank, from its first non-blank
// column, which must be one of 4 to 16; one that ends inside apostrophes
// continues in column 16. Comment records may stand between.
//
// After a DD statement whose first operand is `*` or DATA the records
// are in-stream data: DD * ends at a `/*` record or at the next `//`
// record (which is then read as a statement), DD DATA only at `/*`, and
// with DLM=xx both end only at a record starting with xx. A record that
// is neither a statement nor data starts in-stream data of its own (the
// SYSIN that JES adds). Data records are never read as statements: they
// go to jcl/tso_input.h when the DD is SYSTSIN and to csd/csd_reader.h
// when it is SYSIN, and only what those find is kept.
//
// Every way a file can break these rules (an unbalanced apostrophe or
// parenthesis, a continuation that never comes or starts past column 16,
// in-stream data that never ends) gives a warning at the line where it
// stands, and the reader goes on with the next record. Time grows with
// the records, memory with the statements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "csd/csd_reader.h"
#include "csd/record_lines.h"
#include "jcl/jcl_document.h"
#include "jcl/tso_input.h"

namespace tabulon {

// Longest operand field a statement keeps over its continuations; JCL's
// own limits stay far below it.
inline constexpr std::size_t JCL_OPERANDS_KEEP = 32 * 1024;

enum class JclDataMode : std::uint8_t { none, star, data };

struct JclReader {
  JclDocument document;

  // The statement being read.
  bool in_statement = false;
  JclStatement statement;
  std::uint32_t last_line = 0;  // its last record so far
  bool wants_continuation = false;
  bool in_quote = false;
  long depth = 0;  // parentheses open outside apostrophes
  bool depth_warned = false;
  bool operands_cut = false;

  // The in-stream data being read.
  JclDataMode data_mode = JclDataMode::none;
  std::string delimiter;        // DLM=, "" for the default
  std::uint32_t data_line = 0;  // its first record
  bool tso_on = false;
  bool csd_on = false;
  TsoReader tso;
  CsdReader csd;
};

// Reads one record (text without its line end, as csd/record_lines.h
// hands it on).
void read_jcl_record(JclReader& reader, const RecordLine& record);

// Ends what is still open after the last record: the statement, the
// in-stream data.
void finish_jcl(JclReader& reader);

// Whether `text`, the start of a file, opens with a JCL statement: its
// first record that is not blank starts with `//`. For a file named on
// the command line with no JCL extension.
[[nodiscard]] bool starts_as_jcl(std::string_view text);

// Reads a whole file (see csd/record_lines.h) into its document; a file
// that cannot be read, or is binary, comes back marked with one warning.
JclDocument read_jcl_file(FileSystem& files, const std::string& path,
                          const std::string& display_path);

// The same on bytes in memory, for tests and fuzzers.
JclDocument read_jcl_text(std::string_view text,
                          const std::string& display_path);

}  // namespace tabulon
