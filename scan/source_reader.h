// scan/source_reader.h: the lines of one COBOL source file, comments left
// out.
//
// A SourceReader reads the source file that the driver opened, through
// its TextFile and 80-character record, and delivers the next line whose
// indicator (column 7) is not "*". It counts every record it reads in
// line_number, comment lines and the read that meets the end included;
// the scanner adds the records it has the text layer skip. It neither
// opens nor closes the file.
#pragma once

#include <cstdint>

#include "textio/console.h"
#include "textio/text_file.h"

namespace tabulon {

inline constexpr std::size_t INDICATOR_COLUMN = 7;
inline constexpr char COMMENT_INDICATOR = '*';
// line_number is a 24-bit counter.
inline constexpr std::uint32_t LINE_COUNTER_MASK = 0xFFFFFF;
inline constexpr std::string_view READ_ERROR_MESSAGE{">>>>> Read Error ("};

struct SourceReader {
  TextFile* source = nullptr;  // open for input, record SOURCE_LINE_LENGTH
  std::uint32_t line_number = 0;
  bool at_end = false;
};

// Reads records until one that is not a comment line; it stands in
// source->record and line_number is its number. At end of file, at_end is
// set and the record holds nothing of use. A read error ends the file the
// same way, after the line ">>>>> Read Error (" + status + ")-", so a
// failing disk never keeps the scan reading. Reads nothing while at_end
// is set.
void read_next_source_line(SourceReader& reader, Console& console);

}  // namespace tabulon
