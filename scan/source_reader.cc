/*
 * Moves a source file on to its next line that is not a comment and counts the records on the way.
 * End of file and read errors both end in at_end, so the caller has one flag to test.
 */
#include "scan/source_reader.h"

#include "textio/fixed_text.h"

namespace tabulon {
namespace {

constexpr std::string_view READ_ERROR_END{")-"};

void show_read_error(Console& console, FileStatus status) {
  ConsoleLine<READ_ERROR_MESSAGE.size() + 2 + READ_ERROR_END.size()> line;
  line << READ_ERROR_MESSAGE << status.code << READ_ERROR_END;
  show_line(console, line.text());
}

}  // namespace

void read_next_source_line(SourceReader& reader, Console& console) {
  TextFile& source = *reader.source;
  while (!reader.at_end) {
    read_text_record(source);
    // Every record counts, the one that meets the end of the file too.
    reader.line_number = (reader.line_number + 1) & LINE_COUNTER_MASK;
    // Tested before the error check, which would otherwise report the normal end as a read error.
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
