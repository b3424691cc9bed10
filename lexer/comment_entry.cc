// lexer/comment_entry.cc: where a comment-entry starts and ends (see
// lexer/comment_entry.h).
#include "lexer/comment_entry.h"

#include <string_view>

#include "source/text_bytes.h"

namespace tabulon {
namespace {

// These names count only inside an IDENTIFICATION DIVISION when note_word looks at them;
// ends_comment_entry needs no such test, as it runs within an entry.
constexpr std::string_view COMMENT_PARAGRAPHS[] = {
    "AUTHOR",        "INSTALLATION", "DATE-WRITTEN",
    "DATE-COMPILED", "SECURITY",     "REMARKS"};

bool is_comment_paragraph(std::string_view word) {
  for (std::string_view name : COMMENT_PARAGRAPHS) {
    if (same_word(word, name)) return true;
  }
  return false;
}

}  // namespace

bool ends_comment_entry(const Lexer& lexer, const LineText& line) {
  // When the source format has areas, this answer is final even if it is false, and the words of
  // the line are not looked at.
  if (const std::optional<bool> area_a =
          area_a_holds_text(lexer.source, line)) {
    return *area_a;
  }
  const char* s = skip_spaces(lexer.p, lexer.end);
  const std::string_view word = name_at(s, lexer.end);
  // A line that does not start with a name is still part of the entry.
  if (word.empty()) return false;
  if (is_comment_paragraph(word) || same_word(word, "PROGRAM-ID") ||
      same_word(word, "END") || same_word(word, "COPY")) {
    return true;
  }
  const char* n = skip_spaces(s + word.size(), lexer.end);
  const std::string_view next = name_at(n, lexer.end);
  return same_word(next, "DIVISION") || same_word(next, "SECTION");
}

// Notes a word for the comment-entry rule.
void note_word(Lexer& lexer, const Token& token) {
  // The token must hold at least one byte, as its first one is read below.
  const std::string_view word = token.text;
  std::uint8_t last = OTHER_WORD;
  // Most words start with none of these letters, so they cost one test.
  switch (upper(word[0])) {
    case 'I':
      if (same_word(word, "ID") || same_word(word, "IDENTIFICATION")) {
        last = IDENTIFICATION_WORD;
      }
      break;
    case 'D':
      if (same_word(word, "DATA")) last = DIVISION_NAME;
      if (same_word(word, "DIVISION")) {
        // Judged by the word before, so last_word must stay untouched until the end of this
        // function. ID DIVISION opens the division and DATA DIVISION closes it.
        if (lexer.last_word == IDENTIFICATION_WORD) lexer.identification = true;
        if (lexer.last_word == DIVISION_NAME) lexer.identification = false;
      }
      break;
    case 'E':
      if (same_word(word, "ENVIRONMENT")) last = DIVISION_NAME;
      break;
    case 'P':
      if (same_word(word, "PROCEDURE")) last = DIVISION_NAME;
      // Opens the division by itself, for a program that has no division header in front of it.
      if (same_word(word, "PROGRAM-ID")) lexer.identification = true;
      break;
    default:
      break;
  }
  // Also catches names such as INSTALLATION or DATE-WRITTEN that passed through a case above
  // without a match. Outside the division, SECURITY is a word like others.
  if (lexer.identification && last == OTHER_WORD &&
      is_comment_paragraph(word)) {
    last = COMMENT_PARAGRAPH;
  }
  lexer.last_word = last;
}

}  // namespace tabulon
