// tests/document_check.h: strict readers of tabulon-graph's documents, for
// the tests and the fuzzers alike.
//
// One CSV reader and one JSON check, so that every test and fuzzer holds a
// document to the same rules: RFC 4180 with LF line ends, and RFC 8259 in
// valid UTF-8 (checked by nlohmann's JSON parser, not by hand). Test and
// fuzzer code only; the tools never include it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabulon::testing {

using CsvRow = std::vector<std::string>;

// The rows of a CSV text, each a list of fields with their quoting undone.
// False, with `error` saying where, when a quote is left open, stands
// inside an unquoted field or is followed by anything but a comma or a line
// end, or when the last row does not end with LF. An empty text has no
// rows.
[[nodiscard]] bool read_csv(std::string_view text, std::vector<CsvRow>& rows,
                            std::string& error);

// True when the whole text is one JSON value (blanks around it allowed)
// whose strings are valid UTF-8; `error` says what is wrong otherwise.
[[nodiscard]] bool is_json_document(std::string_view text, std::string& error);

}  // namespace tabulon::testing
