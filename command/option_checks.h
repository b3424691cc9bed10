// command/option_checks.h: the options that cannot go together.
//
// Each option's value is checked as it is read (command/option_values.h);
// what is checked here is a whole line's choice of output: --uncalled
// with a call filter, --depth or --format=tree without one direction, a
// filter the format does not apply. Internal to command/.
#pragma once

#include <string>

#include "render/render.h"

namespace tabulon {

// The message for the first combination of `output`'s options that
// cannot run, one line "tabulon-graph: ..." with its line end; "" when
// they can.
[[nodiscard]] std::string combination_problem(const OutputOptions& output);

}  // namespace tabulon
