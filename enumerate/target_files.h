// enumerate/target_files.h: the files of a Target-file-name-group.
//
// Turns the group (a path whose last part may hold "*" and "?") into the
// bare names of the matching files, one per call, in directory order.
// c_GETFNAME is the search itself, with its fixed four-argument interface;
// next_target_file is the step of the per-file loop that asks it and acts
// on the answer. One search is open at a time for the whole program.
//
// Matching follows the DOS rules for 8.3 names, generalised to long names
// and ASCII case-insensitive. Only regular files (links followed) whose
// name does not begin with "." qualify, never a file whose extension is
// XRF in any case (the tool's own output), and only names that the tool's
// fields hold whole and open as themselves: at most FOUND_NAME_LIMIT
// characters, no blank, no control byte, no "\". Opening the files is the
// driver's.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "textio/console.h"
#include "textio/fixed_text.h"

namespace tabulon {

inline constexpr std::size_t TARGET_GROUP_LENGTH = 50;
// The whole group and its NUL.
inline constexpr std::size_t SEARCH_PATTERN_LENGTH = TARGET_GROUP_LENGTH + 1;
inline constexpr std::size_t FOUND_NAME_LENGTH = 32;
inline constexpr std::size_t FOUND_NAME_LIMIT = FOUND_NAME_LENGTH - 1;
// The directory part of the group, "/" and a found name.
inline constexpr std::size_t FOUND_PATH_LENGTH =
    TARGET_GROUP_LENGTH + 1 + FOUND_NAME_LIMIT;

inline constexpr char SEARCH_FIRST = '0';
inline constexpr char SEARCH_NEXT = '1';
inline constexpr char SEARCH_FOUND = '0';
inline constexpr char SEARCH_NONE_AT_ALL = '9';
inline constexpr char SEARCH_NO_MORE = '1';

inline constexpr std::string_view NOT_FOUND_MESSAGE{
    ">>>>> Tirget File not Found"};
inline constexpr std::string_view SEARCH_ERROR_MESSAGE{
    ">>>>> error at c_getfname"};

struct TargetSearch {
  std::array<char, SEARCH_PATTERN_LENGTH> search_pattern{};
  std::array<char, 2> search_mode{SEARCH_FIRST, '\0'};
  std::array<char, FOUND_NAME_LENGTH> search_result_name{};
  char search_status = ' ';
  std::array<char, FOUND_NAME_LENGTH> found_file_name =
      blank_field<FOUND_NAME_LENGTH>();
  bool searching = false;  // the first request of the run has been made
};

// Asks for the first (on the first call) or next file of the group.
// Afterwards exactly one holds: found_file_name holds the next bare name;
// more_files is clear; or the run is stopped with exit status 1 after
// ">>>>> Tirget File not Found" (nothing matched at the first request) or
// ">>>>> error at c_getfname".
void next_target_file(TargetSearch& search, std::span<const char> target_group,
                      bool& more_files, Console& console);

// The length of a group's directory part: up to and including its last
// "/", "\" or ":", 0 when it has none. The one rule for where a group's
// directory ends: the search, the command line's split and the paths of
// the files in that directory all take it from here.
[[nodiscard]] std::size_t group_directory_length(std::span<const char> group);

// The path of a file in the group's directory: `group_directory` (the
// directory part, space padded, as the command line splits it off), a "/"
// unless that part is empty or ends in "/" or "\", and the bare name (up
// to its first space), space padded to the path field's width. Returns
// false, and leaves the field blank, when the field cannot hold it.
[[nodiscard]] bool form_found_file_path(std::span<const char> group_directory,
                                        std::span<const char> found_file_name,
                                        std::span<char> path);

// True when the name matches the pattern's last part by the wildcard rules
// (the name is plain text; the pattern holds no directory part).
[[nodiscard]] bool matches_wildcard(std::string_view pattern,
                                    std::string_view name);

// The search. pattern: NUL-terminated group. mode: "0" starts a new search
// (abandoning any other), anything else continues. name: receives the
// found name and its NUL (FOUND_NAME_LENGTH bytes), only when one is
// found. status: receives one character, "0" found, "9" the first search
// found nothing (or its directory does not exist), "1" no further file.
// The return value carries no meaning.
extern "C" int c_GETFNAME(char* pattern, char* mode, char* name, char* status);

}  // namespace tabulon
