#include "command/options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>

#include "command/message_text.h"
#include "render/output_format.h"

namespace tabulon {
namespace {

// Values of the options that have no one-letter form, above every char.
enum LongOnly : int {
  EXT = 256,
  FORMAT,
  CALLERS,
  CALLEES,
  UNRESOLVED,
  MISSING,
  UNCALLED,
  UNSTARTED,
  KIND,
  DEPTH,
  CLUSTER,
  SHOW,
  SOURCE_FORMAT,
  DEBUG_LINES,
  SYSTEM,
  SYSTEM_FILE,
  NO_SYSTEM_NAMES,
  HELP,
  EXCLUDE,
  VERSION,
  JCL_EXT,
  PROC_DIR,
  NO_TREE_COPYBOOKS,
  REPLACE_ON_FAILURE,
  DEFINE,
};

const option LONG_OPTIONS[] = {
    {"copy-dir", required_argument, nullptr, 'I'},
    {"ext", required_argument, nullptr, EXT},
    {"jcl-ext", required_argument, nullptr, JCL_EXT},
    {"proc-dir", required_argument, nullptr, PROC_DIR},
    {"exclude", required_argument, nullptr, EXCLUDE},
    {"replace-on-failure", no_argument, nullptr, REPLACE_ON_FAILURE},
    {"format", required_argument, nullptr, FORMAT},
    {"callers", required_argument, nullptr, CALLERS},
    {"callees", required_argument, nullptr, CALLEES},
    {"unresolved", no_argument, nullptr, UNRESOLVED},
    {"missing", no_argument, nullptr, MISSING},
    {"uncalled", no_argument, nullptr, UNCALLED},
    {"unstarted", no_argument, nullptr, UNSTARTED},
    {"kind", required_argument, nullptr, KIND},
    {"depth", required_argument, nullptr, DEPTH},
    {"cluster", no_argument, nullptr, CLUSTER},
    {"show", required_argument, nullptr, SHOW},
    {"source-format", required_argument, nullptr, SOURCE_FORMAT},
    {"debug-lines", no_argument, nullptr, DEBUG_LINES},
    {"system", required_argument, nullptr, SYSTEM},
    {"system-file", required_argument, nullptr, SYSTEM_FILE},
    {"no-system-names", no_argument, nullptr, NO_SYSTEM_NAMES},
    {"no-tree-copybooks", no_argument, nullptr, NO_TREE_COPYBOOKS},
    {"define", required_argument, nullptr, DEFINE},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt_long tell a missing argument (':') from an
// unknown option ('?'), and opterr = 0 keeps its own messages off stderr:
// every message comes from here, through the caller's sink.
constexpr char SHORT_OPTIONS[] = ":I:o:j:q";

// The values an option takes by name, in the order its message lists them.
template <typename Value>
struct NamedValue {
  std::string_view name;
  Value value;
};

constexpr NamedValue<SourceFormat> SOURCE_FORMAT_NAMES[] = {
    {"fixed", SourceFormat::fixed},
    {"free", SourceFormat::free},
    {"auto", SourceFormat::automatic},
};

std::string invalid_argument(std::string_view value, std::string_view option,
                             std::string_view why) {
  return program_line("invalid argument " + quoted_for_message(value) +
                      " for '--" + std::string(option) + "'; " +
                      std::string(why));
}

// "'a', 'b', 'c'": the names a message lists as valid arguments.
template <typename Row>
std::string listed_names(std::span<const Row> table) {
  std::string names;
  for (const Row& row : table) {
    names += names.empty() ? "'" : ", '";
    names += row.name;
    names += '\'';
  }
  return names;
}

// Sets `value` to the table's value named `argument`; otherwise false with
// `message` listing the names.
template <typename Value>
bool take_named(std::span<const NamedValue<Value>> table, const char* argument,
                std::string_view option, Value& value, std::string& message) {
  for (const NamedValue<Value>& entry : table) {
    if (entry.name == argument) {
      value = entry.value;
      return true;
    }
  }
  message = invalid_argument(argument, option,
                             "valid arguments are " + listed_names(table));
  return false;
}

bool take_format(const char* argument, OutputOptions& output,
                 std::string& message) {
  const OutputFormat* format = find_output_format(argument);
  if (format == nullptr) {
    message = invalid_argument(
        argument, "format",
        "valid arguments are " + listed_names(output_formats()));
    return false;
  }
  output.format = format->name;
  return true;
}

const option* long_option_named(std::string_view name) {
  for (const option* entry = LONG_OPTIONS; entry->name != nullptr; ++entry) {
    if (name == entry->name) return entry;
  }
  return nullptr;
}

const option* long_option_with_value(int value) {
  for (const option* entry = LONG_OPTIONS; entry->name != nullptr; ++entry) {
    if (entry->val == value) return entry;
  }
  return nullptr;
}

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

bool parse_jobs(const char* text, unsigned& jobs) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0) return false;
  // Any larger count asks for all the threads there are to use.
  jobs = errno == ERANGE || value > JOBS_LIMIT ? JOBS_LIMIT
                                               : static_cast<unsigned>(value);
  return true;
}

char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "cbl, .COB" -> {"cbl", "cob"}: blanks around an item are dropped, as
// a list typed with ", " means; "" when every item is good, else what is
// wrong with the first one that is not.
std::string_view parse_extensions(std::string_view list,
                                  std::vector<std::string>& extensions) {
  extensions.clear();
  for (;;) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) {
      item.remove_prefix(1);
    }
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
      item.remove_suffix(1);
    }
    if (item.starts_with('.')) item.remove_prefix(1);
    if (item.empty()) return "an extension in the list is empty";
    if (item.find_first_of(" \t") != std::string_view::npos) {
      return "an extension in the list holds a blank";
    }
    std::string lowered;
    for (const char c : item) lowered += lower_ascii(c);
    extensions.push_back(lowered);
    if (comma == std::string_view::npos) return "";
    list.remove_prefix(comma + 1);
  }
}

