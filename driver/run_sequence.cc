#include "driver/run_sequence.h"

#include <cassert>

#include "report/xrf_writer.h"
#include "scan/call_scanner.h"
#include "tables/ordering.h"

namespace tabulon {
namespace {

constexpr std::string_view BANNER_GAP{"  "};
constexpr std::string_view BANNER_RIGHTS{
    "(C) 2026 The TABULON developers. Free to use, copy and change."};
// Lines 2 and 3 are fields of 79 characters; show_line drops their fill.
constexpr std::string_view BANNER_CONTACTS[] = {
    "                              E-Mail    : tabulon@example.invalid",
    "                              Home Page : "
    "https://tabulon.example.invalid/",
};

constexpr std::string_view PROGRESS_START{">> "};
constexpr std::string_view PROGRESS_RUNNING{" is processing."};
constexpr std::string_view PROGRESS_DONE{" << complete."};
constexpr std::string_view NOT_OPEN_START{" >>> Terget File("};
constexpr std::string_view NOT_OPEN_MIDDLE{") is not OPEN ("};
constexpr std::string_view NOT_OPEN_END{")-"};
constexpr std::string_view OVER_LIMIT_TEXT{
    ">>>>> Files over the limit of 10, not read :"};
static_assert(SOURCE_FILE_LIMIT == 10, "the line above names the limit");
constexpr std::size_t OVER_LIMIT_DIGITS = 3;
constexpr std::size_t OVER_LIMIT_COUNT_LIMIT = 999;

void show_not_open_line(Console& console, const RunState& state) {
  ConsoleLine<NOT_OPEN_START.size() + SOURCE_NAME_LENGTH +
              NOT_OPEN_MIDDLE.size() + 2 + NOT_OPEN_END.size()>
      line;
  line << NOT_OPEN_START << state.source_file_name << NOT_OPEN_MIDDLE
       << state.last_file_status.code << NOT_OPEN_END;
  show_line(console, line.text());
}

void show_progress_start(Console& console, const RunState& state) {
  ConsoleLine<PROGRESS_START.size() + SOURCE_NAME_LENGTH +
              PROGRESS_RUNNING.size()>
      piece;
  piece << PROGRESS_START << state.source_file_name << PROGRESS_RUNNING;
  show_text(console, piece.text());
}

// After the tenth file: the files that the search would still yield are
// counted, not opened, so that a user who asks who calls a program learns
// that the answer leaves some out. The count stops at what three digits
// show.
void show_files_over_limit(Console& console, Run& run) {
  std::size_t count = 0;
  while (count < OVER_LIMIT_COUNT_LIMIT) {
    next_target_file(run.search, run.command.target_group, run.state.more_files,
                     console);
    if (console.stopped || !run.state.more_files) break;
    ++count;
  }
  if (count == 0) return;
  std::array<char, OVER_LIMIT_DIGITS> digits;
  put_decimal(digits, count);
  ConsoleLine<OVER_LIMIT_TEXT.size() + OVER_LIMIT_DIGITS> line;
  line << OVER_LIMIT_TEXT << digits;
  show_line(console, line.text());
}

void close_if_open(TextFile& file) {
  if (file.mode != OpenMode::closed) close_text_file(file);
}

// The per-file loop, then the ordering and the XRF file. Each found file
// is opened in the group's directory, read and closed before the next is
// asked for; a file that does not open gets its not-OPEN line and takes
// no place among the ten. Stops the run when the group matches nothing or
// the XRF file cannot be written; otherwise leaves the final line to the
// caller.
void process_source_files(Console& console, Run& run) {
  RunState& state = run.state;
  reset_tables(run.programs, run.names);
  while (state.more_files && run.programs.program_count < SOURCE_FILE_LIMIT) {
    next_target_file(run.search, run.command.target_group, state.more_files,
                     console);
    if (console.stopped) return;
    if (!state.more_files) break;

    move_text(state.source_file_name, run.search.found_file_name);
    // The path always fits: the group is at most 50 characters and a found
    // name at most 31.
    const bool fits = form_found_file_path(run.command.group_directory,
                                           run.search.found_file_name,
                                           state.source_file_path);
    assert(fits);
    (void)fits;
    open_text_input(run.source);
    state.last_file_status = run.source.status;
    if (run.source.status != STATUS_OK) {
      show_not_open_line(console, state);
      continue;
    }
    show_progress_start(console, state);
    add_program(run.programs, run.search.found_file_name);
    scan_source_file(run.reader, run.programs, run.names, console);
    close_text_file(run.source);
    state.last_file_status = run.source.status;
    show_line(console, PROGRESS_DONE);
  }
  if (state.more_files) show_files_over_limit(console, run);
  if (console.stopped) return;

  number_called_names(run.names, console);
  sort_programs(run.programs);
  std::array<char, DATE_LENGTH> date;
  take_current_date(console, date);
  const XrfRequest request{state.output_file_name, state.xrf_path,
                           state.tag_jump_requested, date};
  if (!write_xrf_file(run.xrf, run.xrf_replacement, request, run.programs,
                      run.names, console)) {
    stop_run(console, 1);
  }
}

// Shows ">>>>> Output File Name :" and the output file name as it was
// formed, without its trailing spaces, with a line end: the last line of
// a run that wrote its XRF file.
void show_output_file_name(Console& console, const RunState& state) {
  ConsoleLine<FINAL_LINE_TEXT.size() + OUTPUT_NAME_LENGTH> line;
  line << FINAL_LINE_TEXT << state.output_file_name;
  show_line(console, line.text());
}

}  // namespace

void show_banner(Console& console) {
  ConsoleLine<BANNER_TITLE.size() + BANNER_GAP.size() + BANNER_RIGHTS.size()>
      title;
  title << BANNER_TITLE << BANNER_GAP << BANNER_RIGHTS;
  show_line(console, title.text());
  for (const std::string_view line : BANNER_CONTACTS) show_line(console, line);
}

int main_sequence(Console& console, Run& run) {
  bind_text_file(run.source, run.state.source_file_path, run.source_record);
  bind_text_file(run.xrf, run.xrf_replacement.temporary_name, run.xrf_record);
  run.reader.source = &run.source;
  show_banner(console);
  read_command_line(console, run.command, run.state);
  if (!run.state.usage_shown && !run.state.version_shown && !console.stopped) {
    process_source_files(console, run);
    if (!console.stopped) show_output_file_name(console, run.state);
  }
  close_if_open(run.source);
  close_if_open(run.xrf);
  stop_run(console, 0);
  return console.exit_status;
}

}  // namespace tabulon
