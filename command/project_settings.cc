/*
 * Merges the settings file of each directory among the paths into the options, one path after
 * another. Lists grow with every folder, while single values are replaced only if the command line
 * left them at their default.
 */
#include "command/project_settings.h"

#include <algorithm>
#include <cerrno>

#include "filesystem/file_system.h"
#include "model/system_names.h"
#include "settings/project_settings.h"

namespace tabulon {

void apply_path_settings(GraphOptions& options, std::vector<std::string>& messages) {
  const GraphOptions defaults;
  const FolderSettings untouched;
  // Decided before the loop, so that one folder's value does not count as the command line's. With
  // "cbl" from the first folder and "cob" from the second, "cob" stands.
  const bool default_extensions = options.extensions == defaults.extensions;
  const bool default_format = options.read.format == defaults.read.format;
  for (const std::string& path : options.paths) {
    if (directory_status(path) != 0) continue;
    const std::string file =
        path + (!path.empty() && path.back() == '/' ? "" : "/") + std::string(SETTINGS_FILE_NAME);
    // Only a name that leads nowhere (or cannot be looked at) is passed
    // over in silence here; a directory of that name is read_settings_file's.
    if (const int status = directory_status(file); status != 0 && status != ENOTDIR) {
      continue;
    }
    FolderSettings settings;
    read_settings_file(real_file_system(), settings, file, messages);
    const ReadOptions read = read_options_of(settings, path);
    for (const std::string& directory : read.copy_directories) {
      // Keeps the first place of a directory already listed, so the search order stays as given.
      if (std::find(options.read.copy_directories.begin(),
                    options.read.copy_directories.end(),
                    directory) == options.read.copy_directories.end()) {
        options.read.copy_directories.push_back(directory);
      }
    }
    options.excludes.insert(options.excludes.end(), settings.exclude.begin(),
                            settings.exclude.end());
    for (const std::string& pattern : settings.system_names) {
      // A throwaway set that only tests the pattern; the options receive its text.
      SystemNames check;
      std::string error;
      if (add_system_pattern(check, pattern, error)) {
        options.system_patterns.push_back(pattern);
      } else {
        messages.push_back(file + ": systemNames: " + error + "; left out");
      }
    }
    if (default_extensions && settings.extensions != untouched.extensions) {
      options.extensions = settings.extensions;
    }
    if (default_format && settings.format != untouched.format) {
      options.read.format = settings.format;
    }
    // A folder can turn this on, but a false value never turns it off.
    if (settings.debug_lines) options.read.debug_lines = true;
  }
}

}  // namespace tabulon