// "call,link" -> {call, link}, each once; false with `message` naming
// the first item that is no kind.
bool parse_kinds(std::string_view list, std::vector<CallKind>& kinds,
                 std::string& message) {
  kinds.clear();
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    CallKind kind = CallKind::call;
    if (!call_kind_named(item, kind)) {
      message = invalid_argument(
          item, "kind",
          "valid arguments are " +
              listed_names(std::span<const KindRow>(KIND_ROWS)));
      return false;
    }
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
      kinds.push_back(kind);
    }
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// The node sorts --show draws in dot besides the rest.
struct ShownNodes {
  std::string_view name;
  bool OutputOptions::*flag;
};
constexpr ShownNodes SHOWN_NODES[] = {
    {"system", &OutputOptions::show_system},
    {"copybook", &OutputOptions::show_copybooks},
};

// "system,copybook" sets both; false with `message` naming the first item
// that is neither.
bool parse_show(std::string_view list, OutputOptions& output,
                std::string& message) {
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const auto found =
        std::find_if(std::begin(SHOWN_NODES), std::end(SHOWN_NODES),
                     [&](const ShownNodes& row) { return row.name == item; });
    if (found == std::end(SHOWN_NODES)) {
      message = invalid_argument(
          item, "show",
          "valid arguments are " +
              listed_names(std::span<const ShownNodes>(SHOWN_NODES)));
      return false;
    }
    output.*(found->flag) = true;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// "3" -> 3, "all" -> 0 (no bound); false for anything else or 0.
bool parse_depth(const char* text, unsigned& depth) {
  if (std::string_view(text) == "all") {
    depth = 0;
    return true;
  }
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0) return false;
  // A depth past the number of nodes reaches no further than "all".
  depth = errno == ERANGE || value > 0xFFFFFFFFul
              ? 0
              : static_cast<unsigned>(value);
  return true;
}

