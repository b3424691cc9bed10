#include "driver/command_line.h"

#include <cassert>
#include <cstring>

namespace tabulon {
namespace {

constexpr std::string_view USAGE_LINES[] = {
    "Command format : TABULON Target-file-name-group [/T]",
    "------------------------------------------------------------------------"
    "------ ",
    "          Target-file-name-group : COBOL Program Source File(s)",
    "          /T                     : add TAG Jump information",
    "          Output file name is  Target-file-name-group + '.XRF' ",
    "            Example.1  C:\\SRC\\AA*.*   ==>   C:\\SRC\\AA.XRF ",
    "                   .2  C:\\SRC\\*.*     ==>   C:\\SRC\\yymmdd.XRF ",
};

constexpr std::string_view XRF_EXTENSION{".XRF"};

bool word_is(const CommandWord& word, std::string_view text) {
  return std::memcmp(word.data(), text.data(), text.size()) == 0 &&
         is_blank(std::span<const char>(word).subspan(text.size()));
}

// Splits target_group into group_directory (up to its last ":", "\" or
// "/") and group_name_part, and forms output_base_name: the date YYMMDD
// for a name part that begins with "*", else the name part before its
// first ".", "*" or space.
void split_target_group(const Console& console, CommandLine& command) {
  const std::span<const char> group(command.target_group);
  const std::size_t separator = group_directory_length(group);
  move_text(command.group_directory, group.first(separator));
  const std::span<const char> rest = group.subspan(separator);
  move_text(command.group_name_part,
            separator == 0 ? rest : rest.first(length_before(rest, " ")));

  if (command.group_name_part[0] == '*') {
    std::array<char, DATE_LENGTH> date;
    take_current_date(console, date);
    move_text(command.output_base_name, date);
  } else {
    const std::span<const char> name(command.group_name_part);
    move_text(command.output_base_name, name.first(length_before(name, ".* ")));
  }
}

// output_file_name := directory + base name + ".XRF", and xrf_path := base
// name + ".XRF" in the directory that the search reads (the directory
// part, and a "/" unless it ends in "/" or "\"). Returns false, and leaves
// the name blank, when it is longer than OUTPUT_NAME_LENGTH.
[[nodiscard]] bool derive_output_file_name(const CommandLine& command,
                                           RunState& run) {
  const std::span<const char> directory =
      text_before_space(command.group_directory);
  const std::span<const char> base =
      text_before_space(command.output_base_name);
  run.output_file_name = blank_field<OUTPUT_NAME_LENGTH>();
  if (directory.size() + base.size() + XRF_EXTENSION.size() >
      OUTPUT_NAME_LENGTH) {
    return false;
  }
  char* out = run.output_file_name.data();
  std::memcpy(out, directory.data(), directory.size());
  std::memcpy(out + directory.size(), base.data(), base.size());
  std::memcpy(out + directory.size() + base.size(), XRF_EXTENSION.data(),
              XRF_EXTENSION.size());
  // The file itself goes where the search looks: into the group's
  // directory, joined as a found file's path is.
  const std::span<const char> own_name =
      std::span<const char>(run.output_file_name)
          .subspan(directory.size(), base.size() + XRF_EXTENSION.size());
  const bool fits =
      form_found_file_path(command.group_directory, own_name, run.xrf_path);
  assert(fits);  // a directory of at most 50, "/" and at most 32
  (void)fits;
  return true;
}

}  // namespace

void show_usage(Console& console) {
  for (const std::string_view line : USAGE_LINES) show_line(console, line);
}

void split_command_words(CommandLine& command) {
  const std::span<const char> text(command.text);
  std::size_t position = 0;
  for (std::size_t w = 0; w < COMMAND_WORD_LIMIT; ++w) {
    const std::size_t start = position;
    while (position < text.size() && text[position] != ' ') ++position;
    move_text(command.command_words[w], text.subspan(start, position - start));
    if (w == 0) command.first_word_length = position - start;
    while (position < text.size() && text[position] == ' ') ++position;
    if (position == text.size()) {
      for (std::size_t rest = w + 1; rest < COMMAND_WORD_LIMIT; ++rest) {
        command.command_words[rest] = blank_field<COMMAND_WORD_LENGTH>();
      }
      return;
    }
  }
}

void read_command_line(Console& console, CommandLine& command, RunState& run) {
  take_command_line(console, command.text);
  split_command_words(command);
  const CommandWord& first = command.command_words[0];
  // "--help", "-h" and "--version" are what a user of this system tries
  // first; as groups they would only be searched for as files.
  if (is_blank(first) || word_is(first, "/?") || word_is(first, "--help") ||
      word_is(first, "-h")) {
    show_usage(console);
    run.usage_shown = true;
    return;
  }
  if (word_is(first, "--version")) {
    run.version_shown = true;  // the banner says it
    return;
  }
  if (command.first_word_length > TARGET_GROUP_LENGTH) {
    show_line(console, GROUP_TOO_LONG_MESSAGE);
    stop_run(console, 1);
    return;
  }
  command.target_group = first;
  split_target_group(console, command);
  if (!derive_output_file_name(command, run)) {
    show_line(console, OUTPUT_NAME_TOO_LONG_MESSAGE);
    stop_run(console, 1);
    return;
  }
  const CommandWord& second = command.command_words[1];
  run.tag_jump_requested = word_is(second, "/T") || word_is(second, "/t");
}

}  // namespace tabulon
