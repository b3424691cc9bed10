/*
 * Runs the command-line parser on made-up argument lists and compares the outcome, the options and
 * the full text of the error message with what is expected. The parse helper turns a list of
 * strings into an argv and returns all three results in one Parsed, so a test is mostly a list of
 * arguments and its expectations. Larger groups of cases sit in tables that one loop walks. The
 * parser runs many times in one process, so the tests rely on each run starting afresh, although
 * getopt_long keeps its position in global variables. The last tests hold the help text, the man
 * page and the parser's own tables against one another, so that none can drift alone.
 */
#include "command/options.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "render/output_format.h"
#include "tests/test_support.h"

namespace tabulon {
namespace {

// What one run of the parser gave back. A test looks at outcome first, since options are meant to
// be used when it is run, and message carries the reason when it is usage_error.
struct Parsed {
  CommandOutcome outcome = CommandOutcome::run;
  GraphOptions options;
  std::string message;
};

// Takes the list by value because the parser wants writable char pointers: they point into this
// private copy, which lives until the function returns.
Parsed parse(std::vector<std::string> arguments) {
  // The program name must go in before the pointers are collected. Inserting moves the strings,
  // and a short string keeps its characters inside the object itself, so pointers taken earlier
  // would dangle.
  arguments.insert(arguments.begin(), "tabulon-graph");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // argv ends with a null pointer, as it does in main, and the count passed below leaves it out:
  // for {"src"} the count is 2 while argv holds three pointers.
  argv.push_back(nullptr);
  Parsed parsed;
  parsed.outcome =
      parse_command_line(static_cast<int>(arguments.size()), argv.data(),
                         parsed.options, parsed.message);
  return parsed;
}

TEST(ParseCommandLine, DefaultsWithOnePath) {
  const Parsed parsed = parse({"src"});
  // ASSERT ends the test here if the parse failed, since the checks below would then only add
  // noise. The streamed message shows why the arguments were refused.
  ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
  const GraphOptions& options = parsed.options;
  EXPECT_EQ(std::vector<std::string>{"src"}, options.paths);
  EXPECT_EQ("calls", options.output.format);
  EXPECT_EQ(SourceFormat::automatic, options.read.format);
  // The extra parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the commas inside the braces. The single-item list above has no comma and does without
  // them.
  EXPECT_EQ((std::vector<std::string>{"cbl", "cob", "cobol", "pco", "cbx"}),
            options.extensions);
  // 0 stands for "no -j given". It cannot be confused with a request, because an explicit -j 0 is
  // a usage error.
  EXPECT_EQ(0u, options.jobs);
  // In the same way "" means that no -o was given, as an empty file name is refused.
  EXPECT_EQ("", options.output_file);
  EXPECT_FALSE(options.quiet);
  EXPECT_FALSE(options.read.debug_lines);
}

// A list typed with blanks after its commas means what it says: .cob is
// not dropped.
TEST(ParseCommandLine, ExtensionListTakesBlanksAroundItems) {
  // The value splits at its commas into "cbl", " cob " and "\t.CPY". Each item then loses its
  // surrounding blanks and leading dot and is put in lower case, which gives cbl, cob and cpy. The
  // list replaces the five default extensions rather than adding to them.
  const Parsed parsed = parse({"--ext=cbl, cob ,\t.CPY", "src"});
  ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
  EXPECT_EQ((std::vector<std::string>{"cbl", "cob", "cpy"}),
            parsed.options.extensions);
}

TEST(ParseCommandLine, ExcludeIsRepeatable) {
  // One pattern is a separate argument and the other is joined by "=", with the path between them.
  // Both must land in one list, in command-line order and with their text unchanged.
  const Parsed parsed =
      parse({"--exclude", "old", "src", "--exclude=*/test/*"});
  ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
  EXPECT_EQ((std::vector<std::string>{"old", "*/test/*"}),
            parsed.options.excludes);
}

TEST(ParseCommandLine, EveryOptionInBothSpellings) {
  // The operands a.cbl and dir stand among the options on purpose: an operand must not end option
  // parsing, and its neighbours must not be taken for its value. Options that take a value appear
  // with it joined and separate.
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
  // The separate -I, the long form and the joined -I all feed the same list, and the order is that
  // of the command line, not grouped by spelling.
  EXPECT_EQ((std::vector<std::string>{"copy1", "copy2", "copy3"}),
            options.read.copy_directories);
  EXPECT_EQ((std::vector<std::string>{"cbl", "cpy"}), options.extensions);
  EXPECT_EQ("json", options.output.format);
  // Program names keep the case they were typed in, unlike the extensions above, which are put in
  // lower case.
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
  // These listings need parses of their own, because --uncalled and --unused-copybooks exclude
  // each other as well as the call filters used above.
  const Parsed uncalled = parse({"--uncalled", "--format=dot", "dir"});
  ASSERT_EQ(CommandOutcome::run, uncalled.outcome) << uncalled.message;
  EXPECT_TRUE(uncalled.options.output.uncalled);
  EXPECT_FALSE(uncalled.options.output.unused_copybooks);
  const Parsed unused =
      parse({"--unused-copybooks", "--format=dot", "--cluster", "dir"});
  ASSERT_EQ(CommandOutcome::run, unused.outcome) << unused.message;
  EXPECT_TRUE(unused.options.output.unused_copybooks);
  EXPECT_FALSE(unused.options.output.uncalled);
}

TEST(ParseCommandLine, ValuesOfEachFormatOption) {
  struct Case {
    std::string argument;
    std::string_view format;
  };
  // The format tree is not in this table because it is accepted only together with exactly one of
  // --callers and --callees.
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

TEST(ParseCommandLine, ValuesOfTheHierarchyOptions) {
  struct Case {
    std::vector<std::string> arguments;
    // 1 is the value when --depth is not given, and 0 stands for "all". A number too large for the
    // type, such as the twenty nines below, also becomes 0 instead of an error, while a typed 0 is
    // refused.
    unsigned depth;
    // Empty when no --kind is given. Repeats are dropped and the first position counts, so
    // xctl,call,xctl gives xctl, call. A second --kind replaces the first, so link and then
    // malformed leaves only malformed, whereas a repeated --callers adds to its list.
    std::vector<CallKind> kinds;
  };
  const Case cases[] = {
      {{"--callers=A", "x"}, 1, {}},
      {{"--callers=A", "--depth=3", "x"}, 3, {}},
      {{"--callees=A", "--depth", "all", "x"}, 0, {}},
      {{"--callees=A", "--depth=99999999999999999999", "x"}, 0, {}},
      {{"--kind=xctl,call,xctl", "x"}, 1, {CallKind::xctl, CallKind::call}},
      {{"--kind=link", "--kind=malformed", "x"}, 1, {CallKind::malformed}},
  };
  for (const Case& c : cases) {
    // Labels a failure with the row's second argument, so each row needs at least two.
    SCOPED_TRACE(c.arguments[1]);
    const Parsed parsed = parse(c.arguments);
    ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
    EXPECT_EQ(c.depth, parsed.options.output.depth);
    EXPECT_EQ(c.kinds, parsed.options.output.kinds);
  }
  EXPECT_EQ(CommandOutcome::run,
            parse({"--format=tree", "--callees=A", "x"}).outcome);
  const Parsed dot =
      parse({"--format=dot", "--cluster", "--show=copybook,system", "x"});
  ASSERT_EQ(CommandOutcome::run, dot.outcome) << dot.message;
  EXPECT_TRUE(dot.options.output.cluster);
  EXPECT_TRUE(dot.options.output.show_system);
  EXPECT_TRUE(dot.options.output.show_copybooks);
  // Naming one item of --show must switch on that item alone. The parse above names both, so it
  // could not tell the two flags apart.
  const Parsed copybooks = parse({"--format=dot", "--show=copybook", "x"});
  EXPECT_FALSE(copybooks.options.output.show_system);
  EXPECT_TRUE(copybooks.options.output.show_copybooks);
}

TEST(ParseCommandLine, DoubleDashEndsTheOptions) {
  // Without the "--", -o would take --help as its file name. After it, both are plain paths, and
  // the -q before it still counts as an option.
  const Parsed parsed = parse({"-q", "--", "-o", "--help"});
  ASSERT_EQ(CommandOutcome::run, parsed.outcome) << parsed.message;
  EXPECT_EQ((std::vector<std::string>{"-o", "--help"}), parsed.options.paths);
  EXPECT_EQ("", parsed.options.output_file);
}

TEST(ParseCommandLine, HelpAndVersionWinOverOperandsAndOptions) {
  EXPECT_EQ(CommandOutcome::help, parse({"--help"}).outcome);
  // A request for help is honoured after other options and operands too. The parse above has no
  // path at all, which shows that help is answered before the missing operand is complained about.
  EXPECT_EQ(CommandOutcome::help, parse({"-q", "src", "--help"}).outcome);
  EXPECT_EQ(CommandOutcome::version, parse({"--version"}).outcome);
  // Long options may be shortened to any unambiguous prefix, and --vers fits only --version.
  EXPECT_EQ(CommandOutcome::version, parse({"--vers"}).outcome);
}

TEST(ParseCommandLine, JobsAboveTheLimitUseTheLimit) {
  EXPECT_EQ(1u, parse({"-j", "1", "x"}).options.jobs);
  // Too many jobs is not an error: the number is lowered to the limit. The next check uses a
  // number that overflows 64 bits, which must end at the limit as well and not wrap round to a
  // small count.
  EXPECT_EQ(JOBS_LIMIT, parse({"-j", "100000", "x"}).options.jobs);
  EXPECT_EQ(JOBS_LIMIT,
            parse({"--jobs=99999999999999999999999", "x"}).options.jobs);
}

TEST(ParseCommandLine, UsageErrorsNameWhatIsWrong) {
  // One refused command line and the exact text it must produce, from the program name that parse
  // puts in argv[0] to the closing line end.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Messages name the long option in full however it was typed: -j 0 is reported as '--jobs' and
  // --qui=yes as '--quiet'. Unlike extensions, format names are case-sensitive, so JSON is
  // refused. When several rules are broken, the rows also fix which one is reported: --uncalled
  // with --missing and --callers=A names '--missing', whatever the order of the arguments.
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
       "'json', 'tree'\n"},
      {{"--format=JSON", "src"},
       "tabulon-graph: invalid argument 'JSON' for '--format'; valid "
       "arguments are 'calls', 'edges', 'matrix', 'quickfix', 'dot', "
       "'json', 'tree'\n"},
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
       "'json', 'tree'\n"},
      // The hierarchy options.
      {{"--kind=call,lnk", "src"},
       "tabulon-graph: invalid argument 'lnk' for '--kind'; valid arguments "
       "are 'call', 'link', 'xctl', 'malformed', 'function', 'transid', "
       "'exec', 'starts', 'copy'\n"},
      {{"--kind=", "src"},
       "tabulon-graph: invalid argument '' for '--kind'; valid arguments "
       "are 'call', 'link', 'xctl', 'malformed', 'function', 'transid', "
       "'exec', 'starts', 'copy'\n"},
      {{"--depth=0", "--callers=A", "src"},
       "tabulon-graph: invalid argument '0' for '--depth'; a positive whole "
       "number or 'all' is needed\n"},
      {{"--depth=-1", "--callers=A", "src"},
       "tabulon-graph: invalid argument '-1' for '--depth'; a positive "
       "whole number or 'all' is needed\n"},
      {{"--depth=2x", "--callers=A", "src"},
       "tabulon-graph: invalid argument '2x' for '--depth'; a positive "
       "whole number or 'all' is needed\n"},
      {{"--depth=2", "src"},
       "tabulon-graph: '--depth' needs one of '--callers' and '--callees'\n"},
      {{"--depth=all", "--callers=A", "--callees=B", "src"},
       "tabulon-graph: '--depth' needs one of '--callers' and '--callees'\n"},
      {{"--format=tree", "src"},
       "tabulon-graph: '--format=tree' needs one of '--callers' and "
       "'--callees'\n"},
      {{"--format=tree", "--callers=A", "--callees=B", "src"},
       "tabulon-graph: '--format=tree' needs one of '--callers' and "
       "'--callees'\n"},
      {{"--format=tree", "--callers=A", "--missing", "src"},
       "tabulon-graph: option '--missing' does not apply to "
       "'--format=tree'\n"},
      {{"--format=tree", "--callers=A", "--unresolved", "src"},
       "tabulon-graph: option '--unresolved' does not apply to "
       "'--format=tree'\n"},
      {{"--cluster", "src"},
       "tabulon-graph: option '--cluster' does not apply to "
       "'--format=calls'\n"},
      {{"--format=json", "--show=system", "src"},
       "tabulon-graph: option '--show' does not apply to "
       "'--format=json'\n"},
      {{"--format=dot", "--show=system,programs", "src"},
       "tabulon-graph: invalid argument 'programs' for '--show'; valid "
       "arguments are 'system', 'copybook'\n"},
      {{"--kind=call", "--uncalled", "src"},
       "tabulon-graph: options '--kind' and '--uncalled' are mutually "
       "exclusive\n"},
      // --unused-copybooks lists copybook files: neither a call filter
      // nor another list applies to it.
      {{"--unused-copybooks", "--callers=A", "src"},
       "tabulon-graph: options '--callers' and '--unused-copybooks' are "
       "mutually exclusive\n"},
      {{"--kind=copy", "--unused-copybooks", "src"},
       "tabulon-graph: options '--kind' and '--unused-copybooks' are "
       "mutually exclusive\n"},
      {{"--unused-copybooks", "--missing", "src"},
       "tabulon-graph: options '--missing' and '--unused-copybooks' are "
       "mutually exclusive\n"},
      {{"--unstarted", "--unused-copybooks", "src"},
       "tabulon-graph: options '--unstarted' and '--unused-copybooks' are "
       "mutually exclusive\n"},
      {{"--unused-copybooks", "--uncalled", "--callers=A", "src"},
       "tabulon-graph: options '--uncalled' and '--unused-copybooks' are "
       "mutually exclusive\n"},
      {{"--format=tree", "--callers=A", "--unu", "src"},
       "tabulon-graph: options '--callers' and '--unused-copybooks' are "
       "mutually exclusive\n"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.arguments);
    // EXPECT rather than ASSERT, so that one bad row does not hide the rows after it and its wrong
    // message is still shown.
    EXPECT_EQ(CommandOutcome::usage_error, parsed.outcome);
    EXPECT_EQ(c.message, parsed.message);
  }
}

