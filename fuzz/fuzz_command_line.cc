// fuzz/fuzz_command_line.cc: arbitrary text as the command line.
//
// The input, cut to 127 bytes and without NULs (no argument can hold
// one), is handed to read_command_line twice: as one argument, and split
// at its spaces into several. Every field that the step fills is compared
// with a plain reading of the rules: the text joined by single spaces
// without its leading spaces and cut to 128; the three words; then either
// the usage text (no operand, "/?", "--help" or "-h"), or nothing more
// for "--version", or one of the two refusal lines and
// exit status 1 (a group over 50 characters, an output name over 32), or
// target_group equal to the first word, the output name formed from its
// directory part and base name (the date for a name part starting with
// "*") and ".XRF", and the TAG Jump flag for a second word "/T" or "/t".
// The records live on the heap one by one, so that a write past any of
// them is an AddressSanitizer report, and a write past a field into its
// neighbour shows as a field that differs.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/run_state.h"
#include "fuzz/fuzz_support.h"
#include "textio/console.h"

namespace {

using namespace tabulon;

constexpr std::size_t INPUT_LIMIT = 127;
constexpr const char* DATE = "260112";

[[noreturn]] void fail(const char* what) {
  fuzzing::fail("fuzz_command_line", what);
}

struct Capture {
  std::string text;
  static void sink(void* context, const char* bytes, std::size_t size) {
    static_cast<Capture*>(context)->text.append(bytes, size);
  }
};

template <std::size_t N>
std::string padded(std::string_view text) {
  std::string field(text.substr(0, N));
  field.resize(N, ' ');
  return field;
}

template <std::size_t N>
std::string as_text(const std::array<char, N>& field) {
  return std::string(field.data(), N);
}

std::string usage_text() {
  Capture capture;
  Console console;
  console.sink = &Capture::sink;
  console.sink_context = &capture;
  show_usage(console);
  return capture.text;
}

std::string line_of(std::string_view text) {
  return std::string(text) + std::string(LINE_END);
}

void check(const std::vector<std::string>& arguments) {
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  Capture capture;
  Console console;
  console.sink = &Capture::sink;
  console.sink_context = &capture;
  console.arguments = pointers.data();
  console.argument_count = static_cast<int>(pointers.size());
  console.fixed_date = DATE;
  auto command = std::make_unique<CommandLine>();
  auto run = std::make_unique<RunState>();
  read_command_line(console, *command, *run);

  // The command-line text: arguments joined by single spaces, leading
  // spaces removed, cut to the field.
  std::string joined;
  for (std::size_t a = 0; a < arguments.size(); ++a) {
    if (a > 0) joined += ' ';
    joined += arguments[a];
  }
  joined.erase(0, joined.find_first_not_of(' ') == std::string::npos
                      ? joined.size()
                      : joined.find_first_not_of(' '));
  const std::string text = padded<COMMAND_LINE_LENGTH>(joined);
  if (as_text(command->text) != text) fail("command-line text differs");

  std::vector<std::string> words;
  std::size_t position = 0;
  while (words.size() < COMMAND_WORD_LIMIT) {
    const std::size_t end = std::min(text.find(' ', position), text.size());
    words.push_back(text.substr(position, end - position));
    position = std::min(text.find_first_not_of(' ', end), text.size());
    if (position == text.size()) break;
  }
  words.resize(COMMAND_WORD_LIMIT);
  for (std::size_t w = 0; w < COMMAND_WORD_LIMIT; ++w) {
    if (as_text(command->command_words[w]) !=
        padded<COMMAND_WORD_LENGTH>(words[w])) {
      fail("a command word differs");
    }
  }

  const std::string& first = words[0];
  const std::string untouched_output(OUTPUT_NAME_LENGTH, ' ');
  if (first == "--version") {
    if (!run->version_shown || run->usage_shown || console.stopped ||
        !capture.text.empty()) {
      fail("--version does more than end the run");
    }
    if (as_text(run->output_file_name) != untouched_output) {
      fail("--version with an output name");
    }
    return;
  }
  if (run->version_shown) fail("version taken for another word");
  if (first.empty() || first == "/?" || first == "--help" || first == "-h") {
    if (!run->usage_shown || console.stopped) fail("usage not shown");
    if (capture.text != usage_text()) fail("more than the usage text shown");
    if (as_text(run->output_file_name) != untouched_output) {
      fail("usage with an output name");
    }
    return;
  }
  if (run->usage_shown) fail("usage shown for an operand");
  if (first.size() > TARGET_GROUP_LENGTH) {
    if (!console.stopped || console.exit_status != 1 ||
        capture.text != line_of(GROUP_TOO_LONG_MESSAGE)) {
      fail("a long group not refused");
    }
    return;
  }
  if (as_text(command->target_group) != padded<TARGET_GROUP_LENGTH>(first)) {
    fail("target_group is not the first word");
  }

  const std::size_t separator = first.find_last_of(":\\/");
  const std::string directory =
      separator == std::string::npos ? "" : first.substr(0, separator + 1);
  const std::string name_part =
      first.substr(directory.size()).substr(0, GROUP_NAME_PART_LENGTH);
  const std::string base =
      !name_part.empty() && name_part[0] == '*'
          ? std::string(DATE)
          : name_part.substr(
                0, std::min(name_part.find_first_of(".*"), name_part.size()));
  const std::string output = directory + base + ".XRF";
  if (output.size() > OUTPUT_NAME_LENGTH) {
    if (!console.stopped || console.exit_status != 1 ||
        capture.text != line_of(OUTPUT_NAME_TOO_LONG_MESSAGE)) {
      fail("a long output name not refused");
    }
    if (as_text(run->output_file_name) != untouched_output) {
      fail("a refused output name was kept");
    }
    return;
  }
  if (console.stopped || !capture.text.empty()) fail("a good group stopped");
  if (as_text(command->group_directory) !=
      padded<GROUP_DIRECTORY_LENGTH>(directory)) {
    fail("group_directory differs");
  }
  if (as_text(command->group_name_part) !=
      padded<GROUP_NAME_PART_LENGTH>(name_part)) {
    fail("group_name_part differs");
  }
  if (as_text(command->output_base_name) !=
      padded<OUTPUT_BASE_NAME_LENGTH>(base)) {
    fail("output_base_name differs");
  }
  if (as_text(run->output_file_name) != padded<OUTPUT_NAME_LENGTH>(output)) {
    fail("output_file_name differs");
  }
  const bool tag_jump = words[1] == "/T" || words[1] == "/t";
  if (run->tag_jump_requested != tag_jump) fail("the /T flag differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size && i < INPUT_LIMIT; ++i) {
    if (data[i] != 0) text += static_cast<char>(data[i]);
  }
  check({text});

  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  check(pieces);
  return 0;
}
