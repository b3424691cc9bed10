#include "source/source_format.h"

#include <cstdlib>
#include <cstring>

#include "source/line_input.h"
#include "source/text_bytes.h"

namespace tabulon {
namespace {

void set_format_by_name(SourceLines& lines, std::string_view word) {
  if (same_word(word, "FREE")) lines.format = SourceFormat::free;
  if (same_word(word, "FIXED")) lines.format = SourceFormat::fixed;
}

// `>>SOURCE [FORMAT] [IS] FREE|FIXED` once `s` is past `>>SOURCE`.
void read_source_directive(SourceLines& lines, const char* s, const char* e) {
  s = skip_spaces(s, e);
  std::string_view word = name_at(s, e);
  if (same_word(word, "FORMAT")) {
    s = skip_spaces(s + word.size(), e);
    word = name_at(s, e);
  }
  if (same_word(word, "IS")) {
    s = skip_spaces(s + word.size(), e);
    word = name_at(s, e);
  }
  set_format_by_name(lines, word);
}

// SOURCEFORMAT"FREE" (or "FIXED", or in parentheses) anywhere in a SET
// directive.
void read_set_directive(SourceLines& lines, const char* s, const char* e) {
  constexpr std::string_view key = "SOURCEFORMAT";
  for (; s + key.size() <= e; ++s) {
    if (!same_word({s, key.size()}, key)) continue;
    const char* v = s + key.size();
    while (v < e && (is_space(*v) || *v == '"' || *v == '\'' || *v == '(' ||
                     *v == '=')) {
      ++v;
    }
    set_format_by_name(lines, name_at(v, e));
    return;
  }
}

// The words of a directive's operands: names, literals (their value),
// numbers and the comparison signs, up to `e` or a `*>` comment.
std::vector<std::string> directive_words(const char* s, const char* e) {
  std::vector<std::string> words;
  while (true) {
    s = skip_spaces(s, e);
    if (s == e || (e - s >= 2 && s[0] == '*' && s[1] == '>')) break;
    if (*s == '\'' || *s == '"') {
      const char quote = *s;
      const char* q = s + 1;
      while (q < e && *q != quote) ++q;
      words.emplace_back("'" + std::string(s + 1, q) + "'");
      s = q < e ? q + 1 : e;
      continue;
    }
    if (*s == '=' || *s == '<' || *s == '>') {
      const char* q = s + 1;
      while (q < e && (*q == '=' || *q == '<' || *q == '>')) ++q;
      words.emplace_back(s, q);
      s = q;
      continue;
    }
    const char* q = s;
    while (q < e && !is_blank(*q) && *q != '=' && *q != '<' && *q != '>' &&
           *q != '\'' && *q != '"') {
      ++q;
    }
    if (q == s) ++q;
    std::string word(s, q);
    for (char& c : word) c = upper(c);
    words.push_back(std::move(word));
    s = q;
  }
  return words;
}

const DirectiveName* find_name(const SourceLines& lines,
                               const std::string& name) {
  const auto found = lines.names.find(name);
  return found == lines.names.end() ? nullptr : &found->second;
}

// A literal's value, a number as written, or a defined name's value;
// nullopt for a name whose value is not known here.
std::optional<std::string> operand_value(const SourceLines& lines,
                                         const std::string& word) {
  if (!word.empty() && word[0] == '\'') return word.substr(1, word.size() - 2);
  if (!word.empty() && ((word[0] >= '0' && word[0] <= '9') || word[0] == '-' ||
                        word[0] == '+')) {
    return word;
  }
  const DirectiveName* name = find_name(lines, word);
  if (name == nullptr || !name->known) return std::nullopt;
  return name->value;
}

bool is_number(const std::string& text, long double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtold(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// The value of the condition of `>>IF words`; nullopt when the names it
// needs are not defined here (the build may define them) or its form is
// not one read here (AND, OR, arithmetic).
std::optional<bool> condition_value(const SourceLines& lines,
                                    std::vector<std::string> words,
                                    std::string& unknown) {
  if (words.empty()) return std::nullopt;
  const std::string subject = words[0];
  std::size_t at = 1;
  const auto is = [&](std::string_view word) {
    return at < words.size() && words[at] == word;
  };
  if (is("IS")) ++at;
  bool negated = false;
  if (is("NOT")) {
    negated = true;
    ++at;
  }
  if (is("DEFINED") && at + 1 == words.size()) {
    const DirectiveName* name = find_name(lines, subject);
    if (name == nullptr) {
      unknown = subject;
      return std::nullopt;
    }
    return name->defined != negated;
  }
  // The comparison: = < > <= >= <>, or EQUAL [TO], GREATER [THAN],
  // LESS [THAN], each with [OR EQUAL [TO]].
  std::string sign;
  if (at < words.size() &&
      (words[at][0] == '=' || words[at][0] == '<' || words[at][0] == '>')) {
    sign = words[at++];
  } else if (is("EQUAL")) {
    sign = "=";
    ++at;
    if (is("TO")) ++at;
  } else if (is("GREATER") || is("LESS")) {
    sign = is("GREATER") ? ">" : "<";
    ++at;
    if (is("THAN")) ++at;
    if (is("OR") && at + 1 < words.size() && words[at + 1] == "EQUAL") {
      sign += "=";
      at += 2;
      if (is("TO")) ++at;
    }
  } else {
    return std::nullopt;
  }
  if (at + 1 != words.size()) return std::nullopt;
  const std::optional<std::string> left = operand_value(lines, subject);
  const std::optional<std::string> right = operand_value(lines, words[at]);
  if (!left || !right) {
    unknown = !left ? subject : words[at];
    return std::nullopt;
  }
  int order = 0;
  long double a = 0;
  long double b = 0;
  if (is_number(*left, a) && is_number(*right, b)) {
    order = a < b ? -1 : a > b ? 1 : 0;
  } else {
    order = left->compare(*right) < 0 ? -1 : left->compare(*right) > 0 ? 1 : 0;
  }
  bool holds = false;
  if (sign == "=") {
    holds = order == 0;
  } else if (sign == "<>") {
    holds = order != 0;
  } else if (sign == "<") {
    holds = order < 0;
  } else if (sign == ">") {
    holds = order > 0;
  } else if (sign == "<=") {
    holds = order <= 0;
  } else if (sign == ">=") {
    holds = order >= 0;
  } else {
    return std::nullopt;
  }
  return negated ? !holds : holds;
}

bool reading_lines(const SourceLines& lines) {
  return lines.conditions.empty() || lines.conditions.back().reading;
}

// >>IF, >>ELSE, >>END-IF and >>DEFINE, with `word` the directive's name
// and [s, e) its operands. True when it was one of them.
bool read_conditional(SourceLines& lines, std::string_view word, const char* s,
                      const char* e) {
  if (same_word(word, "IF")) {
    OpenCondition open;
    open.outer_reading = reading_lines(lines);
    if (!open.outer_reading) {
      open.reading = false;  // inside a branch not read: no note either
      lines.conditions.push_back(open);
      return true;
    }
    std::string unknown;
    const std::optional<bool> holds =
        condition_value(lines, directive_words(s, e), unknown);
    open.decided = holds.has_value();
    open.holds = holds.value_or(true);
    open.reading = open.holds || !open.decided;
    lines.note =
        !open.decided
            ? ">>IF cannot be decided here" +
                  (unknown.empty() ? std::string(" (its form)")
                                   : " (" + unknown +
                                         " is not defined here: "
                                         "--define " +
                                         unknown + "=VALUE decides it)") +
                  ": both branches read"
        : open.holds ? ">>IF holds: its >>ELSE branch, if any, is skipped"
                     : ">>IF does not hold: its branch is skipped";
    lines.conditions.push_back(open);
    return true;
  }
  if (same_word(word, "ELSE")) {
    if (!lines.conditions.empty()) {
      OpenCondition& open = lines.conditions.back();
      open.reading = open.outer_reading && (!open.decided || !open.holds);
    }
    return true;
  }
  if (same_word(word, "END-IF")) {
    if (!lines.conditions.empty()) lines.conditions.pop_back();
    return true;
  }
  if (same_word(word, "DEFINE")) {
    if (!reading_lines(lines)) return true;
    std::vector<std::string> words = directive_words(s, e);
    if (!words.empty() && words[0] == "CONSTANT") words.erase(words.begin());
    if (words.empty()) return true;
    DirectiveName name{words[0], "", true};
    std::size_t at = 1;
    if (at < words.size() && words[at] == "AS") ++at;
    if (at < words.size() && words[at] == "OFF") {
      name.known = false;
      name.defined = false;
      std::string key = name.name;
      lines.names.insert_or_assign(std::move(key), std::move(name));
      return true;
    }
    if (at < words.size() && words[at] == "PARAMETER") {
      // The build's value: --define gave it, or it is not known here.
      const DirectiveName* given = find_name(lines, name.name);
      if (given != nullptr && given->defined) return true;
      name.known = false;
    } else if (at < words.size()) {
      const std::string& value = words[at];
      name.value = value[0] == '\'' ? value.substr(1, value.size() - 2) : value;
      // An expression of several words is not worked out.
      name.known = at + 1 == words.size() ||
                   (at + 2 == words.size() && words[at + 1] == "OVERRIDE");
    }
    std::string key = name.name;
    lines.names.insert_or_assign(std::move(key), std::move(name));
    return true;
  }
  return false;
}

// A directive line starting at `s` (at `>>` or `$`). Sets the text to the
// code of a debugging line that is read as code; otherwise the line is
// skipped.
void read_directive(SourceLines& lines, LineText& line, const char* s,
                    const char* e) {
  line.code = false;
  if (*s == '$') {
    const std::string_view word = name_at(s + 1, e);
    if (same_word(word, "SET")) read_set_directive(lines, s + 4, e);
    return;
  }
  const char* w = skip_spaces(s + 2, e);
  const std::string_view word = name_at(w, e);
  if (read_conditional(lines, word, w + word.size(), e)) return;
  if (!reading_lines(lines)) return;
  if (same_word(word, "D")) {
    if (!lines.debug_lines) return;
    line.code = true;
    line.begin = w + 1;
    line.end = e;
    return;
  }
  if (same_word(word, "SOURCE")) read_source_directive(lines, w + 6, e);
  if (same_word(word, "SET")) read_set_directive(lines, w + 3, e);
}

bool starts_directive(const char* s, const char* e) {
  if (e - s >= 2 && s[0] == '>' && s[1] == '>') return true;
  return e - s >= 4 && s[0] == '$' && same_word({s + 1, 3}, "SET");
}

// The text of a fixed-format line from its first piece.
void read_fixed_line(SourceLines& lines, LineText& line, const char* s,
                     const char* e) {
  const std::size_t size = static_cast<std::size_t>(e - s);
  const char* first = s;
  while (first < e && first < s + 6 && *first == ' ') ++first;
  if (first < s + 6 && first < e &&
      (*first == '>' || *first == '$' || *first == '*')) {
    // A directive or a `*>` comment in the sequence area: a sequence
    // number never starts with either.
    if (starts_directive(first, e))
      return read_directive(lines, line, first, e);
    if (e - first >= 2 && first[0] == '*' && first[1] == '>') return;
  }
  const char indicator = size > 6 ? s[6] : ' ';
  if (indicator == '*' || indicator == '/') return;
  if ((indicator == 'D' || indicator == 'd') && !lines.debug_lines) return;
  if (indicator == '$') return read_directive(lines, line, s + 6, e);
  const std::size_t stop = size < FIXED_TEXT_END ? size : FIXED_TEXT_END;
  const std::size_t start = size < 7 ? size : 7;
  line.end = s + stop;
  line.rest_dropped = true;  // columns 73 on are never read
  lines.text_stop = stop;
  lines.continuation = indicator == '-';
  line.begin = skip_spaces(s + start, line.end);
  line.code = true;
  if (line.begin < line.end && (*line.begin == '>' || *line.begin == '$') &&
      starts_directive(line.begin, line.end)) {
    read_directive(lines, line, line.begin, line.end);
  }
}

void read_free_line(SourceLines& lines, LineText& line, const char* s,
                    const char* e) {
  lines.continuation = false;
  const char* first = skip_spaces(s, e);
  if (starts_directive(first, e)) return read_directive(lines, line, first, e);
  line.code = true;
  line.begin = s;
  line.end = e;
}

// The range of a fixed-format line with tabs in its text area, made from
// its expansion; the line as it is when it holds none.
void expand_tabs(SourceLines& lines, const char*& s, const char*& e, bool tab) {
  const std::size_t size = static_cast<std::size_t>(e - s);
  const std::size_t head = size < FIXED_TEXT_END ? size : FIXED_TEXT_END;
  if (!tab || std::memchr(s, '\t', head) == nullptr) return;
  std::size_t column = 0;
  for (std::size_t i = 0; i < size && column < FIXED_TEXT_END; ++i) {
    const char c = s[i];
    do {
      lines.expanded[column] = c == '\t' ? ' ' : c;
      lines.expanded_bytes[column] = static_cast<std::uint32_t>(i);
      ++column;
    } while (c == '\t' && column % TAB_COLUMNS != 0 && column < FIXED_TEXT_END);
  }
  lines.expanded_line = true;
  s = lines.expanded.data();
  e = s + column;
}

}  // namespace

void define_names(
    SourceLines& lines,
    const std::vector<std::pair<std::string, std::string>>& names) {
  for (const auto& [name, value] : names) {
    std::string key = name;
    for (char& c : key) c = upper(c);
    std::string shown = value;
    if (shown.size() >= 2 && (shown[0] == '\'' || shown[0] == '"') &&
        shown.back() == shown[0]) {
      shown = shown.substr(1, shown.size() - 2);
    }
    lines.names.insert_or_assign(key,
                                 DirectiveName{key, std::move(shown), true});
  }
}

void start_source_lines(SourceLines& lines, SourceFormat format,
                        bool debug_lines) {
  lines.format = format_to_read(format, SourceFormat::fixed);
  lines.debug_lines = debug_lines;
}

LineText read_line_text(SourceLines& lines, const char* s, const char* e,
                        bool tab) {
  const bool reading = reading_lines(lines);
  lines.expanded_line = false;
  if (lines.format == SourceFormat::fixed) expand_tabs(lines, s, e, tab);
  LineText line;
  line.line_start = s;
  line.begin = s;
  line.end = e;
  if (lines.format == SourceFormat::fixed) {
    read_fixed_line(lines, line, s, e);
  } else {
    read_free_line(lines, line, s, e);
  }
  // A branch not read: its lines are skipped, but for the directives that
  // end it (read above).
  if (!reading) line.code = false;
  return line;
}

std::uint32_t expanded_byte(const SourceLines& lines, const char* at) {
  const auto column = static_cast<std::size_t>(at - lines.expanded.data());
  return lines
      .expanded_bytes[column < FIXED_TEXT_END ? column : FIXED_TEXT_END - 1];
}

std::optional<bool> area_a_holds_text(const SourceLines& lines,
                                      const LineText& line) {
  if (lines.format != SourceFormat::fixed) return std::nullopt;
  const char* area_a = line.line_start + 7;
  const char* area_b =
      line.line_start + 11 < line.end ? line.line_start + 11 : line.end;
  for (const char* q = area_a; q < area_b; ++q) {
    if (!is_blank(*q)) return true;
  }
  return false;
}

SourceFormat detect_source_format(std::string_view block) {
  int seen = 0;
  std::size_t at = byte_order_mark_size(block);
  while (at < block.size() && seen < FORMAT_SAMPLE_LINES) {
    // Lines end as source/line_input.h cuts them: at LF, CR LF or CR.
    std::size_t stop = block.find_first_of("\r\n", at);
    if (stop == std::string_view::npos) stop = block.size();
    const std::string_view line = block.substr(at, stop - at);
    at = stop + 1;
    if (stop + 1 < block.size() && block[stop] == '\r' &&
        block[stop + 1] == '\n') {
      ++at;
    }
    const char* s = line.data();
    const char* e = s + line.size();
    const char* first = skip_spaces(s, e);
    if (first == e) continue;
    ++seen;
    if (line.size() >= 2 && s[0] == '*' && s[1] == '>') {
      return SourceFormat::free;
    }
    std::size_t column = 0;  // tabs stop every TAB_COLUMNS columns
    for (const char* q = s; q < first; ++q) {
      column =
          *q == '\t' ? (column / TAB_COLUMNS + 1) * TAB_COLUMNS : column + 1;
    }
    if (column >= 6 || !is_name_char(*first)) continue;
    const std::string_view word = name_at(first, e);
    if (column + word.size() <= 6) continue;  // ends inside columns 1-6
    // A sequence number, or a sequence field followed by a `-` or `D`
    // indicator, runs into column 7 without being a word.
    bool digits = true;
    for (std::size_t i = 0; i < 6 && i < line.size(); ++i) {
      digits = digits && s[i] >= '0' && s[i] <= '9';
    }
    if (digits) continue;
    const char indicator = s[6];
    if (column == 0 && word.size() == 7 &&
        (indicator == '-' || indicator == 'D' || indicator == 'd')) {
      continue;
    }
    return SourceFormat::free;
  }
  return SourceFormat::fixed;
}

}  // namespace tabulon
