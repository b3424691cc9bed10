// driver/command_line.h: the command line and the XRF file's name.
//
// read_command_line takes the command-line text once per run, splits it
// into words and either shows the usage text or fixes the group, the TAG
// Jump option and the output file name. The group keeps its directory
// part and wildcards for the search. A group or an output name that its
// field cannot hold whole is refused: nothing is ever searched for or
// written under a cut name.
#pragma once

#include <array>
#include <cstddef>

#include "driver/run_state.h"
#include "enumerate/target_files.h"
#include "textio/console.h"
#include "textio/fixed_text.h"

namespace tabulon {

inline constexpr std::size_t COMMAND_WORD_LIMIT = 3;
inline constexpr std::size_t COMMAND_WORD_LENGTH = 50;
inline constexpr std::size_t GROUP_DIRECTORY_LENGTH = 50;
inline constexpr std::size_t GROUP_NAME_PART_LENGTH = 32;
inline constexpr std::size_t OUTPUT_BASE_NAME_LENGTH = 32;

inline constexpr std::string_view GROUP_TOO_LONG_MESSAGE{
    ">>>>> Target-file-name-group too long"};
inline constexpr std::string_view OUTPUT_NAME_TOO_LONG_MESSAGE{
    ">>>>> Output File Name too long"};

using CommandWord = std::array<char, COMMAND_WORD_LENGTH>;

struct CommandLine {
  std::array<char, COMMAND_LINE_LENGTH> text =
      blank_field<COMMAND_LINE_LENGTH>();
  std::array<CommandWord, COMMAND_WORD_LIMIT> command_words{
      blank_field<COMMAND_WORD_LENGTH>(), blank_field<COMMAND_WORD_LENGTH>(),
      blank_field<COMMAND_WORD_LENGTH>()};
  std::size_t first_word_length = 0;  // before the cut to 50
  std::array<char, TARGET_GROUP_LENGTH> target_group =
      blank_field<TARGET_GROUP_LENGTH>();
  std::array<char, GROUP_DIRECTORY_LENGTH> group_directory =
      blank_field<GROUP_DIRECTORY_LENGTH>();
  std::array<char, GROUP_NAME_PART_LENGTH> group_name_part =
      blank_field<GROUP_NAME_PART_LENGTH>();
  std::array<char, OUTPUT_BASE_NAME_LENGTH> output_base_name =
      blank_field<OUTPUT_BASE_NAME_LENGTH>();
};

// Splits command.text into the first three words: a word runs to the next
// space, the spaces after it are passed over, each word is cut to 50 or
// padded. An empty line gives one blank word. Sets first_word_length.
void split_command_words(CommandLine& command);

// The whole step: takes the command line, then either shows the usage
// text and sets usage_shown ("/?", "--help" or "-h" as the first word, or
// no operand); or sets version_shown ("--version": the banner is all
// there is to show); or refuses a group longer than 50 or an output name
// longer than 32 (its line shown, the run stopped with status 1); or sets
// target_group, group_directory, group_name_part, output_base_name,
// output_file_name, xrf_path and tag_jump_requested.
void read_command_line(Console& console, CommandLine& command, RunState& run);

// Shows the seven lines of the usage text.
void show_usage(Console& console);

}  // namespace tabulon
