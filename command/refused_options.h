// command/refused_options.h: the messages for a command line that
// getopt_long refuses.
//
// glibc says nothing of why once opterr is 0, so each refusal is looked
// at again against command/option_table.h and told in the words GNU tools
// use: an unknown, ambiguous or misused long option, an unknown short
// one, an option without its argument. Each message is one line,
// "tabulon-graph: ..." with its line end, the argument escaped. Internal
// to command/.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// The message for `argument` (argv[optind - 1]) that getopt_long refused
// with '?', `short_option` being optopt.
[[nodiscard]] std::string refused_option(std::string_view argument,
                                         int short_option);

// The message for `argument` that getopt_long refused with ':' (its
// argument missing), `short_option` being optopt.
[[nodiscard]] std::string missing_argument(std::string_view argument,
                                           int short_option);

}  // namespace tabulon
