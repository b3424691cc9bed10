/*
 * Gathers SYSTSIN records into one command at a time and notes the program of each RUN.
 * read_tso_record appends a record to the command; a record without a continuation mark ends it,
 * upon which end_command has take_command parse the text and then clears it. line_starts and
 * line_numbers grow in step, so that place_of can lead an offset in the joined text back to its
 * record. Records must come in order, with finish_tso after the last, since a final record may end
 * in a mark.
 */
#include "jcl/tso_input.h"

#include <cctype>

namespace tabulon {
namespace {

constexpr std::size_t TSO_COLUMNS = 72;

char upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool is_word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '@' || c == '#' || c == '$';
}

// Accepts any beginning of `keyword` of at least `shortest` bytes, and `keyword` must be in upper
// case. For PROGRAM with 4, PROG and program match, while PRO and PROGRAMS do not.
bool word_is(std::string_view word, std::string_view keyword,
             std::size_t shortest) {
  if (word.size() < shortest || word.size() > keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upper(word[i]) != keyword[i]) return false;
  }
  return true;
}

// The record and column of the byte at `offset` of the joined command.
void place_of(const TsoReader& reader, std::size_t offset, std::uint32_t& line,
              std::uint32_t& column) {
  // Finds the last record starting at or before `offset`; there must be at least one record. With
  // records starting at 0, 6 and 18, offset 29 lies in the third, at column 29 - 18 + 1 = 12.
  std::size_t record = 0;
  while (record + 1 < reader.line_starts.size() &&
         reader.line_starts[record + 1] <= offset) {
    ++record;
  }
  line = reader.line_numbers[record];
  column = static_cast<std::uint32_t>(offset - reader.line_starts[record] + 1);
}

void take_command(TsoReader& reader) {
  const std::string_view text = reader.command;
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return;
  std::size_t end = i;
  while (end < text.size() && is_word_byte(text[end])) ++end;
  if (!word_is(text.substr(i, end - i), "RUN", 3)) return;
  // The keywords of RUN, each a word and, for most, a value in
  // parentheses; the first PROGRAM is the one DSN takes.
  for (std::size_t at = end; at < text.size();) {
    if (!is_word_byte(text[at])) {
      ++at;
      continue;
    }
    std::size_t word_end = at;
    while (word_end < text.size() && is_word_byte(text[word_end])) ++word_end;
    std::size_t open = text.find_first_not_of(' ', word_end);
    const bool has_value = open != std::string_view::npos && text[open] == '(';
    if (!has_value) {
      at = word_end;
      continue;
    }
    const std::size_t close = text.find(')', open);
    // A value whose parenthesis is never closed runs to the end of the command.
    const std::size_t value_end =
        close == std::string_view::npos ? text.size() : close;
    if (word_is(text.substr(at, word_end - at), "PROGRAM", 4)) {
      std::string_view value = text.substr(open + 1, value_end - open - 1);
      // Trims blanks and apostrophes from both ends, so ( 'PGM2' ) gives PGM2. `first` also makes
      // the noted column that of the name, not of the parenthesis.
      const std::size_t first = value.find_first_not_of(" '");
      const std::size_t last = value.find_last_not_of(" '");
      if (first != std::string_view::npos) {
        TsoRun run;
        run.program = std::string(value.substr(first, last - first + 1));
        place_of(reader, open + 1 + first, run.line, run.column);
        reader.runs.push_back(std::move(run));
      }
      // Ends the search even when the value was blank, so a later PROGRAM is not looked at.
      return;
    }
    // Resumes at the closing parenthesis, so that words before it are not taken for keywords.
    at = value_end;
  }
}

void end_command(TsoReader& reader) {
  // Must run before the clearing below, as it reads the text and the record offsets. `runs` is
  // kept, since it collects over all commands.
  take_command(reader);
  reader.command.clear();
  reader.line_starts.clear();
  reader.line_numbers.clear();
  reader.open = false;
}

}  // namespace

void read_tso_record(TsoReader& reader, std::string_view text,
                     std::uint32_t line) {
  // Cut before the mark is looked for, so a `-` or `+` past column 72 continues nothing.
  if (text.size() > TSO_COLUMNS) text = text.substr(0, TSO_COLUMNS);
  const std::size_t last = text.find_last_not_of(' ');
  bool continues = false;
  if (last != std::string_view::npos &&
      (text[last] == '-' || text[last] == '+')) {
    continues = true;
    text = text.substr(0, last);
  }
  // A full command takes no more text, but its continuation marks are still followed below.
  // Otherwise the rest of a long command would be read as a new one.
  if (reader.command.size() < TSO_COMMAND_KEEP) {
    reader.line_starts.push_back(
        static_cast<std::uint32_t>(reader.command.size()));
    reader.line_numbers.push_back(line);
    const std::size_t room = TSO_COMMAND_KEEP - reader.command.size();
    reader.command.append(text.substr(0, room));
    // Records of one command are joined by a blank, as TSO does for `-`.
    if (continues && reader.command.size() < TSO_COMMAND_KEEP)
      reader.command.push_back(' ');
  }
  if (continues) {
    reader.open = true;
    return;
  }
  end_command(reader);
}

void finish_tso(TsoReader& reader) {
  if (reader.open || !reader.command.empty()) end_command(reader);
}

}  // namespace tabulon
