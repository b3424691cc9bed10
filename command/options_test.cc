#include "command/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabulon {
namespace {

struct Parsed {
  CommandOutcome outcome = CommandOutcome::run;
  GraphOptions options;
  std::string message;
};

Parsed parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "tabulon-graph");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  Parsed parsed;
  parsed.outcome =
      parse_command_line(static_cast<int>(arguments.size()), argv.data(),
                         parsed.options, parsed.message);
  return parsed;
}

TEST(ParseCommandLine, DefaultsWithOnePath) {
  const Parsed parsed = parse({"src"});
  ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
  const GraphOptions& options = parsed.options;
  EXPECT_EQ(std::vector<std::string>{"src"}, options.paths);
  EXPECT_EQ("calls", options.output.format);
  EXPECT_EQ(SourceFormat::automatic, options.read.format);
  EXPECT_EQ((std::vector<std::string>{"cbl", "cob", "cobol", "pco", "cbx"}),
            options.extensions);
  EXPECT_EQ(0u, options.jobs);
  EXPECT_EQ("", options.output_file);
  EXPECT_FALSE(options.quiet);
  EXPECT_FALSE(options.read.debug_lines);
}

// A list typed with blanks after its commas means what it says: .cob is
// not dropped.
TEST(ParseCommandLine, ExtensionListTakesBlanksAroundItems) {
  const Parsed parsed = parse({"--ext=cbl, cob ,\t.CPY", "src"});
  ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
  EXPECT_EQ((std::vector<std::string>{"cbl", "cob", "cpy"}),
            parsed.options.extensions);
}

TEST(ParseCommandLine, ExcludeIsRepeatable) {
  const Parsed parsed =
      parse({"--exclude", "old", "src", "--exclude=*/test/*"});
  ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
  EXPECT_EQ((std::vector<std::string>{"old", "*/test/*"}),
            parsed.options.excludes);
}

TEST(ParseCommandLine, EveryOptionInBothSpellings) {
  const Parsed parsed = parse({"-I",
                               "copy1",
                               "a.cbl",
                               "--copy-dir=copy2",
                               "-Icopy3",
                               "--ext",
                               "CBL,.Cpy",
                               "--format=json",
                               "--callers",
                               "PGMA",
                               "--callers=pgmb",
                               "--callees",
                               "X",
                               "--unresolved",
                               "--missing",
                               "--source-format",
                               "free",
                               "--debug-lines",
                               "-o",
                               "out.csv",
                               "-j4",
                               "-q",
                               "dir"});
  ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
  const GraphOptions& options = parsed.options;
  EXPECT_EQ((std::vector<std::string>{"copy1", "copy2", "copy3"}),
            options.read.copy_directories);
  EXPECT_EQ((std::vector<std::string>{"cbl", "cpy"}), options.extensions);
  EXPECT_EQ("json", options.output.format);
  EXPECT_EQ((std::vector<std::string>{"PGMA", "pgmb"}), options.output.callers);
  EXPECT_EQ(std::vector<std::string>{"X"}, options.output.callees);
  EXPECT_TRUE(options.output.unresolved_only);
  EXPECT_TRUE(options.output.missing);
  EXPECT_FALSE(options.output.uncalled);
  EXPECT_EQ(SourceFormat::free, options.read.format);
  EXPECT_TRUE(options.read.debug_lines);
  EXPECT_EQ("out.csv", options.output_file);
  EXPECT_EQ(4u, options.jobs);
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ((std::vector<std::string>{"a.cbl", "dir"}), options.paths);
  const Parsed uncalled = parse({"--uncalled", "--format=dot", "dir"});
  ASSERT_EQ(CommandOutcome::run, uncalled.outcome) << uncalled.message;
  EXPECT_TRUE(uncalled.options.output.uncalled);
}

TEST(ParseCommandLine, ValuesOfEachFormatOption) {
  struct Case {
    std::string argument;
    std::string_view format;
  };
  const Case cases[] = {
      {"--format=calls", "calls"},
      {"--format=edges", "edges"},
      {"--format=matrix", "matrix"},
      {"--format=quickfix", "quickfix"},
      {"--format=dot", "dot"},
      {"--form=json", "json"},  // an unambiguous abbreviation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const Parsed parsed = parse({c.argument, "x"});
    ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
    EXPECT_EQ(c.format, parsed.options.output.format);
  }
  EXPECT_EQ(SourceFormat::fixed,
            parse({"--source-format=fixed", "x"}).options.read.format);
  EXPECT_EQ(SourceFormat::automatic,
            parse({"--source-format=auto", "x"}).options.read.format);
}

TEST(ParseCommandLine, DoubleDashEndsTheOptions) {
  const Parsed parsed = parse({"-q", "--", "-o", "--help"});
  ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
  EXPECT_EQ((std::vector<std::string>{"-o", "--help"}), parsed.options.paths);
  EXPECT_EQ("", parsed.options.output_file);
}

TEST(ParseCommandLine, HelpAndVersionWinOverOperandsAndOptions) {
  EXPECT_EQ(CommandOutcome::help, parse({"--help"}).outcome);
  EXPECT_EQ(CommandOutcome::help, parse({"-q", "src", "--help"}).outcome);
  EXPECT_EQ(CommandOutcome::version, parse({"--version"}).outcome);
  EXPECT_EQ(CommandOutcome::version, parse({"--vers"}).outcome);
}

TEST(ParseCommandLine, JobsAboveTheLimitUseTheLimit) {
  EXPECT_EQ(1u, parse({"-j", "1", "x"}).options.jobs);
  EXPECT_EQ(JOBS_LIMIT, parse({"-j", "100000", "x"}).options.jobs);
  EXPECT_EQ(JOBS_LIMIT,
            parse({"--jobs=99999999999999999999999", "x"}).options.jobs);
}

