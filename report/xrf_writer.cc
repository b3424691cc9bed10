/*
 * Builds the lines of a cross-reference report in one shared record and writes them to a file that
 * replaces the old one. write_xrf_file opens the file, then has each builder fill the record and
 * writes it before the next builder overwrites it: summary, heading, matrix rows, then tag-jump
 * lines if requested. The builders blank the record first, then either append from a running
 * position or compute each cell's offset from its column number. Tables are read from index 1, and
 * the first failure stops the writing and is the one shown.
 */
#include "report/xrf_writer.h"

#include <cstring>

#include "textio/fixed_text.h"

namespace tabulon {
namespace {

constexpr std::size_t COUNT_DIGITS = 3;
constexpr std::size_t LINE_DIGITS = 5;
constexpr std::uint32_t HIGHEST_DIGIT_COUNT = 9;

// Appends text at `position`, cut at the record's end.
void append(std::span<char> record, std::size_t& position,
            std::span<const char> text) {
  // `position` must not lie past the record's end: the subtraction is unsigned and would wrap to a
  // huge room. At the end exactly, room is 0 and nothing is copied.
  const std::size_t room = record.size() - position;
  const std::size_t count = text.size() < room ? text.size() : room;
  std::memcpy(record.data() + position, text.data(), count);
  position += count;
}

// Appends a field as CSV reads it: as it stands, or, when it holds a
// comma or a double quote, in double quotes with each inner double quote
// doubled, so that every later field still stands over its column.
void append_field(std::span<char> record, std::size_t& position,
                  std::span<const char> text) {
  // length_before gives the full size when neither character occurs, so plain text takes this
  // short way.
  if (length_before(text, ",\"") == text.size()) {
    append(record, position, text);
    return;
  }
  const std::string_view quote{"\""};
  append(record, position, quote);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') append(record, position, quote);
    // Going one character at a time lets inner quotes be doubled on the way: A"B becomes "A""B".
    // Each append checks the room again, so a long field is cut at the record's end.
    append(record, position, text.subspan(i, 1));
  }
  append(record, position, quote);
}

// Puts a row's label, padded to its width, at the start of the record and
// returns where its first cell begins.
std::size_t put_label(std::span<char> record, std::span<const char> label) {
  std::size_t position = 0;
  append_field(record, position, label);
  return position;
}

void append_number(std::span<char> record, std::size_t& position,
                   unsigned long value) {
  // The array's size sets the width: 2 gives 002, and 1203 keeps only 203.
  std::array<char, COUNT_DIGITS> digits;
  put_decimal(digits, value);
  append(record, position, digits);
}

// The columns that a line has room for.
std::size_t shown_columns(const NameTable& names) {
  return names.column_count < MATRIX_COLUMN_LIMIT ? names.column_count
                                                  : MATRIX_COLUMN_LIMIT;
}

// Index 0 means no entry. A range that was opened but never closed has a last entry of 0, below
// its first, and counts as empty too.
bool has_entries(const ProgramEntry& program) {
  return program.first_entry != 0 && program.last_entry >= program.first_entry;
}

constexpr std::string_view FILE_FAILURE_START{">>>>> Output File("};
constexpr std::string_view NOT_OPEN_MIDDLE{") is not OPEN ("};
constexpr std::string_view NOT_WRITTEN_MIDDLE{") is not WRITTEN ("};
constexpr std::string_view FILE_FAILURE_END{")-"};
// The line buffer below is sized with the longer middle text, so it holds either message.
static_assert(NOT_OPEN_MIDDLE.size() <= NOT_WRITTEN_MIDDLE.size());
// The widest name that a line shows: the output file name's field.
constexpr std::size_t SHOWN_NAME_LIMIT = 32;

void show_file_failure(Console& console, std::span<const char> name,
                       std::string_view middle, FileStatus status) {
  // The 2 is for the two characters of the status code.
  ConsoleLine<FILE_FAILURE_START.size() + SHOWN_NAME_LIMIT +
              NOT_WRITTEN_MIDDLE.size() + 2 + FILE_FAILURE_END.size()>
      line;
  line << FILE_FAILURE_START << text_before_space(name) << middle << status.code
       << FILE_FAILURE_END;
  show_line(console, line.text());
}

}  // namespace

void build_summary_line(std::span<char> record, const XrfRequest& request,
                        const ProgramTable& programs, const NameTable& names) {
  std::memset(record.data(), ' ', record.size());
  std::size_t position = 0;
  append(record, position, text_before_space(request.output_file_name));
  append(record, position, std::string_view{",20"});
  append(record, position, request.date.first(DATE_LENGTH));
  append(record, position, std::string_view{","});
  append_number(record, position, programs.program_count);
  append(record, position, std::string_view{","});
  append_number(record, position, names.column_count);
}