// The long options of a text: "--name" wherever it stands, in a man page's
// source too, where each hyphen is written "\-".
std::set<std::string> long_options_in(std::string text) {
  // Dropping the backslashes turns the man page's "\-\-format" into "--format", so one search
  // serves both kinds of text.
  std::erase(text, '\\');
  // A set, because an option may be mentioned several times and in a different order in each text.
  std::set<std::string> names;
  for (std::size_t at = text.find("--"); at != std::string::npos;
       at = text.find("--", at + 2)) {
    std::size_t end = at + 2;
    // The name runs over lower-case letters and hyphens, so "--source-format=free" yields
    // "--source-format". The bound is tested first, as a name may end the text.
    while (end < text.size() &&
           ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) {
      ++end;
    }
    // Skips a bare "--", which has no name after it, and rules made of three or more hyphens. The
    // length test comes first, so text[at + 2] is read only when it exists.
    if (end > at + 2 && text[at + 2] != '-') {
      names.insert(text.substr(at, end - at));
    }
  }
  return names;
}

// The man page's section from ".SH TITLE" to the next ".SH".
std::string man_section(std::string_view title) {
  const std::string page = testing::read_file(TABULON_MAN_PAGE);
  // The line end is part of the search, so a heading that merely begins with the title does not
  // match.
  const std::size_t start = page.find(".SH " + std::string(title) + "\n");
  // ASSERT cannot be used in a function that returns a value, so the failure is recorded here and
  // the next line leaves by hand.
  EXPECT_NE(std::string::npos, start) << title;
  if (start == std::string::npos) return "";
  // Searching from start + 1 steps past this section's own heading. For the last section find
  // returns npos, and substr cuts the huge length down to the end of the page. The line end before
  // the next heading is not part of the result.
  return page.substr(start, page.find("\n.SH ", start + 1) - start);
}

