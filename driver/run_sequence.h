// driver/run_sequence.h: the order of the steps of a run.
//
// main_sequence runs the whole tool once: banner, command line, the
// per-file loop over the group's files, the ordering, the XRF file and the
// final line. It owns nothing global: everything a run touches is in the
// Run that the caller provides, so a test can run the tool in-process as
// often as it likes. Every stop goes through stop_run and comes back here;
// the exit status is returned, never acted on.
#pragma once

#include <array>

#include "driver/command_line.h"
#include "driver/run_state.h"
#include "enumerate/target_files.h"
#include "scan/source_reader.h"
#include "tables/name_table.h"
#include "textio/console.h"
#include "textio/file_replacement.h"
#include "textio/text_file.h"

namespace tabulon {

inline constexpr std::string_view BANNER_TITLE{
    "TABULON (Verdigrid) version 1.04"};
inline constexpr std::string_view FINAL_LINE_TEXT{">>>>> Output File Name :"};

struct Run {
  RunState state;
  CommandLine command;
  TargetSearch search;
  ProgramTable programs;
  NameTable names;
  std::array<char, SOURCE_LINE_LENGTH> source_record =
      blank_field<SOURCE_LINE_LENGTH>();
  std::array<char, XRF_RECORD_LENGTH> xrf_record =
      blank_field<XRF_RECORD_LENGTH>();
  TextFile source;
  TextFile xrf;
  FileReplacement xrf_replacement;
  SourceReader reader;
};

// Runs the tool with the console's arguments and returns the exit status:
// 0 for a written XRF file, the usage text or the banner alone
// ("--version"), 1 for a run stopped after an error line. `run` must be freshly
// constructed.
[[nodiscard]] int main_sequence(Console& console, Run& run);

// Shows the three banner lines, each without its trailing spaces and
// with a line end: "TABULON (Verdigrid) version 1.04", two spaces and the
// notice of rights; then the two contact lines, each after 30 spaces.
// Needs nothing of the run; never stops it.
void show_banner(Console& console);

}  // namespace tabulon
