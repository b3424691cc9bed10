// command/system_list.h: the runtime's names of one run.
//
// Puts together what the options ask for (command/options.h): the
// built-in list of model/system_names.h unless --no-system-names, every
// --system value and the patterns of every --system-file, read through
// the file-system layer. Prints nothing; the caller shows the message.
#pragma once

#include <string>

#include "command/options.h"
#include "filesystem/file_system.h"
#include "model/system_names.h"

namespace tabulon {

// The largest --system-file read: a list of names, never a data set.
inline constexpr std::size_t SYSTEM_FILE_LIMIT = std::size_t{16} << 20;

// The names of `options` into `names`. False, with `message` one line
// ("tabulon-graph: ..." and its line end), when a file cannot be read, is
// larger than SYSTEM_FILE_LIMIT or holds a pattern that is refused.
[[nodiscard]] bool system_names_of(const GraphOptions& options,
                                   FileSystem& files, SystemNames& names,
                                   std::string& message);

}  // namespace tabulon