// --help, the parser and the man page's OPTIONS agree on the long options:
// one added to the parser but not to the help or the man page, or named in
// the help but not accepted, fails here.
TEST(HelpText, NamesTheOptionsTheParserTakesAndTheManPageDocuments) {
  const std::set<std::string> in_help =
      long_options_in(std::string(help_text()));
  // Equality of the sets catches a difference in either direction.
  EXPECT_EQ(long_options_in(man_section("OPTIONS")), in_help);
  for (const std::string& option : in_help) {
    SCOPED_TRACE(option);
    // The "=x" lets one form of call probe every option. A flag answers that it allows no argument
    // and --format that x is invalid, but either answer proves that the parser knows the name.
    // Only "unrecognized" counts as a failure.
    const Parsed parsed = parse({option + "=x", "p"});
    EXPECT_EQ(std::string::npos, parsed.message.find("unrecognized"))
        << parsed.message;
  }
  // Guards the loop above: if the parser's wording changed, the search for "unrecognized" would
  // find nothing and the loop would pass for any name.
  const Parsed unknown = parse({"--no-such-option", "p"});
  EXPECT_NE(std::string::npos, unknown.message.find("unrecognized"));
}

// Every format of the table is named in --help and has its entry under
// OUTPUT FORMATS; the help's lines fit a terminal.
TEST(HelpText, ListsEveryFormatAndFitsEightyColumns) {
  const std::string help(help_text());
  const std::string formats = man_section("OUTPUT FORMATS");
  for (const OutputFormat& format : output_formats()) {
    SCOPED_TRACE(format.name);
    EXPECT_NE(std::string::npos, help.find(std::string(format.name)));
    // The entry must be a tagged paragraph with the name alone on its .B line, so a mention of the
    // format in running text does not count.
    EXPECT_NE(std::string::npos,
              formats.find(".TP\n.B " + std::string(format.name) + "\n"));
    // --callers=A is there for the tree format, which is refused without it; the other formats
    // accept it too. An empty message means that the parser had nothing to object to.
    EXPECT_TRUE(
        parse({"--format=" + std::string(format.name), "--callers=A", "p"})
            .message.empty());
  }
  std::size_t start = 0;
  // start is the first character of a line and end its line end. The step moves start first,
  // because the search for the next line end begins there.
  for (std::size_t end = help.find('\n'); end != std::string::npos;
       start = end + 1, end = help.find('\n', start)) {
    // The length leaves out the line end, so 79 keeps the last of eighty columns free.
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
  // After the loop start is one past the last line end, which equals the size only if nothing
  // follows it. For "a\nbc" start would be 2 and the size 4, and the check would fail.
  EXPECT_EQ(help.size(), start);  // the last line ends too
}

}  // namespace
}  // namespace tabulon
