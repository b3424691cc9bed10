/*
 * Starts from the built-in names or an empty set, adds the option patterns, then the text of each
 * file. The first file that fails ends the work with `names` partly filled, so a caller must go by
 * the returned bool.
 */
#include "command/system_list.h"

#include <cstring>

#include "command/message_text.h"

namespace tabulon {

bool system_names_of(const GraphOptions& options, FileSystem& files,
                     SystemNames& names, std::string& message) {
  names = options.builtin_system_names ? builtin_system_names()
                                       : SystemNames{};
  std::string why;
  for (const std::string& patterns : options.system_patterns) {
    // Checked when the option was read: it cannot fail here.
    (void)add_system_patterns(names, patterns, why);
  }
  for (const std::string& path : options.system_files) {
    const LoadedFile file = files.load_file(path, SYSTEM_FILE_LIMIT);
    if (file.error != 0 || file.too_large) {
      // A file over the limit is reported as such whatever its error code. The size in the text is
      // written by hand and must change with SYSTEM_FILE_LIMIT.
      message = program_line(
          "cannot read system names " + quoted_for_message(path) + ": " +
          (file.too_large ? std::string("larger than 16 MiB")
                          : std::string(std::strerror(file.error))));
      return false;
    }
    if (!add_system_patterns(names, file.text, why)) {
      message = program_line(escaped_for_message(path) + ": " +
                             escaped_for_message(why));
      return false;
    }
  }
  return true;
}

}  // namespace tabulon