// --uncalled lists programs, not calls: no call filter can apply to it,
// and --missing is a list of its own. The first option given with it that
// cannot be, "" when none.
std::string_view option_that_conflicts(const OutputOptions& output) {
  if (!output.uncalled) return "";
  if (output.missing) return "missing";
  if (!output.callers.empty()) return "callers";
  if (!output.callees.empty()) return "callees";
  if (output.unresolved_only) return "unresolved";
  if (!output.kinds.empty()) return "kind";
  if (output.depth != 1) return "depth";
  return "";
}

// What the hierarchy options need that the line does not give, as a
// message; "" when they are complete. --depth follows one direction, so it
// takes one of --callers and --callees; tree draws the hierarchy of one.
std::string hierarchy_problem(const OutputOptions& output) {
  const bool callers = !output.callers.empty();
  const bool callees = !output.callees.empty();
  if (output.format == "tree" && callers == callees) {
    return "'--format=tree' needs one of '--callers' and '--callees'";
  }
  if (output.depth != 1 && callers == callees) {
    return "'--depth' needs one of '--callers' and '--callees'";
  }
  return "";
}

// Handles one option that getopt_long accepted; false with `message` set
// when its value is refused.
bool take_option(int value, const char* argument, GraphOptions& options,
                 std::string& message) {
  switch (value) {
    case 'I':
      options.read.copy_directories.emplace_back(argument);
      return true;
    case EXT:
      if (const std::string_view wrong =
              parse_extensions(argument, options.extensions);
          !wrong.empty()) {
        message = invalid_argument(argument, "ext", wrong);
        return false;
      }
      return true;
    case JCL_EXT: {
      std::vector<std::string> more;
      if (const std::string_view wrong = parse_extensions(argument, more);
          !wrong.empty()) {
        message = invalid_argument(argument, "jcl-ext", wrong);
        return false;
      }
      std::vector<std::string>& list = options.batch.jcl_extensions;
      list.insert(list.end(), more.begin(), more.end());
      return true;
    }
    case PROC_DIR:
      if (*argument == '\0') {
        message =
            invalid_argument(argument, "proc-dir", "a directory is needed");
        return false;
      }
      options.batch.proc_directories.emplace_back(argument);
      return true;
    case EXCLUDE:
      if (*argument == '\0') {
        message = invalid_argument(argument, "exclude", "a pattern is needed");
        return false;
      }
      options.excludes.emplace_back(argument);
      return true;
    case REPLACE_ON_FAILURE:
      options.replace_on_failure = true;
      return true;
    case FORMAT:
      return take_format(argument, options.output, message);
    case CALLERS:
    case CALLEES:
      if (*argument == '\0') {
        message =
            invalid_argument(argument, value == CALLERS ? "callers" : "callees",
                             "a program name is needed");
        return false;
      }
      (value == CALLERS ? options.output.callers : options.output.callees)
          .emplace_back(argument);
      return true;
    case UNRESOLVED:
      options.output.unresolved_only = true;
      return true;
    case MISSING:
      options.output.missing = true;
      return true;
    case UNCALLED:
      options.output.uncalled = true;
      return true;
    case UNSTARTED:
      options.output.uncalled = true;
      options.output.unstarted = true;
      return true;
    case KIND:
      return parse_kinds(argument, options.output.kinds, message);
    case CLUSTER:
      options.output.cluster = true;
      return true;
    case SHOW:
      return parse_show(argument, options.output, message);
    case DEPTH:
      if (!parse_depth(argument, options.output.depth)) {
        message = invalid_argument(
            argument, "depth", "a positive whole number or 'all' is needed");
        return false;
      }
      return true;
    case SOURCE_FORMAT:
      return take_named(
          std::span<const NamedValue<SourceFormat>>(SOURCE_FORMAT_NAMES),
          argument, "source-format", options.read.format, message);
    case DEBUG_LINES:
      options.read.debug_lines = true;
      return true;
    case SYSTEM: {
      SystemNames checked;
      std::string why;
      if (!add_system_patterns(checked, argument, why)) {
        message = invalid_argument(argument, "system", why);
        return false;
      }
      options.system_patterns.emplace_back(argument);
      return true;
    }
    case SYSTEM_FILE:
      if (*argument == '\0') {
        message =
            invalid_argument(argument, "system-file", "a file name is needed");
        return false;
      }
      options.system_files.emplace_back(argument);
      return true;
    case NO_SYSTEM_NAMES:
      options.builtin_system_names = false;
      return true;
    case NO_TREE_COPYBOOKS:
      options.tree_copybooks = false;
      return true;
    case DEFINE: {
      const std::string_view text = argument;
      const std::size_t equals = text.find('=');
      const std::string_view name = text.substr(0, equals);
      if (name.empty()) {
        message = invalid_argument(argument, "define", "NAME=VALUE is needed");
        return false;
      }
      options.read.defines.emplace_back(
          std::string(name), equals == std::string_view::npos
                                 ? std::string()
                                 : std::string(text.substr(equals + 1)));
      return true;
    }
    case 'o':
      if (*argument == '\0') {
        message = invalid_argument(argument, "output", "a file name is needed");
        return false;
      }
      options.output_file = argument;
      return true;
    case 'j':
      if (!parse_jobs(argument, options.jobs)) {
        message = invalid_argument(argument, "jobs",
                                   "a positive whole number is needed");
        return false;
      }
      return true;
    case 'q':
      options.quiet = true;
      return true;
    default:
      return true;
  }
}

}  // namespace

