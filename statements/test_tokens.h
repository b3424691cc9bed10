// statements/test_tokens.h: token streams written as text, for the tests.
//
// Lets a test feed the statement scanner without the reader: a string is
// split into tokens the way the reader splits COBOL text, and a result is
// written back as short text that a table of cases can compare.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "copy/token_reader.h"
#include "lexer/token.h"
#include "model/file_result.h"

namespace tabulon::testing {

// The tokens of `text`: words, literals in ' or " (doubled quotes made
// single), X'..' and the like as other literals, periods before a blank
// or the end, and parentheses; blanks, commas and semicolons separate.
// Lines count from `first_line`, columns from 1 in each line; every token
// carries `file` and `chain`. The texts the tokens view are kept for the
// rest of the process.
std::vector<Token> tokens_of(std::string_view text, std::uint32_t file = 0,
                             std::uint32_t chain = 0,
                             std::uint32_t first_line = 1);

// The tables a scan of a stream with copybooks is given.
struct TokenFiles {
  std::vector<std::string> files{"T.cbl"};
  std::vector<std::vector<CopySite>> chains{{}};
};

// The result of scanning `tokens` as the source files.files[0].
FileResult scan_tokens(const std::vector<Token>& tokens,
                       const TokenFiles& files = {});

// "CALLER>TARGET kind @LINE:COLUMN" per call, a data name adding
// " NAME<RESOLVED_FROM" before the '@', joined by "; ".
std::string calls_text(const FileResult& result);
// "NAME@LINE" per unit, " in PARENT" and " entry E1,E2" when it has
// them, joined by "; ".
std::string programs_text(const FileResult& result);
// "FILE:LINE: MESSAGE" per warning, joined by "; ".
std::string warnings_text(const FileResult& result);

}  // namespace tabulon::testing
