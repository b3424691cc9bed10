#include "scan/source_reader.h"

#include "textio/fixed_text.h"

namespace tabulon {
namespace {

void show_read_error(Console& console, FileStatus status) {
  show_text(console, READ_ERROR_MESSAGE);
  show_text(console, status.code);
  show_line(console, std::string_view{")-"});
}

}  // namespace

void read_next_source_line(SourceReader& reader, Console& console) {
  TextFile& source = *reader.source;
  while (!reader.at_end) {
    read_text_record(source);
    // Every record counts, the one that meets the end of the file too.
    reader.line_number = (reader.line_number + 1) & LINE_COUNTER_MASK;
    if (is_end_of_file(source.status)) {
      reader.at_end = true;
      return;
    }
    if (source.status != STATUS_OK) {
      show_read_error(console, source.status);
      reader.at_end = true;
      return;
    }
    if (source.record[INDICATOR_COLUMN - 1] != COMMENT_INDICATOR) return;
  }
}

}  // namespace tabulon
