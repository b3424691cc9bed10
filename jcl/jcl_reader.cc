/*
 * Reads JCL record by record into a document of statements and of what their in-stream data says.
 * A record goes first to open in-stream data, then to a statement waiting for its continuation,
 * and otherwise is read on its own. A finished statement is appended to the document, and a DD
 * that announces data switches the reader into data mode. Quotes, parenthesis depth and open data
 * carry over between records, so records must come in file order and finish_jcl must follow the
 * last one.
 */
#include "jcl/jcl_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "jcl/parameters.h"

namespace tabulon {
namespace {

constexpr std::size_t STATEMENT_COLUMNS = 71;        // 72 and past: not read
constexpr std::size_t LAST_CONTINUATION_INDEX = 15;  // column 16
constexpr std::size_t FIRST_CONTINUATION_INDEX = 3;  // column 4
// Only decides on a warning: text in columns 72 to 80 is dropped silently, text past 80 is
// reported.
constexpr std::size_t CARD_COLUMNS = 80;

struct OperationName {
  std::string_view word;
  JclOperation operation;
};

constexpr std::array<OperationName, 8> OPERATIONS = {{
    {"JOB", JclOperation::job},
    {"EXEC", JclOperation::exec},
    {"DD", JclOperation::dd},
    {"PROC", JclOperation::proc},
    {"PEND", JclOperation::pend},
    {"SET", JclOperation::set},
    {"INCLUDE", JclOperation::include},
    {"JCLLIB", JclOperation::jcllib},
}};

// Statements whose operand field is a condition with blanks in it, or
// none: read past whole, never looked into.
constexpr std::array<std::string_view, 4> CONDITION_WORDS = {"IF", "THEN",
                                                             "ELSE", "ENDIF"};

// A text shorter than the prefix does not match, because substr clips it: "/" is not "//".
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string line_text(std::uint32_t line) { return std::to_string(line); }

void warn(JclReader& reader, std::uint32_t line, std::string message) {
  add_jcl_warning(reader.document, line, std::move(message));
}

// Appends the operand bytes of `text` from `i` on, up to the first blank
// outside apostrophes; returns where it stopped.
std::size_t scan_operands(JclReader& reader, std::string_view text,
                          std::size_t i, std::uint32_t line) {
  std::string& operands = reader.statement.operands;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // A blank ends the operands even inside parentheses; what follows it is a comment.
    if (!reader.in_quote && c == ' ') break;
    if (c == '\'') {
      // A doubled apostrophe flips this twice, so 'IT''S' is still one quoted text.
      reader.in_quote = !reader.in_quote;
    } else if (!reader.in_quote && c == '(') {
      ++reader.depth;
    } else if (!reader.in_quote && c == ')') {
      --reader.depth;
      // The depth stays below zero after a stray ')', so the flag keeps it to one warning a
      // statement.
      if (reader.depth < 0 && !reader.depth_warned) {
        reader.depth_warned = true;
        warn(reader, line, "unbalanced parentheses: ')' closes nothing");
      }
    }
    // Past the limit bytes are no longer stored, but quotes and depth are still followed, so the
    // end of the statement is found correctly.
    if (operands.size() < JCL_OPERANDS_KEEP) {
      operands.push_back(c);
    } else if (!reader.operands_cut) {
      reader.operands_cut = true;
      warn(reader, line,
           "statement longer than " + std::to_string(JCL_OPERANDS_KEEP) +
               " bytes; the rest of its operands is not read");
    }
  }
  return i;
}

// After the operands of one record: does the statement go on?
void after_operands(JclReader& reader, std::string_view text, std::size_t end,
                    std::size_t start, std::uint32_t line) {
  reader.last_line = line;
  // An open apostrophe at the end of the record continues the statement without any comma.
  if (reader.in_quote && end >= text.size()) {
    reader.wants_continuation = true;
    return;
  }
  // Looks at the last operand byte, not the last byte of the record: in "DISP=SHR, remark" the
  // scan stops behind the comma, so the statement goes on. The comma stays in the operands, and
  // "A=1," followed by "B=2" joins to "A=1,B=2".
  reader.wants_continuation = end > start && text[end - 1] == ',';
}

// Opens data mode when the first operand of the DD is positional and is * or DATA; for other DDs
// the mode stays as it is. The DD must already be the last statement of the document, since its
// data index is set there.
void start_data(JclReader& reader, const JclStatement& dd) {
  const std::vector<JclParameter> parameters = split_parameters(dd.operands);
  if (parameters.empty() || !parameters.front().keyword.empty()) return;
  const std::string_view first = parameters.front().value;
  if (first == "*") {
    reader.data_mode = JclDataMode::star;
  } else if (jcl_name_equal(first, "DATA")) {
    reader.data_mode = JclDataMode::data;
  } else {
    return;
  }
  // Clears the delimiter of an earlier DD; empty means the default ending applies.
  reader.delimiter.clear();
  if (const JclParameter* dlm = find_parameter(parameters, "DLM")) {
    reader.delimiter = unquote_value(dlm->value);
    if (reader.delimiter.empty()) {
      warn(reader, dd.line, "DLM= names no delimiter; /* ends the data");
    } else if (reader.delimiter.size() > 2) {
      warn(reader, dd.line,
           "DLM= takes two characters; the data ends at a record "
           "starting with " +
               reader.delimiter.substr(0, 2));
      // Cut after the warning is built, because only two bytes are compared with the start of a
      // record.
      reader.delimiter.resize(2);
    }
  }
  // An override such as STEP1.SYSIN counts by the part after the last dot, here SYSIN.
  const std::size_t dot = dd.name.rfind('.');
  const std::string_view ddname =
      dot == std::string::npos ? std::string_view(dd.name)
                               : std::string_view(dd.name).substr(dot + 1);
  reader.tso_on = jcl_name_equal(ddname, "SYSTSIN");
  reader.csd_on = jcl_name_equal(ddname, "SYSIN");
  reader.tso = TsoReader{};
  reader.csd = CsdReader{};
  reader.data_line = dd.line;
  // The current size is the index that the entry added next will get.
  reader.document.statements.back().data = reader.document.data.size();
  reader.document.data.emplace_back();
}

// Moves what the readers found into the entry that start_data added, which is still the last one.
// Data under other DD names leaves its entry empty.
void end_data(JclReader& reader) {
  InstreamData& data = reader.document.data.back();
  if (reader.tso_on) {
    // The reader is closed before its runs are moved out.
    finish_tso(reader.tso);
    data.runs = std::move(reader.tso.runs);
  }
  if (reader.csd_on) {
    finish_csd(reader.csd);
    data.definitions = std::move(reader.csd.definitions);
    data.csd_warnings = std::move(reader.csd.warnings);
    data.csd_warnings_dropped = reader.csd.warnings_dropped;
  }
  reader.tso = TsoReader{};
  reader.csd = CsdReader{};
  reader.data_mode = JclDataMode::none;
}

// Checks the balance of the operands, appends the statement and, for a DD, may open data mode. The
// waiting flags are cleared first, so the next record starts afresh.
void end_statement(JclReader& reader) {
  reader.in_statement = false;
  reader.wants_continuation = false;
  JclStatement& statement = reader.statement;
  // Operands of other operations are never looked into, so their balance draws no warning here.
  if (statement.operation != JclOperation::other) {
    if (reader.in_quote) {
      warn(reader, statement.line,
           "unbalanced apostrophes in the operands; they run to the end "
           "of the statement");
    } else if (reader.depth > 0) {
      warn(reader, statement.line,
           "unbalanced parentheses in the operands: " +
               std::to_string(reader.depth) + " '(' not closed");
    }
  }
  if (statement.operation == JclOperation::job) reader.document.has_job = true;
  reader.document.statements.push_back(std::move(statement));
  reader.statement = JclStatement{};
  // Read from the document, because reader.statement has been moved from and reset.
  if (reader.document.statements.back().operation == JclOperation::dd) {
    start_data(reader, reader.document.statements.back());
  }
}

void read_data_record(JclReader& reader, std::string_view text,
                      std::uint32_t line) {
  // Data under a DD that is neither SYSTSIN nor SYSIN is passed over without being kept.
  if (reader.tso_on) read_tso_record(reader.tso, text, line);
  if (reader.csd_on) read_csd_record(reader.csd, text, line);
}

// Splits a record into name, operation and operands. In "//STEP1 EXEC PGM=X" the name is bytes 2
// to 6, EXEC starts at index 8, so column 9, and the operands start at index 13.
void start_statement(JclReader& reader, std::string_view text,
                     std::uint32_t line) {
  std::size_t i = 2;
  std::string_view name;
  // A blank right after // means there is no name, and the search for the operation starts at that
  // blank.
  if (text.size() > 2 && text[2] != ' ') {
    const std::size_t end = std::min(text.find(' ', 2), text.size());
    name = text.substr(2, end - 2);
    i = end;
  }
  const std::size_t op_start = text.find_first_not_of(' ', i);
  if (op_start == std::string_view::npos) {
    // Nothing after // is the null statement. It is appended directly, as it has no operands to
    // wait for.
    if (name.empty()) {
      JclStatement end_of_job;
      end_of_job.operation = JclOperation::end_of_job;
      end_of_job.line = line;
      end_of_job.column = 1;
      reader.document.statements.push_back(std::move(end_of_job));
    } else {
      warn(reader, line,
           "statement " + std::string(name) + " has no operation; skipped");
    }
    return;
  }
  const std::size_t op_end = std::min(text.find(' ', op_start), text.size());
  const std::string_view word = text.substr(op_start, op_end - op_start);
  JclStatement& statement = reader.statement;
  statement = JclStatement{};
  statement.name = std::string(name);
  statement.line = line;
  statement.column = static_cast<std::uint32_t>(op_start + 1);
  for (const OperationName& known : OPERATIONS) {
    if (jcl_name_equal(word, known.word)) statement.operation = known.operation;
  }
  reader.in_statement = true;
  // Reset here and not per record, since quotes and depth run on over continuations.
  reader.in_quote = false;
  reader.depth = 0;
  reader.depth_warned = false;
  reader.operands_cut = false;
  if (statement.operation == JclOperation::other) {
    for (std::string_view condition : CONDITION_WORDS) {
      if (jcl_name_equal(word, condition)) {
        // Ended before the operands are scanned, so a comma or apostrophe in a condition cannot
        // make the next record a continuation.
        end_statement(reader);
        return;
      }
    }
  }
  const std::size_t start = text.find_first_not_of(' ', op_end);
  if (start == std::string_view::npos) {
    end_statement(reader);
    return;
  }
  const std::size_t end = scan_operands(reader, text, start, line);
  after_operands(reader, text, end, start, line);
  if (!reader.wants_continuation) end_statement(reader);
}

void read_statement_record(JclReader& reader, std::string_view text,
                           std::uint32_t line);

// A record read while the statement waits for its continuation; false
// when the record is no continuation and must be read on its own.
bool continue_statement(JclReader& reader, std::string_view text,
                        std::uint32_t line) {
  // A comment between two parts is skipped, and the statement keeps waiting.
  if (starts_with(text, "//*")) return true;
  // A byte other than a blank in column 3 is a name, so the record starts a statement of its own.
  const bool continuation_shape =
      starts_with(text, "//") && (text.size() < 3 || text[2] == ' ');
  const std::size_t first = continuation_shape ? text.find_first_not_of(' ', 2)
                                               : std::string_view::npos;
  if (!continuation_shape || first == std::string_view::npos) {
    // With an open apostrophe this warning is left out; end_statement checks the quotes itself.
    if (!reader.in_quote) {
      warn(reader, reader.last_line,
           "the statement ends in a comma but line " + line_text(line) +
               " does not continue it");
    }
    // The statement is kept with the operands read so far, and false sends this record on to be
    // read by itself.
    end_statement(reader);
    return false;
  }
  std::size_t resume = first;
  if (reader.in_quote) {
    if (first < LAST_CONTINUATION_INDEX) {
      warn(reader, line,
           "text in apostrophes continues in column 16; read from column " +
               std::to_string(first + 1));
    } else {
      // Blanks from column 16 on belong to the quoted text. If the first other byte is in column
      // 20, the four blanks before it are kept.
      resume = LAST_CONTINUATION_INDEX;
    }
  } else if (first > LAST_CONTINUATION_INDEX ||
             first < FIRST_CONTINUATION_INDEX) {
    warn(reader, line,
         "a continuation starts in columns 4 to 16, this one in column " +
             std::to_string(first + 1) + "; the statement of line " +
             line_text(reader.statement.line) + " ends before it");
    end_statement(reader);
    return false;
  }
  const std::size_t end = scan_operands(reader, text, resume, line);
  after_operands(reader, text, end, resume, line);
  if (!reader.wants_continuation) end_statement(reader);
  return true;
}

void read_statement_record(JclReader& reader, std::string_view text,
                           std::uint32_t line) {
  if (starts_with(text, "//*")) return;
  if (starts_with(text, "//")) {
    start_statement(reader, text, line);
    return;
  }
  // A `/*` outside data ends nothing; JES2 statements (/*JOBPARM) are no
  // concern of the graph.
  if (starts_with(text, "/*")) return;
  // A blank record outside data must not open a SYSIN of its own.
  if (text.find_first_not_of(' ') == std::string_view::npos) return;
  // Data with no DD in front: JES reads it as SYSIN DD * of the step.
  JclStatement sysin;
  // Builds the DD that the data lacks, placed at the first data record, so the usual data path
  // handles the rest.
  sysin.operation = JclOperation::dd;
  sysin.name = "SYSIN";
  sysin.operands = "*";
  sysin.line = line;
  sysin.column = 1;
  reader.document.statements.push_back(std::move(sysin));
  start_data(reader, reader.document.statements.back());
  // This record is already the first line of the data and would be lost without this call.
  read_data_record(reader, text, line);
}

}  // namespace

