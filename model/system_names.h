// model/system_names.h: the names a runtime supplies, not the tree.
//
// A call of CEE3ABD or a COPY of DFHAID names the CICS, Language
// Environment, DB2, IMS or MQ runtime, never a program or copybook the
// user forgot: the graph makes such a target a system node (not missing)
// and the reader's "copybook NAME not found" stays silent for one. The
// list is a built-in, documented set of names and trailing-* patterns,
// which options extend (names, patterns, a file of them) and empty.
// Names compare as COBOL names do (model/cobol_name.h). Nothing here
// reads a file or prints.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

struct SystemNames {
  std::vector<std::string> names;     // name keys, sorted, each once
  std::vector<std::string> prefixes;  // keys of PREFIX* patterns, sorted
};

// The built-in patterns, as the man page lists them.
[[nodiscard]] std::span<const std::string_view> builtin_system_patterns();

// The built-in list.
[[nodiscard]] SystemNames builtin_system_names();

// Adds one pattern: a name, or a prefix followed by one `*` (trailing
// blanks dropped). False, with `error` saying why, for an empty pattern,
// a lone `*` (it would make every name the runtime's) or a `*` anywhere
// but at the end; nothing is added then.
[[nodiscard]] bool add_system_pattern(SystemNames& names,
                                      std::string_view pattern,
                                      std::string& error);

// Adds the patterns of `text` (an option's value or a file's contents):
// separated by commas, blanks, TABs or line ends, `#` to the end of its
// line a comment. False at the first bad pattern, with `error` naming it;
// the patterns before it stay added.
[[nodiscard]] bool add_system_patterns(SystemNames& names,
                                       std::string_view text,
                                       std::string& error);

// Whether `name` is a name or starts with a prefix of the list.
[[nodiscard]] bool is_system_name(const SystemNames& names,
                                  std::string_view name);

}  // namespace tabulon
