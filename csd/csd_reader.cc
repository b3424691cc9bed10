/*
 * Turns card-image records of CSD utility commands into transaction definitions (transaction,
 * program, group) and a capped list of warnings. The caller passes records in order to
 * read_csd_record, which scans them byte by byte; all state between bytes and records lives in the
 * CsdReader. A finished word becomes either the keyword of a parenthesised value, handed to
 * take_value when it closes, or a bare word, which may start a new command. A command is only
 * judged when the next one starts or finish_csd is called, so finish_csd must follow the last
 * record or the last definition is lost.
 */
#include "csd/csd_reader.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tabulon {
namespace {

constexpr std::size_t CSD_TEXT_COLUMNS = 71;  // 72 continues, 73-80 numbers
// Zero-based, so 71 here is column 72, the byte just after the 71 text columns.
constexpr std::size_t CSD_CONTINUE_INDEX = 71;
constexpr std::size_t CARD_COLUMNS = 80;

// The utility's commands; a record that starts with one of them (not
// followed by a value) starts a new command.
constexpr std::array<std::string_view, 19> CSD_COMMANDS = {
    "ADD",     "ALTER",   "APPEND",     "CHECK",      "COPY",
    "DEFINE",  "DELETE",  "EXTRACT",    "INITIALIZE", "LIST",
    "MIGRATE", "PROCESS", "REMOVE",     "RENAME",     "SCAN",
    "SERVICE", "UPGRADE", "USERDEFINE", "VERIFY"};

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 may be.
bool is_word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '@' || c == '#' || c == '$' || c == '_' ||
         c == '-';
}

char upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Three letters are enough: DEF and DEFI both count as DEFINE, DE does not.
bool is_command_word(std::string_view word) {
  for (std::string_view command : CSD_COMMANDS) {
    if (csd_keyword_is(word, command, std::min<std::size_t>(3, command.size())))
      return true;
  }
  return false;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

void warn(CsdReader& reader, std::uint32_t line, std::string message) {
  if (reader.warnings.size() >= CSD_WARNING_KEEP) {
    ++reader.warnings_dropped;
    return;
  }
  reader.warnings.push_back(CsdWarning{line, std::move(message)});
}

// Runs before a new command's fields are set, and clears what the old one gathered. It leaves the
// current word and its position alone, because take_bare_word still needs them. A PROGRAM of
// blanks only counts as none, and a transaction with REMOTESYSTEM but no program is passed over
// without a warning.
void finish_command(CsdReader& reader) {
  if (reader.in_command && reader.command_is_define &&
      csd_keyword_is(reader.resource, "TRANSACTION", 5)) {
    if (reader.resource_name.empty()) {
      warn(reader, reader.command_line,
           "DEFINE TRANSACTION names no transaction; skipped");
    } else if (reader.has_program && !reader.program.empty()) {
      reader.definitions.push_back(TransactionDefinition{
          reader.resource_name, reader.program, reader.group,
          reader.command_line, reader.command_column});
    } else if (!reader.remote) {
      warn(reader, reader.command_line,
           "DEFINE TRANSACTION(" + reader.resource_name +
               ") has no PROGRAM; it starts nothing");
    }
  }
  reader.in_command = false;
  reader.command_is_define = false;
  reader.resource.clear();
  reader.resource_name.clear();
  reader.program.clear();
  reader.group.clear();
  reader.has_program = false;
  reader.remote = false;
}

// A keyword that stands without a value; only a command's name matters.
void take_bare_word(CsdReader& reader) {
  reader.word_pending = false;
  if (reader.word_first && is_command_word(reader.word)) {
    finish_command(reader);
    reader.in_command = true;
    reader.command_is_define = csd_keyword_is(reader.word, "DEFINE", 3);
    reader.command_line = reader.word_line;
    reader.command_column = reader.word_column;
  }
  reader.word.clear();
}

void start_value(CsdReader& reader, std::uint32_t line) {
  reader.word_pending = false;
  // A moved-from string has an unspecified value, hence the clear that follows.
  reader.keyword = std::move(reader.word);
  reader.word.clear();
  reader.in_value = true;
  reader.value.clear();
  reader.value_depth = 1;
  reader.in_quote = false;
  reader.value_cut = false;
  reader.value_line = line;
}

// In a DEFINE the first keyword with a value gives the resource type and name: DEFINE
// TRANSACTION(PAY1) PROGRAM(P1) sets resource to TRANSACTION and resource_name to PAY1, then
// program to P1. Values of other commands are dropped.
void take_value(CsdReader& reader) {
  reader.in_value = false;
  if (!reader.command_is_define) return;
  const std::string& keyword = reader.keyword;
  // Worked out before resource is filled in below, so that a cut value is reported only where it
  // is used; a long description gives no warning.
  const bool kept_name = reader.resource.empty() ||
                         csd_keyword_is(keyword, "PROGRAM", 4) ||
                         csd_keyword_is(keyword, "GROUP", 2);
  if (reader.value_cut && kept_name) {
    warn(reader, reader.value_line,
         keyword + " value longer than " + std::to_string(CSD_VALUE_KEEP) +
             " characters; the rest is not read");
  }
  if (reader.resource.empty()) {
    reader.resource = keyword;
    reader.resource_name = trimmed(reader.value);
  } else if (csd_keyword_is(keyword, "PROGRAM", 4)) {
    reader.program = trimmed(reader.value);
    reader.has_program = true;
  } else if (csd_keyword_is(keyword, "GROUP", 2)) {
    reader.group = trimmed(reader.value);
  } else if (csd_keyword_is(keyword, "REMOTESYSTEM", 7)) {
    reader.remote = true;
  }
}

void keep_value_byte(CsdReader& reader, char c) {
  if (reader.value.size() < CSD_VALUE_KEEP) {
    reader.value.push_back(c);
  } else {
    reader.value_cut = true;
  }
}

}  // namespace

