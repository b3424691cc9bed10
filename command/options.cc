// command/options.cc: what each option of tabulon-graph's command line
// means, and the parse of a whole line (see command/options.h).
//
// The table getopt_long reads is command/option_table.h, the messages for
// what it refuses command/refused_options.h, the reading of each value
// command/option_values.h and the combinations that cannot run
// command/option_checks.h.
#include "command/options.h"

#include <getopt.h>

#include "command/message_text.h"
#include "command/option_checks.h"
#include "command/option_table.h"
#include "command/option_values.h"
#include "command/refused_options.h"

namespace tabulon {
namespace {

// Handles one option that getopt_long accepted; false with `message` set
// when its value is refused.
bool take_option(int value, const char* argument, GraphOptions& options,
                 std::string& message) {
  // For an option declared no_argument, `argument` is null, so those cases must not read it.
  switch (value) {
    case 'I':
      options.read.copy_directories.emplace_back(argument);
      return true;
    case EXT:
      // parse_extensions clears the list before filling it, so the defaults go and, with several
      // --ext, the last one wins. A refused value can leave the list half filled, which is
      // harmless only because the parse ends there.
      if (const std::string_view wrong =
              parse_extensions(argument, options.extensions);
          !wrong.empty()) {
        message = invalid_argument(argument, "ext", wrong);
        return false;
      }
      return true;
    case JCL_EXT: {
      // Parsed into a list of its own because parse_extensions clears what it is given: reading
      // straight into jcl_extensions would drop the entries already there. Repeated --jcl-ext
      // options therefore add up, unlike --ext.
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
      // Sets both flags, as --unstarted is a narrower form of --uncalled. The combination check
      // looks at unstarted first, so its message names the option that was typed.
      options.output.uncalled = true;
      options.output.unstarted = true;
      return true;
    case UNUSED_COPYBOOKS:
      options.output.unused_copybooks = true;
      return true;
    case KIND:
      // Each --kind starts its list afresh, so the last one given counts; --show below only turns
      // flags on, so several of them add up.
      return parse_kinds(argument, options.output.kinds, message);
    case CLUSTER:
      options.output.cluster = true;
      return true;
    case SHOW:
      return parse_show(argument, options.output, message);
    case DEPTH:
      // "all" is stored as 0. A depth of 1 is what the combination checks take as not given, so
      // --depth=1 passes them even without --callers or --callees.
      if (!parse_depth(argument, options.output.depth)) {
        message = invalid_argument(
            argument, "depth", "a positive whole number or 'all' is needed");
        return false;
      }
      return true;
    case SOURCE_FORMAT:
      return take_source_format(argument, options.read.format, message);
    case DEBUG_LINES:
      options.read.debug_lines = true;
      return true;
    case SYSTEM: {
      // `checked` is thrown away: it serves only to refuse a bad pattern while the command line is
      // being read. What is kept is the text, from which the run builds its names later.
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
      // Splits at the first '=' only: "A=B=C" defines A as "B=C". Without any '=', substr takes
      // the whole text as the name and the value is empty, so "A" is accepted while "=B" is
      // refused.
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
    // HELP and VERSION end up here: parse_command_line has noted them before the call, and they
    // set nothing in the options.
    default:
      return true;
  }
}

}  // namespace

// On usage_error, `options` keeps whatever was read before the refusal, and for help or version
// the PATHs are not read at all, so only CommandOutcome::run leaves it fit for use.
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
    // optind is the index of the next element to scan, so after "--bogus" in argv[1] it is 2 and
    // this picks argv[1]. The bounds keep the index inside argv.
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
    // Only noted, not returned at once, so that a bad option later on the line is still a usage
    // error.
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
  // getopt_long has moved the operands behind the options by now, keeping their order: "a.cbl -q
  // b.cbl" leaves a.cbl and b.cbl from optind on.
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
  // Checked last, because options come in any order and only the whole line shows which ones meet.
  if (const std::string problem = combination_problem(options.output);
      !problem.empty()) {
    message = problem;
    return CommandOutcome::usage_error;
  }
  return CommandOutcome::run;
}

}  // namespace tabulon
