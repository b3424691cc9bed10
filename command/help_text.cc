// The --help and --version texts of tabulon-graph (command/options.h
// declares them). The formats' lines come from the format table, so a new
// format shows in the help by its row alone.
#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "command/options.h"  // declares help_text and version_text
#include "render/output_format.h"

namespace tabulon {

// The adjacent literals join at compile time, so TABULON_VERSION must be a macro that expands to a
// string literal. The view points at static storage and stays valid for the whole run.
std::string_view version_text() {
  return "tabulon-graph (TABULON) " TABULON_VERSION "\n";
}

namespace {

// The help text around the --format line, which lists the rows of the
// format table.
constexpr std::string_view HELP_BEFORE_FORMATS{
    R"(Usage: tabulon-graph [OPTION]... PATH...
Show the call graph of a COBOL source tree: every CALL, EXEC CICS LINK and
EXEC CICS XCTL of the programs under each PATH, with file, line and column.

PATH is a source file or a directory. Directories are walked recursively
(symbolic links to directories are not followed, hidden entries skipped);
a file in one is a source when its extension is .cbl, .cob, .cobol, .pco
or .cbx, in any case. A file named as PATH is always a source.
Files .jcl, .prc and .proc are batch jobs and PROCs (JCL), .csd files
CICS definitions (DFHCSDUP input): their steps and transactions start
programs.

Reading:
  -I, --copy-dir=DIR        search copybooks in DIR, after the including
                              file's own directory (repeatable, in order)
      --no-tree-copybooks   search no more than those: not the folders of
                              the PATHs that hold a .cpy or .copy file
      --ext=LIST            source extensions in directories, comma
                              separated (replaces the list above)
      --jcl-ext=LIST        more extensions of JCL files (besides .jcl,
                              .prc, .proc; .csd is DFHCSDUP input)
      --proc-dir=DIR        PROC and INCLUDE members in DIR, every file
                              by its name (repeatable, after the tree's)
      --exclude=PATTERN     leave out what the walk finds whose name or
                              path matches the shell PATTERN (repeatable)
      --source-format=FORMAT  fixed, free or auto (default: auto, decided
                              for each file from its own text)
      --debug-lines         read debugging lines (D in column 7, >>D) as
                              code
      --define=NAME=VALUE   NAME is defined, with VALUE, for >>IF
                              (repeatable; as the compiler would be told)
      --system=LIST         names the runtime supplies besides the
                              built-in ones (CICS, LE, DB2, IMS, MQ): names
                              and PREFIX* patterns, comma separated
                              (repeatable); their calls are not missing
      --system-file=FILE    the same, one or more a line, # comments
      --no-system-names     forget the built-in names

Output:
)"};
// Starts in the middle of the Output section, directly after the --format entry, which brings its
// own line end. The heading "Run:" on a line of its own is also the mark help_text() searches for,
// so renaming it here means changing the search there.
constexpr std::string_view HELP_AFTER_FORMATS{
    R"(      --callers=NAME        keep only the calls to program NAME: who
                              calls it (repeatable; any case)
      --callees=NAME        keep only the calls made by program NAME:
                              what it calls (repeatable; any case)
      --unresolved          keep only calls whose target is not known
      --missing             list called names that no program of the tree
                              defines, with their callers
      --uncalled            list the programs that nothing calls (alone:
                              no call filter or --missing with it), and
                              what job step or transaction starts each
      --unstarted           list only those that nothing starts either
      --unused-copybooks    list the copybook files (.cpy, .copy) under
                              the PATHs that no COPY read (alone, as
                              --uncalled)
      --kind=LIST           keep only the calls of these kinds, comma
                              separated (call, link, xctl, copy, ...)
      --depth=N             follow --callers or --callees N steps, to the
                              callers' callers (default 1; 'all': no bound)
      --cluster             dot: group the programs by folder
      --show=LIST           dot: draw system names and copybooks too
                              (system, copybook; left out by default)
  -o, --output=FILE         write to FILE, replacing it whole, instead of
                              standard output
      --replace-on-failure  replace FILE also when a source could not be
                              read (it is left as it was by default)

Run:
  -j, --jobs=N              read with N threads (default: one per
                              processor this process may run on)
  -q, --quiet               no progress line and no summary on stderr
      --help                display this help and exit
      --version             output version information and exit

Exit status: 0 on success (warnings allowed), 1 when a source could not
be read or the output could not be written, 2 on a usage error.

Examples:
  tabulon-graph -I copy src            every call under src, as CSV
  tabulon-graph --format=quickfix src > calls.txt && vim -q calls.txt
  tabulon-graph --callers=PAYCALC src  who calls PAYCALC
  tabulon-graph --format=dot src | dot -Tsvg > graph.svg

See tabulon-graph(1) for the rules it reads COBOL by and every format.
)"};

// Where an option's description starts, and where a line of it wraps.
constexpr std::string_view HELP_FORMAT_OPTION{"      --format=FORMAT       "};
// Wrapped lines go two columns deeper than the first line, whose description starts after the 28
// characters of HELP_FORMAT_OPTION.
constexpr std::size_t HELP_INDENT = 30;
// The longest line allowed, indent included and line end not counted.
constexpr std::size_t HELP_WIDTH = 75;

// "      --format=FORMAT       calls (default), edges, ... or json", the
// names wrapped as the other descriptions are.
std::string format_option_help() {
  const std::span<const OutputFormat> formats = output_formats();
  // The whole list is joined into one line first and wrapped afterwards, so the separators need no
  // thought about line ends.
  std::string list;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // The last name is joined with "or": three rows a, b and c give "a (default), b or c". A table
    // of one row gets no separator.
    if (i > 0) list += i + 1 == formats.size() ? " or " : ", ";
    list += formats[i].name;
    // The label goes by position, so putting another row at the front of the table moves it to
    // that format.
    if (i == 0) list += " (default)";
  }
  std::string text(HELP_FORMAT_OPTION);
  // Offset in `text` where the current line begins. It starts at 0, before the option's name,
  // because that prefix takes up part of the width too.
  std::size_t line_start = 0;
  // The prefix already ends in spaces, so the first word follows it without a separator and is not
  // wrapped.
  bool first_word = true;
  for (std::size_t at = 0; at < list.size();) {
    // Words end at spaces only, so a comma stays attached to the name or "(default)" before it and
    // cannot start a line.
    std::size_t end = list.find(' ', at);
    if (end == std::string::npos) end = list.size();
    const std::string_view word = std::string_view(list).substr(at, end - at);
    // The 1 is the space that would precede the word. On a line of 70 characters a word of 4 makes
    // 75 and stays, while one of 5 makes 76 and goes to the next line.
    if (!first_word &&
        text.size() - line_start + 1 + word.size() > HELP_WIDTH) {
      text += '\n';
      line_start = text.size();
      text.append(HELP_INDENT, ' ');
    } else if (!first_word) {
      text += ' ';
    }
    // `word` is a view into `list`, not into `text`, so it survives any reallocation that
    // appending causes.
    text += word;
    first_word = false;
    // Steps over the space. After the last word `at` becomes list.size() + 1, which ends the loop
    // as well.
    at = end + 1;
  }
  return text + '\n';
}

}  // namespace

// "Formats:" and a line per row of the format table, its help line
// after the name: "  calls     CSV, one row per call".
std::string format_list_help() {
  // A first pass finds the longest name, so that the help column lines up whatever rows the table
  // has.
  std::size_t width = 0;
  for (const OutputFormat& format : output_formats()) {
    width = std::max(width, format.name.size());
  }
  std::string text = "Formats:\n";
  for (const OutputFormat& format : output_formats()) {
    text += "  ";
    text += format.name;
    // Pads to two spaces past the longest name: if that has 8 characters, "calls" gets 8 + 2 - 5 =
    // 5 spaces. The subtraction cannot wrap below zero because `width` is the maximum over the
    // same rows.
    text.append(width + 2 - format.name.size(), ' ');
    text += format.help;
    text += '\n';
  }
  // The second line end leaves a blank line between the list and the heading that follows it.
  return text + '\n';
}

// The text is put together once, on the first call, and kept in a function-local static, whose
// initialization the language makes safe between threads. The returned view refers to that string,
// so callers need not copy it.
std::string_view help_text() {
  // The list of formats stands between the output options and the run's.
  static const std::string text = [] {
    std::string after(HELP_AFTER_FORMATS);
    // The match begins at the line end of the blank line above "Run:", so `run` + 1 is the "R" and
    // the list goes in between that blank line and the heading. Without a match, npos + 1 would
    // wrap to 0 and the list would land right after the --format entry.
    const std::size_t run = after.find("\nRun:\n");
    after.insert(run + 1, format_list_help());
    return std::string(HELP_BEFORE_FORMATS) + format_option_help() + after;
  }();
  return text;
}

}  // namespace tabulon
