// jcl/parameters.h: a JCL operand field split into its parameters.
//
// Parameters are separated by commas that stand outside parentheses and
// apostrophes; a parameter is keyword=value when an `=` outside them
// follows a keyword (letters, digits, national characters and `.`, as in
// PARM.STEP1=), and positional otherwise. Values are kept as written:
// apostrophes, parentheses and symbols (&NAME) are the caller's to read.
// Nothing here allocates more than the list, and an unbalanced field
// still splits: an open apostrophe or parenthesis runs to its end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

struct JclParameter {
  std::string_view keyword;  // "" for a positional parameter
  std::string_view value;
};

// The parameters of `operands`, views into it, in order. An empty field
// gives none; ",," gives empty positional parameters.
std::vector<JclParameter> split_parameters(std::string_view operands);

// The first keyword parameter named `keyword` (any case), or nullptr.
const JclParameter* find_parameter(const std::vector<JclParameter>& list,
                                   std::string_view keyword);

// `value` without the apostrophes that enclose it, a doubled apostrophe
// inside read as one; any other value as it stands.
std::string unquote_value(std::string_view value);

// `value` without the parentheses or apostrophes that enclose it, as a
// list of sub-parameters: "(A,B)" and "'A,B'" both give A and B.
std::vector<std::string> value_list(std::string_view value);

// JCL names compare without regard to case.
[[nodiscard]] bool jcl_name_equal(std::string_view a, std::string_view b);
std::string jcl_upper(std::string_view text);

}  // namespace tabulon
