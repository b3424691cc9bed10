// copy/reader_test_support.h: what the tests of the reader share.
//
// Reads a whole source through the public reader into strings that a
// table of cases can compare: the tokens, their positions and the
// warnings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "copy/reader_workspace.h"
#include "copy/token_reader.h"
#include "tests/test_support.h"

namespace tabulon::testing {

// The tokens as one line: words as written, literals in quotes ('..'),
// other literals with an x in front (x'..'), a cut token with a ~ behind.
inline std::string shown(const Token& token) {
  std::string text;
  switch (token.kind) {
    case TokenKind::word:
    case TokenKind::period:
    case TokenKind::open_parenthesis:
    case TokenKind::close_parenthesis:
      text = token.text;
      break;
    case TokenKind::literal:
      text = "'" + std::string(token.text) + "'";
      break;
    case TokenKind::other_literal:
      text = "x'" + std::string(token.text) + "'";
      break;
    case TokenKind::copy_statement:
      // [NAME] when its copybook was read, [NAME?] when not.
      text = "[" + std::string(token.text) +
             (token.copybook == NO_COPYBOOK ? "?" : "") + "]";
      break;
  }
  if (token.cut) text += "~";
  return text;
}

// next_token, past the copy_statement tokens: for the tests of what a
// COPY brings in, not of the COPY itself.
inline bool next_text_token(TokenReader& reader, Token& token) {
  while (next_token(reader, token)) {
    if (token.kind != TokenKind::copy_statement) return true;
  }
  return false;
}

// A token with its own copy of its text, for a test that keeps tokens
// past the next read.
struct KeptToken {
  TokenKind kind = TokenKind::word;
  bool cut = false;
  std::string text;
  SourcePosition position;
};

inline KeptToken kept(const Token& token) {
  return {token.kind, token.cut, std::string(token.text), token.position};
}

struct Read {
  bool opened = false;
  std::string tokens;                 // shown, joined by blanks
  std::string positions;              // file:line:column of each token, joined
  std::vector<std::string> warnings;  // FILE:LINE: message
  TokenReader reader;
  ReaderWorkspace workspace;
};

inline void read_all(Read& read, const std::string& path,
                     const ReadOptions& options = {}) {
  auto cache = make_copybook_cache();
  read.opened =
      open_source(read.reader, path, path, options, *cache, read.workspace);
  Token token;
  while (next_text_token(read.reader, token)) {
    if (!read.tokens.empty()) read.tokens += ' ';
    read.tokens += shown(token);
    if (!read.positions.empty()) read.positions += ' ';
    read.positions += std::to_string(token.position.file) + ":" +
                      std::to_string(token.position.line) + ":" +
                      std::to_string(token.position.column);
  }
  for (const Warning& warning : read.reader.warnings) {
    read.warnings.push_back(warning.file + ":" + std::to_string(warning.line) +
                            ": " + warning.message);
  }
}

// The tokens of `text` as the only file of a scratch directory.
inline std::string tokens_of(std::string_view text,
                             const ReadOptions& options = {}) {
  ScratchDirectory scratch;
  write_file(scratch / "P.cbl", text);
  Read read;
  read_all(read, scratch / "P.cbl", options);
  return read.tokens;
}

// A fixed-format line: columns 1-6 blank, the indicator, then the text.
inline std::string fixed(std::string_view text, char indicator = ' ') {
  return "      " + std::string(1, indicator) + std::string(text) + "\n";
}

inline ReadOptions with_format(SourceFormat format) {
  ReadOptions options;
  options.format = format;
  return options;
}

}  // namespace tabulon::testing