void build_heading_line(std::span<char> record, const NameTable& names,
                        Console& console) {
  std::memset(record.data(), ' ', record.size());
  // The first entry that carries each number, found in one pass over the
  // table instead of one search per column.
  std::array<std::uint16_t, NAME_TABLE_CAPACITY + 1> first_with{};
  // Runs downwards so that, when several entries share a number, the lowest index is stored last
  // and gives the heading its name. Index 0 is never stored, which leaves 0 free to mean that no
  // entry has the number.
  for (std::size_t i = NAME_TABLE_CAPACITY; i >= 1; --i) {
    const std::uint32_t number = names.entries[i].order_number;
    if (number >= 1 && number <= NAME_TABLE_CAPACITY) {
      first_with[number] = static_cast<std::uint16_t>(i);
    }
  }
  // No more names than a row has cells: past MATRIX_COLUMN_LIMIT a name
  // would head a column that no row shows.
  std::size_t position = 0;
  for (std::size_t column = 1; column <= shown_columns(names); ++column) {
    if (first_with[column] == 0) {
      show_line(console, HEADING_ERROR_MESSAGE);
      continue;
    }
    const NameEntry& entry = names.entries[first_with[column]];
    append(record, position, std::string_view{","});
    append_field(record, position, text_before_space(entry.name));
  }
}

void build_matrix_row(std::span<char> record, const ProgramEntry& program,
                      const NameTable& names) {
  std::memset(record.data(), ' ', record.size());
  const std::size_t first_cell = put_label(
      record,
      std::span<const char>(program.base_name).first(MATRIX_LABEL_WIDTH));
  const std::size_t columns = shown_columns(names);
  for (std::size_t c = 0; c < columns; ++c) {
    // Stays inside the full-length record without a check: a label of eight quotes takes 18
    // characters, and 500 cells of 2 end at 1018.
    record[first_cell + MATRIX_CELL_WIDTH * c] = ',';
  }
  if (!has_entries(program)) return;
  for (std::size_t m = program.first_entry; m <= program.last_entry; ++m) {
    const NameEntry& entry = names.entries[m];
    if (entry.order_number < 1 || entry.order_number > columns) continue;
    // Column n has its comma at 2 * (n - 1) past the label and its mark one further. Entries that
    // share a column overwrite each other, so the last one shows.
    record[first_cell + MATRIX_CELL_WIDTH * (entry.order_number - 1) + 1] =
        entry.call_count <= HIGHEST_DIGIT_COUNT
            ? static_cast<char>('0' + entry.call_count)
            : '*';
  }
}

void build_tag_jump_line(std::span<char> record, const ProgramEntry& program,
                         const NameTable& names) {
  std::memset(record.data(), ' ', record.size());
  const std::size_t first_cell = put_label(
      record,
      std::span<const char>(program.file_name).first(TAG_JUMP_LABEL_WIDTH));
  const std::size_t columns = shown_columns(names);
  for (std::size_t c = 0; c < columns; ++c) {
    const std::size_t start = first_cell + TAG_JUMP_CELL_WIDTH * c;
    // 500 cells of 6 need 3000 characters, more than the record holds. With a 15-character label,
    // column 381 starts at 2295 and column 382 would start at 2301.
    if (start >= record.size()) break;
    record[start] = ',';
  }
  if (!has_entries(program)) return;
  for (std::size_t m = program.first_entry; m <= program.last_entry; ++m) {
    const NameEntry& entry = names.entries[m];
    if (entry.order_number < 1 || entry.order_number > columns) continue;
    std::array<char, LINE_DIGITS> digits;
    put_decimal(digits, entry.first_line);
    std::size_t position =
        first_cell + TAG_JUMP_CELL_WIDTH * (entry.order_number - 1) + 1;
    // Guards append against a start past the end; a number that starts inside is cut there, so
    // column 381 keeps four of its five digits.
    if (position < record.size()) append(record, position, digits);
  }
}

bool write_xrf_file(TextFile& xrf, FileReplacement& replacement,
                    const XrfRequest& request, const ProgramTable& programs,
                    const NameTable& names, Console& console) {
  open_replacing_output(replacement, xrf, request.xrf_path);
  if (xrf.status != STATUS_OK) {
    show_file_failure(console, request.output_file_name, NOT_OPEN_MIDDLE,
                      xrf.status);
    return false;
  }
  const std::span<char> record = xrf.record;
  FileStatus failure = STATUS_OK;
  const auto write_line = [&] {
    write_text_record(xrf);
    // Keeps the first bad status, since a later call may change the file's own.
    if (xrf.status != STATUS_OK && failure == STATUS_OK) failure = xrf.status;
    return failure == STATUS_OK;
  };

  build_summary_line(record, request, programs, names);
  bool good = write_line();
  if (good) {
    build_heading_line(record, names, console);
    good = write_line();
  }
  for (std::size_t i = 1; good && i <= programs.program_count; ++i) {
    build_matrix_row(record, programs.entries[i], names);
    good = write_line();
  }
  for (std::size_t i = 1;
       good && request.tag_jump_requested && i <= programs.program_count; ++i) {
    build_tag_jump_line(record, programs.entries[i], names);
    good = write_line();
  }
  // Runs after a failed write as well, and is told of it so that an incomplete file does not take
  // the name.
  close_replacing_output(replacement, xrf, failure == STATUS_OK);
  // A failed close or rename counts only if no write failed before it.
  if (failure == STATUS_OK && xrf.status != STATUS_OK) failure = xrf.status;
  if (failure == STATUS_OK) return true;
  show_file_failure(console, request.output_file_name, NOT_WRITTEN_MIDDLE,
                    failure);
  return false;
}

}  // namespace tabulon