CommandOutcome parse_command_line(int argc, char** argv, GraphOptions& options,
                                  std::string& message) {
  message.clear();
  // 0 rather than 1: glibc then starts afresh, forgetting the permutation
  // state of an earlier parse in the same process.
  optind = 0;
  opterr = 0;
  bool help = false;
  bool version = false;
  for (;;) {
    const int value =
        getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
    if (value == -1) break;
    const std::string_view argument =
        optind - 1 < argc && optind >= 1 ? argv[optind - 1] : "";
    if (value == '?') {
      message = refused_option(argument, optopt);
      return CommandOutcome::usage_error;
    }
    if (value == ':') {
      message = missing_argument(argument, optopt);
      return CommandOutcome::usage_error;
    }
    if (value == HELP) help = true;
    if (value == VERSION) version = true;
    if (!take_option(value, optarg, options, message)) {
      return CommandOutcome::usage_error;
    }
  }
  // Like every GNU tool, --help and --version win over everything else on
  // the line that getopt_long accepted, operands included.
  if (help) return CommandOutcome::help;
  if (version) return CommandOutcome::version;
  for (int index = optind; index < argc; ++index) {
    if (*argv[index] == '\0') {
      message = program_line("invalid PATH ''");
      return CommandOutcome::usage_error;
    }
    options.paths.emplace_back(argv[index]);
  }
  if (options.paths.empty()) {
    message = program_line("missing PATH operand");
    return CommandOutcome::usage_error;
  }
  if (const std::string_view other = option_that_conflicts(options.output);
      !other.empty()) {
    message =
        program_line("options '--" + std::string(other) + "' and '--" +
                     (options.output.unstarted ? "unstarted" : "uncalled") +
                     "' are mutually exclusive");
    return CommandOutcome::usage_error;
  }
  if (const std::string problem = hierarchy_problem(options.output);
      !problem.empty()) {
    message = program_line(problem);
    return CommandOutcome::usage_error;
  }
  const OutputFormat* format = find_output_format(options.output.format);
  const std::uint32_t refused =
      filters_asked(options.output) & ~format->filters;
  if (refused != 0) {
    const auto filter = static_cast<FormatFilter>(refused & (~refused + 1));
    message = program_line(
        "option '--" + std::string(filter_option(filter)) +
        "' does not apply to '--format=" + std::string(format->name) + "'");
    return CommandOutcome::usage_error;
  }
  return CommandOutcome::run;
}

}  // namespace tabulon