TEST(ParseCommandLine, UsageErrorsNameWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{}, "tabulon-graph: missing PATH operand\n"},
      {{"-q"}, "tabulon-graph: missing PATH operand\n"},
      {{"-x", "src"}, "tabulon-graph: invalid option -- 'x'\n"},
      {{"-qz", "src"}, "tabulon-graph: invalid option -- 'z'\n"},
      // The group is refused before getopt_long moves past it, so the
      // argument before it must not be taken for the one refused.
      {{"--format=json", "-zq", "src"},
       "tabulon-graph: invalid option -- 'z'\n"},
      {{"--quiet", "-zq", "src"}, "tabulon-graph: invalid option -- 'z'\n"},
      {{"--frobnicate", "src"},
       "tabulon-graph: unrecognized option '--frobnicate'\n"},
      {{"--frob=1", "src"}, "tabulon-graph: unrecognized option '--frob=1'\n"},
      {{"--call", "X", "src"},
       "tabulon-graph: option '--call' is ambiguous; possibilities: "
       "'--callers' '--callees'\n"},
      {{"--quiet=yes", "src"},
       "tabulon-graph: option '--quiet' doesn't allow an argument\n"},
      {{"--qui=yes", "src"},
       "tabulon-graph: option '--quiet' doesn't allow an argument\n"},
      {{"src", "-o"}, "tabulon-graph: option requires an argument -- 'o'\n"},
      {{"src", "--format"},
       "tabulon-graph: option '--format' requires an argument\n"},
      {{"src", "--output"},
       "tabulon-graph: option '--output' requires an argument\n"},
      {{"--format=xml", "src"},
       "tabulon-graph: invalid argument 'xml' for '--format'; valid "
       "arguments are 'calls', 'edges', 'matrix', 'quickfix', 'dot', "
       "'json'\n"},
      {{"--format=JSON", "src"},
       "tabulon-graph: invalid argument 'JSON' for '--format'; valid "
       "arguments are 'calls', 'edges', 'matrix', 'quickfix', 'dot', "
       "'json'\n"},
      {{"--source-format", "tab", "src"},
       "tabulon-graph: invalid argument 'tab' for '--source-format'; valid "
       "arguments are 'fixed', 'free', 'auto'\n"},
      {{"-j", "0", "src"},
       "tabulon-graph: invalid argument '0' for '--jobs'; a positive whole "
       "number is needed\n"},
      {{"-j", "-3", "src"},
       "tabulon-graph: invalid argument '-3' for '--jobs'; a positive whole "
       "number is needed\n"},
      {{"-j", "4x", "src"},
       "tabulon-graph: invalid argument '4x' for '--jobs'; a positive whole "
       "number is needed\n"},
      {{"--jobs=", "src"},
       "tabulon-graph: invalid argument '' for '--jobs'; a positive whole "
       "number is needed\n"},
      {{"--ext", "cbl,,cob", "src"},
       "tabulon-graph: invalid argument 'cbl,,cob' for '--ext'; an "
       "extension in the list is empty\n"},
      {{"--ext=", "src"},
       "tabulon-graph: invalid argument '' for '--ext'; an extension in the "
       "list is empty\n"},
      {{"--ext=cbl, ,cob", "src"},
       "tabulon-graph: invalid argument 'cbl, ,cob' for '--ext'; an "
       "extension in the list is empty\n"},
      {{"--ext=cbl,c ob", "src"},
       "tabulon-graph: invalid argument 'cbl,c ob' for '--ext'; an "
       "extension in the list holds a blank\n"},
      {{"--exclude=", "src"},
       "tabulon-graph: invalid argument '' for '--exclude'; a pattern is "
       "needed\n"},
      {{"--callers=", "src"},
       "tabulon-graph: invalid argument '' for '--callers'; a program name "
       "is needed\n"},
      {{"-o", "", "src"},
       "tabulon-graph: invalid argument '' for '--output'; a file name is "
       "needed\n"},
      {{"src", ""}, "tabulon-graph: invalid PATH ''\n"},
      // --uncalled lists programs: no call filter applies to it.
      {{"--missing", "--uncalled", "src"},
       "tabulon-graph: options '--missing' and '--uncalled' are mutually "
       "exclusive\n"},
      {{"--uncalled", "src", "--missing", "--callers=A"},
       "tabulon-graph: options '--missing' and '--uncalled' are mutually "
       "exclusive\n"},
      {{"--uncalled", "--callers=A", "src"},
       "tabulon-graph: options '--callers' and '--uncalled' are mutually "
       "exclusive\n"},
      {{"--callees", "A", "--uncalled", "src"},
       "tabulon-graph: options '--callees' and '--uncalled' are mutually "
       "exclusive\n"},
      {{"--unresolved", "--uncalled", "src"},
       "tabulon-graph: options '--unresolved' and '--uncalled' are "
       "mutually exclusive\n"},
      // Whatever bytes the argument holds, the message stays one line.
      {{"--format=a\nb\xff", "src"},
       "tabulon-graph: invalid argument 'a\\x0Ab\\xFF' for '--format'; "
       "valid arguments are 'calls', 'edges', 'matrix', 'quickfix', 'dot', "
       "'json'\n"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.arguments);
    EXPECT_EQ(CommandOutcome::usage_error, parsed.outcome);
    EXPECT_EQ(c.message, parsed.message);
  }
}

}  // namespace
}  // namespace tabulon
