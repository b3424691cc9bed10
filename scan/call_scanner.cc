#include "scan/call_scanner.h"

#include <cstring>

namespace tabulon {
namespace {

constexpr std::size_t FIRST_WORD_INDEX = INDICATOR_COLUMN - 1;
constexpr std::size_t WORD_END_INDEX = LAST_WORD_COLUMN;  // one past col 72

constexpr bool ends_word(char c) { return c == ' ' || c == '.'; }

constexpr char CALL_KEYWORD[] = "CALL";
constexpr char PROCEDURE_KEYWORD[] = "PROCEDURE";
constexpr char DIVISION_KEYWORD[] = "DIVISION";

// The first position from `position` on that is not a space, or
// WORD_END_INDEX.
std::size_t skip_spaces(const char* line, std::size_t position) {
  while (position < WORD_END_INDEX && line[position] == ' ') ++position;
  return position;
}

// Passes the word that begins at `position` and the delimiter after it: at
// a space all the spaces that follow, at a period the period alone. The
// word's characters are [start, returned end).
std::size_t pass_word(const char* line, std::size_t& position) {
  std::size_t end = position;
  while (end < WORD_END_INDEX && !ends_word(line[end])) ++end;
  position = end;
  if (position < WORD_END_INDEX) {
    if (line[position] == ' ') {
      position = skip_spaces(line, position);
    } else {
      ++position;
    }
  }
  return end;
}

// Copies `length` characters (at most WORD_LENGTH) into a blank word.
void put_word(std::array<char, WORD_LENGTH>& word, const char* text,
              std::size_t length) {
  word.fill(' ');
  std::memcpy(word.data(), text, length < WORD_LENGTH ? length : WORD_LENGTH);
}

void take_word(const char* line, std::size_t& position,
               std::array<char, WORD_LENGTH>& word) {
  const std::size_t start = position;
  const std::size_t end = pass_word(line, position);
  put_word(word, line + start, end - start);
}

// The keyword must be the whole word: the character after it ends a word
// or lies past column 72.
template <std::size_t N>
bool word_is(const char* line, std::size_t position, const char (&keyword)[N]) {
  constexpr std::size_t length = N - 1;
  const std::size_t end = position + length;
  return end <= WORD_END_INDEX &&
         std::memcmp(line + position, keyword, length) == 0 &&
         (end == WORD_END_INDEX || ends_word(line[end]));
}

// The bytes that the plain-line skip looks for: a line without them
// cannot have the keyword as its first word.
template <std::size_t N>
constexpr std::span<const char, PLAIN_KEY_LENGTH> skip_key(
    const char (&keyword)[N]) {
  static_assert(N - 1 >= PLAIN_KEY_LENGTH);
  return std::span<const char, PLAIN_KEY_LENGTH>(keyword, PLAIN_KEY_LENGTH);
}

}  // namespace

void split_line_words(std::span<const char> line, LineWords& words) {
  const char* const text = line.data();
  std::size_t position = FIRST_WORD_INDEX;
  pass_word(text, position);  // the indicator word is dropped
  take_word(text, position, words.word1);
  take_word(text, position, words.word2);
}

void extract_call_operand(std::array<char, WORD_LENGTH>& word) {
  if (word[0] != '\'' && word[0] != '"') return;
  std::size_t end = 1;
  while (end < WORD_LENGTH && word[end] != '\'' && word[end] != '"' &&
         word[end] != ' ') {
    ++end;
  }
  std::array<char, WORD_LENGTH> operand;
  put_word(operand, word.data() + 1, end - 1);
  word = operand;
}

void scan_source_file(SourceReader& reader, ProgramTable& programs,
                      NameTable& names, Console& console) {
  std::uint16_t call_statement_count = 0;
  bool in_procedure_division = false;
  reader.at_end = false;
  reader.line_number = 0;
  // Word 2 of a CALL line: the only word the scan copies.
  std::array<char, WORD_LENGTH> operand = blank_field<WORD_LENGTH>();

  for (;;) {
    // Before the header only the header can matter, and after it a second
    // header changes nothing, so the lines in between that cannot begin
    // with the one keyword that matters are passed over unread; they
    // still count.
    const std::size_t skipped = skip_plain_records(
        *reader.source, in_procedure_division ? skip_key(CALL_KEYWORD)
                                              : skip_key(PROCEDURE_KEYWORD));
    reader.line_number = static_cast<std::uint32_t>(
        (reader.line_number + skipped) & LINE_COUNTER_MASK);
    read_next_source_line(reader, console);
    if (reader.at_end) {
      if (call_statement_count > 0) close_program(programs, names);
      return;
    }
    const char* const line = reader.source->record.data();
    std::size_t position = FIRST_WORD_INDEX;
    pass_word(line, position);  // the indicator word

    // Only the first word decides whether the line matters, so it is
    // compared in place before anything is copied, against the one keyword
    // that can matter.
    if (!in_procedure_division) {
      if (word_is(line, position, PROCEDURE_KEYWORD)) {
        std::size_t second = position;
        pass_word(line, second);
        in_procedure_division = word_is(line, second, DIVISION_KEYWORD);
      }
      continue;
    }
    if (!word_is(line, position, CALL_KEYWORD)) continue;
    // Saturating: a count that wrapped to 0 would leave the range open.
    if (call_statement_count < UINT16_MAX) ++call_statement_count;
    pass_word(line, position);
    take_word(line, position, operand);
    extract_call_operand(operand);
    if (record_call(programs, names, operand, reader.line_number, console) ==
        CallOutcome::overflow) {
      reader.at_end = true;
      return;
    }
  }
}

}  // namespace tabulon