// Keeps the earliest warnings and counts the rest, so a badly broken file cannot fill memory with
// messages.
void add_jcl_warning(JclDocument& document, std::uint32_t line,
                     std::string message) {
  if (document.warnings.size() >= JCL_WARNING_KEEP) {
    ++document.warnings_dropped;
    return;
  }
  document.warnings.push_back(JclWarning{line, std::move(message)});
}

void read_jcl_record(JclReader& reader, const RecordLine& record) {
  const std::string_view full = record.text;
  const std::uint32_t line = record.number;
  reader.document.line_count = line;
  // Tested before anything else, because a data record may look like a statement.
  if (reader.data_mode != JclDataMode::none) {
    const bool ends = reader.delimiter.empty()
                          ? starts_with(full, "/*") ||
                                (reader.data_mode == JclDataMode::star &&
                                 starts_with(full, "//"))
                          : starts_with(full, reader.delimiter);
    if (!ends) {
      read_data_record(reader, full, line);
      return;
    }
    end_data(reader);
    // A delimiter record is used up here. A // record that ended DD * data is itself a statement
    // and is read below.
    if (!starts_with(full, "//") || !reader.delimiter.empty()) return;
  }
  // Cut only after the data branch: in-stream data gets the whole record, statements columns 1 to
  // 71.
  const std::string_view text = full.substr(0, STATEMENT_COLUMNS);
  if (starts_with(full, "//") && !starts_with(full, "//*") &&
      (record.cut || full.size() > CARD_COLUMNS)) {
    warn(reader, line,
         "line longer than 80 columns; JCL reads columns 1 to 71 only");
  }
  // When false comes back, the waiting statement has been ended and the record still has to be
  // read.
  if (reader.in_statement && continue_statement(reader, text, line)) return;
  read_statement_record(reader, text, line);
}