// Only the word is folded to upper case, so the keyword must be given in capitals. With PROGRAM
// and a shortest of 4, prog matches, while PRO (too short) and PROGX (differs at the fifth letter)
// do not.
bool csd_keyword_is(std::string_view word, std::string_view keyword,
                    std::size_t shortest) {
  if (word.size() < shortest || word.size() > keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upper(word[i]) != keyword[i]) return false;
  }
  return true;
}

void read_csd_record(CsdReader& reader, std::string_view text,
                     std::uint32_t line) {
  if (text.size() > CARD_COLUMNS) text = text.substr(0, CARD_COLUMNS);
  // A record shorter than 72 bytes is never continued, so column 71 of a continued one directly
  // meets column 1 of the next, and a word or value may be split there.
  const bool continued =
      text.size() > CSD_CONTINUE_INDEX && text[CSD_CONTINUE_INDEX] == '*';
  const std::string_view body = text.substr(0, CSD_TEXT_COLUMNS);
  // Within a joined record an asterisk in column 1 is text, and a blank record must still reach
  // the end of the function to close the join.
  if (!reader.joined) {
    if (!body.empty() && body[0] == '*') return;
    if (body.find_first_not_of(' ') == std::string_view::npos && !continued)
      return;
  }
  bool record_start = !reader.joined;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (reader.in_value) {
      if (reader.in_quote) {
        if (c == '\'') reader.in_quote = false;
      } else if (c == '\'') {
        reader.in_quote = true;
      } else if (c == '(') {
        // Nested parentheses stay in the value: for A(B) the depth goes 1, 2, 1, and only the next
        // closing one ends it. Inside apostrophes they are not counted.
        ++reader.value_depth;
      } else if (c == ')' && --reader.value_depth == 0) {
        take_value(reader);
        continue;
      }
      keep_value_byte(reader, c);
      continue;
    }
    if (reader.word_open) {
      if (is_word_byte(c)) {
        // Bytes past the limit are still consumed, so the tail of an overlong word is not taken
        // for a new word.
        if (reader.word.size() < CSD_VALUE_KEEP)
          reader.word.push_back(upper(c));
        continue;
      }
      reader.word_open = false;
      reader.word_pending = true;
    }
    if (c == ' ') continue;
    // The word is settled only at the next non-blank byte, so blanks may stand between a keyword
    // and its parenthesis.
    if (reader.word_pending) {
      if (c == '(') {
        start_value(reader, line);
        continue;
      }
      take_bare_word(reader);
    }
    if (is_word_byte(c)) {
      reader.word.assign(1, upper(c));
      reader.word_open = true;
      reader.word_first = record_start;
      reader.word_line = line;
      reader.word_column = static_cast<std::uint32_t>(i + 1);
      record_start = false;
    } else if (c == '(') {
      reader.word.clear();
      start_value(reader, line);
    } else if (c == ')') {
      warn(reader, line, "unbalanced parentheses: ')' closes nothing");
    }
    record_start = false;
  }
  if (continued) {
    reader.joined = true;
    return;
  }
  reader.joined = false;
  if (reader.word_open) {
    reader.word_open = false;
    reader.word_pending = true;
  }
  // A command's name ends its record; any other keyword may still find
  // its value on the next record.
  if (reader.word_pending && reader.word_first) take_bare_word(reader);
  // Closing the value here keeps a missing parenthesis from swallowing the commands on later
  // records.
  if (reader.in_value) {
    warn(reader, reader.value_line,
         reader.in_quote ? "unbalanced apostrophes in " + reader.keyword +
                               "(...); the value ends with its record"
                         : "unbalanced parentheses in " + reader.keyword +
                               "(...); the value ends with its record");
    take_value(reader);
  }
}

void finish_csd(CsdReader& reader) {
  if (reader.word_open || reader.word_pending) {
    reader.word_open = false;
    take_bare_word(reader);
  }
  // Reached only when the last record was continued, since any other record closes its own value.
  if (reader.in_value) {
    warn(reader, reader.value_line,
         "unbalanced parentheses in " + reader.keyword +
             "(...); the input ends inside it");
    take_value(reader);
  }
  finish_command(reader);
  reader.joined = false;
}

}  // namespace tabulon
