// command/refused_options.cc: what a refused command line is told (see
// command/refused_options.h).
#include "command/refused_options.h"

#include "command/message_text.h"
#include "command/option_table.h"

namespace tabulon {
namespace {

// Whether getopt_long's '?' concerns the long option `argument` rather
// than a short one. A short option refused in the middle of a group
// ("-zq") leaves optind on the group, so argv[optind - 1] is then the
// argument before it, which may itself be a long option: getopt_long
// gives optopt 0 for an unknown long option and the option's own value
// for one given a value it does not take, and the letter otherwise.
bool refuses_long_option(std::string_view argument, int refused) {
  if (argument.substr(0, 2) != "--") return false;
  if (refused == 0) return true;
  std::string_view name = argument.substr(2);
  name = name.substr(0, name.find('='));
  for (const option* entry = LONG_OPTIONS; entry->name != nullptr; ++entry) {
    if (std::string_view(entry->name).starts_with(name) &&
        entry->val == refused) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The message for the argument that getopt_long refused with '?'. glibc
// says nothing of why once opterr is 0, so the argument is looked at
// again: a long option may be unknown, ambiguous, or given a value it
// does not take; a short one is unknown.
std::string refused_option(std::string_view argument, int short_option) {
  if (!refuses_long_option(argument, short_option)) {
    const char letter[2] = {static_cast<char>(short_option), '\0'};
    return program_line("invalid option -- " + quoted_for_message(letter));
  }
  std::string_view name = argument.substr(2);
  const bool has_value = name.find('=') != std::string_view::npos;
  name = name.substr(0, name.find('='));
  if (const option* exact = long_option_named(name);
      exact != nullptr && has_value && exact->has_arg == no_argument) {
    return program_line("option '--" + std::string(name) +
                        "' doesn't allow an argument");
  }
  std::string possibilities;
  int matches = 0;
  const option* match = nullptr;
  for (const option* entry = LONG_OPTIONS; entry->name != nullptr; ++entry) {
    if (!name.empty() && std::string_view(entry->name).starts_with(name)) {
      ++matches;
      match = entry;
      possibilities += " '--";
      possibilities += entry->name;
      possibilities += '\'';
    }
  }
  if (matches == 1 && has_value && match->has_arg == no_argument) {
    return program_line("option '--" + std::string(match->name) +
                        "' doesn't allow an argument");
  }
  if (matches > 1) {
    return program_line("option " + quoted_for_message(argument) +
                        " is ambiguous; possibilities:" + possibilities);
  }
  return program_line("unrecognized option " + quoted_for_message(argument));
}

std::string missing_argument(std::string_view argument, int short_option) {
  if (argument.substr(0, 2) == "--") {
    const option* entry = long_option_with_value(short_option);
    const std::string name =
        entry != nullptr
            ? entry->name
            : std::string(argument.substr(2, argument.find('=') - 2));
    return program_line("option '--" + name + "' requires an argument");
  }
  const char letter[2] = {static_cast<char>(short_option), '\0'};
  return program_line("option requires an argument -- " +
                      quoted_for_message(letter));
}

}  // namespace tabulon
