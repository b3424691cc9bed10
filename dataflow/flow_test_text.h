// dataflow/flow_test_text.h: COBOL text split into a unit's tokens, for
// the tests and the fuzzer of dataflow/.
//
// Splits text the way the reader splits free-format COBOL: words,
// literals in ' or " (doubled quotes made single), periods before a blank
// or the end, parentheses; blanks, commas and semicolons separate. Lines
// count from 1, columns from 1; every token is in file 0, chain 0.
#pragma once

#include <string_view>

#include "dataflow/unit_tokens.h"

namespace tabulon::testing {

UnitTokens unit_tokens_of(std::string_view text);

}  // namespace tabulon::testing
