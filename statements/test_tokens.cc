#include "statements/test_tokens.h"

#include <deque>
#include <mutex>

#include "statements/statement_scanner.h"

namespace tabulon::testing {
namespace {

bool is_separator(char c) {
  return c == ' ' || c == ',' || c == ';' || c == '\n';
}

// Keeps `text` for the rest of the process, where the tokens that view
// it may be copied and kept freely.
std::string_view kept_text(std::string text) {
  static std::deque<std::string> texts;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  return texts.emplace_back(std::move(text));
}

void join(std::string& out, const std::string& item) {
  if (!out.empty()) out += "; ";
  out += item;
}

}  // namespace

std::vector<Token> tokens_of(std::string_view text, std::uint32_t file,
                             std::uint32_t chain, std::uint32_t first_line) {
  std::vector<Token> tokens;
  std::uint32_t line = first_line;
  std::size_t line_start = 0;
  std::size_t i = 0;
  auto add = [&](TokenKind kind, std::string value, std::size_t at) {
    Token token;
    token.kind = kind;
    token.text = kept_text(std::move(value));
    token.position = SourcePosition{
        file, line, static_cast<std::uint32_t>(at - line_start + 1), chain};
    tokens.push_back(std::move(token));
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      line_start = ++i;
    } else if (is_separator(c)) {
      ++i;
    } else if (c == '(' || c == ')') {
      add(c == '(' ? TokenKind::open_parenthesis : TokenKind::close_parenthesis,
          std::string(1, c), i);
      ++i;
    } else if (c == '.' &&
               (i + 1 == text.size() || is_separator(text[i + 1]))) {
      add(TokenKind::period, ".", i);
      ++i;
    } else {
      const std::size_t start = i;
      std::size_t end = i;
      while (end < text.size() && !is_separator(text[end]) &&
             text[end] != '(' && text[end] != ')' && text[end] != '\'' &&
             text[end] != '"' &&
             !(text[end] == '.' &&
               (end + 1 == text.size() || is_separator(text[end + 1])))) {
        ++end;
      }
      std::string word(text.substr(start, end - start));
      if (end < text.size() && (text[end] == '\'' || text[end] == '"')) {
        const char quote = text[end];
        std::string value;
        std::size_t j = end + 1;
        while (j < text.size()) {
          if (text[j] == quote) {
            if (j + 1 < text.size() && text[j + 1] == quote) {
              value += quote;
              j += 2;
              continue;
            }
            ++j;
            break;
          }
          value += text[j++];
        }
        add(word.empty() ? TokenKind::literal : TokenKind::other_literal,
            std::move(value), start);
        i = j;
        continue;
      }
      add(TokenKind::word, std::move(word), start);
      i = end;
    }
  }
  return tokens;
}

FileResult scan_tokens(const std::vector<Token>& tokens,
                       const TokenFiles& files) {
  FileResult result;
  result.path = files.files.front();
  StatementWorkspace workspace;
  StatementScanner scanner(workspace);
  start_scan(scanner, result, files.files, files.chains);
  for (const Token& token : tokens) scan_token(scanner, token);
  finish_scan(scanner);
  return result;
}

namespace {

// resolved_from as the calls format writes it: "value FILE:LINE",
// "move FILE:LINE", "move NAME value FILE:LINE".
std::string steps_text(const std::vector<ResolvedStep>& steps) {
  std::string text;
  for (const ResolvedStep& step : steps) {
    if (!text.empty()) text += ' ';
    if (step.how == StepHow::move_constant) {
      text += "move " + step.name;
      continue;
    }
    text += std::string(step_how_name(step.how)) + " " + step.at.file + ":" +
            std::to_string(step.at.line);
  }
  return text;
}

}  // namespace

std::string calls_text(const FileResult& result) {
  std::string out;
  for (const CallSite& site : result.sites) {
    const std::string at = " @" + std::to_string(site.at.line) + ":" +
                           std::to_string(site.column);
    const std::string head =
        site.caller + ">";
    const std::string kind = " " + std::string(call_kind_name(site.kind));
    if (site.data_name.empty()) {
      join(out, head + site.target + kind + at);
      continue;
    }
    const std::string known =
        " " + std::string(target_known_name(site.known)) + " ";
    if (site.values != 0) {
      for (const ResolvedValue& value :
           result.value_sets.at(site.values).values) {
        join(out, head + value.value + kind + known + site.data_name + "<" +
                      steps_text(value.from) + at);
      }
    }
    if (site.known != TargetKnown::resolved) {
      join(out, head + site.data_name + kind + known + site.data_name +
                    "<none" + at);
    }
  }
  return out;
}

std::string programs_text(const FileResult& result) {
  std::string out;
  for (const ProgramUnit& program : result.programs) {
    std::string item =
        program.name + "@" + std::to_string(program.defined_at.line);
    if (!program.parent.empty()) item += " in " + program.parent;
    if (!program.entries.empty()) {
      item += " entry ";
      for (std::size_t i = 0; i < program.entries.size(); ++i) {
        if (i > 0) item += ",";
        item += program.entries[i].name + ":" +
                std::to_string(program.entries[i].at.line);
      }
    }
    join(out, item);
  }
  return out;
}

std::string warnings_text(const FileResult& result) {
  std::string out;
  for (const Warning& warning : result.warnings) {
    join(out, warning.file + ":" + std::to_string(warning.line) + ": " +
                  warning.message);
  }
  return out;
}

}  // namespace tabulon::testing