// Closes what the last record left open. The statement comes first, because ending a DD may open
// data, which the second check then closes.
void finish_jcl(JclReader& reader) {
  if (reader.in_statement) {
    // An open apostrophe is left to the balance check in end_statement.
    if (reader.wants_continuation && !reader.in_quote) {
      warn(reader, reader.last_line,
           "the statement ends in a comma but the file ends before its "
           "continuation");
    }
    end_statement(reader);
  }
  // Plain DD * data may run to the end of the file without a warning.
  if (reader.data_mode != JclDataMode::none) {
    if (!reader.delimiter.empty()) {
      warn(reader, reader.data_line,
           "in-stream data never meets its delimiter " + reader.delimiter +
               "; it runs to the end of the file");
    } else if (reader.data_mode == JclDataMode::data) {
      warn(reader, reader.data_line,
           "DD DATA never meets /*; its data runs to the end of the file");
    }
    end_data(reader);
  }
}

// The first line that is not blank decides, where blank means spaces, tabs and carriage returns.
// Text without such a line is not JCL.
bool starts_as_jcl(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.find_first_not_of(" \r\t") != std::string_view::npos) {
      return starts_with(line, "//");
    }
    at = end + 1;
  }
  return false;
}

namespace {

JclDocument finish_document(JclReader& reader, const RecordFileStatus& status,
                            const std::string& display_path) {
  // Runs before the document is moved out, since it may still add statements, data and warnings.
  finish_jcl(reader);
  JclDocument document = std::move(reader.document);
  document.path = display_path;
  document.line_count = status.line_count;
  if (status.binary || status.read_failed) {
    document = JclDocument{};
    document.path = display_path;
    document.binary = status.binary;
    document.read_failed = status.read_failed;
    add_jcl_warning(document, 0, record_file_problem(status));
  } else if (status.grew) {
    // The file could be read, so its statements stay, with the growth noted behind the earlier
    // warnings.
    add_jcl_warning(document, 0, record_file_growth(status));
  }
  return document;
}

}  // namespace

JclDocument read_jcl_text(std::string_view text,
                          const std::string& display_path) {
  JclReader reader;
  const RecordFileStatus status = split_record_text(
      text,
      [&reader](const RecordLine& line) { read_jcl_record(reader, line); });
  return finish_document(reader, status, display_path);
}

JclDocument read_jcl_file(FileSystem& files, const std::string& path,
                          const std::string& display_path) {
  JclReader reader;
  const RecordFileStatus status = read_record_file(
      files, path,
      [&reader](const RecordLine& line) { read_jcl_record(reader, line); });
  return finish_document(reader, status, display_path);
}

}  // namespace tabulon
