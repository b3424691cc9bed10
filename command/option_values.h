// command/option_values.h: the values of tabulon-graph's options, read
// and checked.
//
// Each function reads one option's argument into the field it sets and
// says what is wrong with one it refuses: a message is one line,
// "tabulon-graph: invalid argument 'VALUE' for '--OPTION'; WHY" with its
// line end, the value escaped. Which option sets which field is
// command/options.cc's. Internal to command/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/kinds.h"
#include "render/render.h"
#include "source/source_format.h"

namespace tabulon {

// The message refusing `value` of --`option` because of `why`.
[[nodiscard]] std::string invalid_argument(std::string_view value,
                                           std::string_view option,
                                           std::string_view why);

// --format: sets output.format to the format named `argument`; otherwise
// false with `message` listing the formats.
[[nodiscard]] bool take_format(const char* argument, OutputOptions& output,
                               std::string& message);

// --source-format: "fixed", "free" or "auto"; otherwise false with
// `message` listing them.
[[nodiscard]] bool take_source_format(const char* argument,
                                      SourceFormat& format,
                                      std::string& message);

// -j: a positive whole number, JOBS_LIMIT for any larger one; false for
// anything else.
[[nodiscard]] bool parse_jobs(const char* text, unsigned& jobs);

// "cbl, .COB" -> {"cbl", "cob"}: blanks around an item are dropped, as
// a list typed with ", " means; "" when every item is good, else what is
// wrong with the first one that is not.
[[nodiscard]] std::string_view parse_extensions(
    std::string_view list, std::vector<std::string>& extensions);

// "call,link" -> {call, link}, each once; false with `message` naming
// the first item that is no kind.
[[nodiscard]] bool parse_kinds(std::string_view list,
                               std::vector<CallKind>& kinds,
                               std::string& message);

// "system,copybook" sets both; false with `message` naming the first item
// that is neither.
[[nodiscard]] bool parse_show(std::string_view list, OutputOptions& output,
                              std::string& message);

// "3" -> 3, "all" -> 0 (no bound); false for anything else or 0.
[[nodiscard]] bool parse_depth(const char* text, unsigned& depth);

}  // namespace tabulon
