// source/source_format.h: the source format, and what it makes of each
// physical line.
//
// Owns every rule that depends on the format: how a file that names no
// format is detected, where automatic becomes the detected format, the
// fixed-format areas (sequence area, indicator, text area, columns 73 on),
// tab stops, comment and debugging lines, continuation lines, and the
// directives that switch the format or mark debugging lines. Leaves the
// bytes of the file to source/line_input.h and the words of a line's text
// to the lexer (lexer/lexer.h). The rules, as users read them, are in
// copy/token_reader.h. Never reads a file, prints or allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tabulon {

enum class SourceFormat : std::uint8_t { automatic, fixed, free };

// Lines whose text decides the format of a file that names none.
inline constexpr int FORMAT_SAMPLE_LINES = 5;
// Fixed format: the last column of the text area, and the width of a tab
// stop.
inline constexpr std::size_t FIXED_TEXT_END = 72;
inline constexpr std::size_t TAB_COLUMNS = 8;

// The format of a file that names none, from the first FORMAT_SAMPLE_LINES
// lines of `first_block` that are not blank.
[[nodiscard]] SourceFormat detect_source_format(std::string_view first_block);

// The format a file is read in: the one asked for, or, when that is
// automatic, the one detected from the file's own first block. Never
// automatic.
[[nodiscard]] inline SourceFormat format_to_read(SourceFormat requested,
                                                 SourceFormat detected) {
  if (requested == SourceFormat::automatic) requested = detected;
  return requested == SourceFormat::free ? SourceFormat::free
                                         : SourceFormat::fixed;
}

// The same for a file whose first block is `first_block`, which is looked
// at only when the format asked for is automatic.
[[nodiscard]] inline SourceFormat format_to_read(SourceFormat requested,
                                                 std::string_view first_block) {
  return format_to_read(requested, requested == SourceFormat::automatic
                                       ? detect_source_format(first_block)
                                       : SourceFormat::fixed);
}

// Whether a word or literal open at the end of a line of `format` may go
// on in a continuation line: only fixed format has them.
[[nodiscard]] inline bool lines_continue(SourceFormat format) {
  return format == SourceFormat::fixed;
}

// A name of the compiler directives (>>DEFINE, --define), upper-cased,
// with its value as written (a literal without its quotes); `known` is
// false for one whose value the build gives (>>DEFINE NAME AS PARAMETER
// with no --define of it); one set OFF is known not to be defined.
struct DirectiveName {
  std::string name;
  std::string value;
  bool known = true;
  bool defined = true;  // false: >>DEFINE NAME AS OFF
};

// One >>IF being read: whether the lines of its current branch are read,
// and whether it could be decided at all (undecided: both branches are).
struct OpenCondition {
  bool reading = true;
  bool decided = true;
  bool holds = false;        // when decided: the condition's value
  bool outer_reading = true;  // the lines around it are read
};

// How the lines of one file are read so far: the format, which
// directives switch from the next line on, and what the last line that
// held code said.
struct SourceLines {
  SourceFormat format = SourceFormat::fixed;  // never automatic
  bool debug_lines = false;                   // `D` and `>>D` lines are code
  bool continuation = false;  // fixed: the line has `-` in column 7
  std::size_t text_stop = 0;  // fixed: index past the line's text
  // Fixed format: a line with a tab in its first FIXED_TEXT_END bytes is
  // read expanded, with tab stops every TAB_COLUMNS columns, so that its
  // areas stand where an editor shows them; `expanded_bytes` maps each
  // column back to its byte, which positions give.
  std::array<char, FIXED_TEXT_END> expanded{};
  std::array<std::uint32_t, FIXED_TEXT_END> expanded_bytes{};
  bool expanded_line = false;
  // Conditional compilation: the names defined (--define first, then the
  // file's own >>DEFINE, which holds to the end of the file), the >>IF
  // being read, and the note the last line gave (see read_line_text).
  std::unordered_map<std::string, DirectiveName> names;  // by name
  std::vector<OpenCondition> conditions;
  std::string note;
};

// Defines `names` (NAME, VALUE pairs as --define gives them) for the file
// `lines` reads.
void define_names(SourceLines& lines,
                  const std::vector<std::pair<std::string, std::string>>& names);

// Starts reading a file in `format` (fixed or free).
void start_source_lines(SourceLines& lines, SourceFormat format,
                        bool debug_lines);

// What one physical line holds for the lexer.
struct LineText {
  bool code = false;  // false: the line is skipped whole
  // Where the line's columns start: the line itself, or its expansion in
  // `expanded` when `expanded_line` is set.
  const char* line_start = nullptr;
  const char* begin = nullptr;  // the text to read, when `code`
  const char* end = nullptr;
  // Fixed format: the text ends at column 72, and whatever of the line
  // lies past the piece is never read.
  bool rest_dropped = false;
};

// Reads the first piece [s, e) of a physical line (its line end and a CR
// before it gone; `tab`: a tab may stand in it). A directive line takes
// effect here, for the lines after it: >>SOURCE and $SET SOURCEFORMAT,
// >>DEFINE, and >>IF, >>ELSE, >>END-IF, which skip the lines of a branch
// that the condition rules out when it can be decided from the names
// defined (both branches are read otherwise). Each >>IF leaves a note in
// `lines.note` saying which it did, for the caller to warn of and clear.
// The text it gives views [s, e) or `lines.expanded`, and stays valid
// while both do.
[[nodiscard]] LineText read_line_text(SourceLines& lines, const char* s,
                                      const char* e, bool tab);

// The byte (0-based) of the line that column `at` of an expanded line
// stands for.
[[nodiscard]] std::uint32_t expanded_byte(const SourceLines& lines,
                                          const char* at);

// Whether area A (columns 8-11) of `line` holds text; nullopt in free
// format, which has no areas.
[[nodiscard]] std::optional<bool> area_a_holds_text(const SourceLines& lines,
                                                    const LineText& line);

}  // namespace tabulon
