// driver/run_state.h: the run-wide state that the steps of a run share.
#pragma once

#include <array>
#include <cstddef>

#include "enumerate/target_files.h"
#include "textio/fixed_text.h"
#include "textio/text_file.h"

namespace tabulon {

inline constexpr std::size_t OUTPUT_NAME_LENGTH = 32;
inline constexpr std::size_t SOURCE_NAME_LENGTH = 33;
inline constexpr std::size_t SOURCE_FILE_LIMIT = 10;

struct RunState {
  bool usage_shown = false;
  bool version_shown = false;  // "--version": nothing to do after the banner
  bool tag_jump_requested = false;
  bool more_files = true;
  std::array<char, OUTPUT_NAME_LENGTH> output_file_name =
      blank_field<OUTPUT_NAME_LENGTH>();
  // The bare name as the console shows it: the found name and one space.
  std::array<char, SOURCE_NAME_LENGTH> source_file_name =
      blank_field<SOURCE_NAME_LENGTH>();
  // The name the source file is opened by: the found file in the directory
  // that the search read.
  std::array<char, FOUND_PATH_LENGTH> source_file_path =
      blank_field<FOUND_PATH_LENGTH>();
  // The name the XRF file is written under: the output file name's own
  // name in the directory that the search read. It differs from
  // output_file_name, which the console and the summary line show, for a
  // directory part that ends in ":".
  std::array<char, FOUND_PATH_LENGTH> xrf_path =
      blank_field<FOUND_PATH_LENGTH>();
  FileStatus last_file_status;
};

}  // namespace tabulon
