// command/option_values.cc: reading and checking each option's value (see
// command/option_values.h).
#include "command/option_values.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <span>

#include "command/message_text.h"
#include "command/options.h"
#include "render/output_format.h"

namespace tabulon {
namespace {

// The values an option takes by name, in the order its message lists them.
template <typename Value>
struct NamedValue {
  std::string_view name;
  Value value;
};

constexpr NamedValue<SourceFormat> SOURCE_FORMAT_NAMES[] = {
    {"fixed", SourceFormat::fixed},
    {"free", SourceFormat::free},
    {"auto", SourceFormat::automatic},
};

// "'a', 'b', 'c'": the names a message lists as valid arguments.
template <typename Row>
std::string listed_names(std::span<const Row> table) {
  std::string names;
  for (const Row& row : table) {
    names += names.empty() ? "'" : ", '";
    names += row.name;
    names += '\'';
  }
  return names;
}

// Sets `value` to the table's value named `argument`; otherwise false with
// `message` listing the names.
template <typename Value>
bool take_named(std::span<const NamedValue<Value>> table, const char* argument,
                std::string_view option, Value& value, std::string& message) {
  for (const NamedValue<Value>& entry : table) {
    if (entry.name == argument) {
      value = entry.value;
      return true;
    }
  }
  message = invalid_argument(argument, option,
                             "valid arguments are " + listed_names(table));
  return false;
}

char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The node sorts --show draws in dot besides the rest.
struct ShownNodes {
  std::string_view name;
  bool OutputOptions::*flag;
};
constexpr ShownNodes SHOWN_NODES[] = {
    {"system", &OutputOptions::show_system},
    {"copybook", &OutputOptions::show_copybooks},
};

}  // namespace

std::string invalid_argument(std::string_view value, std::string_view option,
                             std::string_view why) {
  return program_line("invalid argument " + quoted_for_message(value) +
                      " for '--" + std::string(option) + "'; " +
                      std::string(why));
}

bool take_format(const char* argument, OutputOptions& output,
                 std::string& message) {
  const OutputFormat* format = find_output_format(argument);
  if (format == nullptr) {
    message = invalid_argument(
        argument, "format",
        "valid arguments are " + listed_names(output_formats()));
    return false;
  }
  output.format = format->name;
  return true;
}

bool take_source_format(const char* argument, SourceFormat& format,
                        std::string& message) {
  return take_named(
      std::span<const NamedValue<SourceFormat>>(SOURCE_FORMAT_NAMES), argument,
      "source-format", format, message);
}

bool parse_jobs(const char* text, unsigned& jobs) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0) return false;
  // Any larger count asks for all the threads there are to use.
  jobs = errno == ERANGE || value > JOBS_LIMIT ? JOBS_LIMIT
                                               : static_cast<unsigned>(value);
  return true;
}

// "cbl, .COB" -> {"cbl", "cob"}: blanks around an item are dropped, as
// a list typed with ", " means; "" when every item is good, else what is
// wrong with the first one that is not.
std::string_view parse_extensions(std::string_view list,
                                  std::vector<std::string>& extensions) {
  extensions.clear();
  for (;;) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) {
      item.remove_prefix(1);
    }
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
      item.remove_suffix(1);
    }
    if (item.starts_with('.')) item.remove_prefix(1);
    if (item.empty()) return "an extension in the list is empty";
    if (item.find_first_of(" \t") != std::string_view::npos) {
      return "an extension in the list holds a blank";
    }
    std::string lowered;
    for (const char c : item) lowered += lower_ascii(c);
    extensions.push_back(lowered);
    if (comma == std::string_view::npos) return "";
    list.remove_prefix(comma + 1);
  }
}

// "call,link" -> {call, link}, each once; false with `message` naming
// the first item that is no kind.
bool parse_kinds(std::string_view list, std::vector<CallKind>& kinds,
                 std::string& message) {
  kinds.clear();
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    CallKind kind = CallKind::call;
    if (!call_kind_named(item, kind)) {
      message = invalid_argument(
          item, "kind",
          "valid arguments are " +
              listed_names(std::span<const KindRow>(KIND_ROWS)));
      return false;
    }
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
      kinds.push_back(kind);
    }
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// "system,copybook" sets both; false with `message` naming the first item
// that is neither.
bool parse_show(std::string_view list, OutputOptions& output,
                std::string& message) {
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const auto found =
        std::find_if(std::begin(SHOWN_NODES), std::end(SHOWN_NODES),
                     [&](const ShownNodes& row) { return row.name == item; });
    if (found == std::end(SHOWN_NODES)) {
      message = invalid_argument(
          item, "show",
          "valid arguments are " +
              listed_names(std::span<const ShownNodes>(SHOWN_NODES)));
      return false;
    }
    output.*(found->flag) = true;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// "3" -> 3, "all" -> 0 (no bound); false for anything else or 0.
bool parse_depth(const char* text, unsigned& depth) {
  if (std::string_view(text) == "all") {
    depth = 0;
    return true;
  }
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0) return false;
  // A depth past the number of nodes reaches no further than "all".
  depth = errno == ERANGE || value > 0xFFFFFFFFul
              ? 0
              : static_cast<unsigned>(value);
  return true;
}

}  // namespace tabulon
