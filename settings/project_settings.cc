/*
 * Turns JSON settings text into fields of a FolderSettings, and those fields into the options for
 * reading sources. Text in memory and text from a file take the same path: a parse that does not
 * throw, then one routine that checks each known key and overwrites a field only when the value is
 * acceptable. An absent or refused key therefore leaves the field as the caller passed it, so
 * several sources can be applied in turn to one FolderSettings, the later ones winning. Problems
 * are appended to the caller's message list.
 */
#include "settings/project_settings.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "filesystem/display_path.h"

namespace tabulon {
namespace {

using Json = nlohmann::json;

// The result points into `value`, so it must not outlive the parsed document. A key whose value is
// JSON null still gives a non-null pointer, and so reaches the caller's type check.
const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// All or nothing: `["a", 1]` leaves `out` as it was, because the strings gather in a local list
// first. An empty array is accepted and clears `out`. True means that `out` was replaced.
bool read_strings(const Json& object, std::string_view key,
                  std::vector<std::string>& out,
                  std::vector<std::string>& messages) {
  const Json* value = member(object, key);
  if (value == nullptr) return false;
  if (!value->is_array()) {
    messages.push_back("setting " + std::string(key) + " is not an array; ignored");
    return false;
  }
  std::vector<std::string> strings;
  for (const Json& item : *value) {
    if (!item.is_string()) {
      messages.push_back("setting " + std::string(key) +
                         " holds a value that is not a string; ignored");
      return false;
    }
    strings.push_back(item.get<std::string>());
  }
  out = std::move(strings);
  return true;
}

void apply_object(FolderSettings& settings, const Json& object,
                  std::vector<std::string>& messages) {
  const Json* nested = member(object, "tabulon");
  // A nested object replaces the outer one as the source of keys: in `{"tabulon": {}, "exclude":
  // ["x"]}` the outer exclude is not read.
  const Json& from = nested != nullptr && nested->is_object() ? *nested : object;
  if (!from.is_object()) return;
  read_strings(from, "copyDirectories", settings.copy_directories, messages);
  std::vector<std::string> extensions;
  if (read_strings(from, "extensions", extensions, messages)) {
    for (std::string& extension : extensions) {
      // Only one dot is dropped, and only ASCII letters are lowered: ".CBL" becomes "cbl", "..cbl"
      // becomes ".cbl".
      if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
      for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    settings.extensions = std::move(extensions);
  }
  read_strings(from, "exclude", settings.exclude, messages);
  read_strings(from, "systemNames", settings.system_names, messages);
  if (const Json* format = member(from, "sourceFormat")) {
    // A value of another type becomes a view that matches no format name, so it ends in the same
    // message as an unknown name.
    const std::string_view text =
        format->is_string() ? std::string_view(format->get_ref<const std::string&>())
                            : std::string_view();
    if (text == "auto" || text == "automatic") {
      settings.format = SourceFormat::automatic;
    } else if (text == "fixed") {
      settings.format = SourceFormat::fixed;
    } else if (text == "free") {
      settings.format = SourceFormat::free;
    } else {
      messages.push_back(
          "setting sourceFormat is not \"auto\", \"fixed\" or \"free\"; ignored");
    }
  }
  if (const Json* debug = member(from, "debugLines")) {
    if (debug->is_boolean()) {
      settings.debug_lines = debug->get<bool>();
    } else {
      messages.push_back("setting debugLines is not a boolean; ignored");
    }
  }
}

}  // namespace

void apply_settings(FolderSettings& settings, std::string_view text,
                    std::vector<std::string>& messages) {
  // The last argument turns parse exceptions off; malformed text comes back as a discarded value
  // instead.
  const Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    messages.push_back("settings are not a JSON object; ignored");
    return;
  }
  apply_object(settings, parsed, messages);
}

void read_settings_file(FileSystem& files, FolderSettings& settings,
                        const std::string& path,
                        std::vector<std::string>& messages) {
  const OpenedFile opened = files.open_sequential(path);
  if (opened.file == nullptr) {
    // A directory or a FIFO of that name is no settings file, and says
    // nothing, as a missing one.
    if (opened.error != 0 && opened.error != ENOENT &&
        opened.error != ENOTDIR) {
      messages.push_back(path + ": cannot open: " +
                         std::strerror(opened.error));
    }
    return;
  }
  SequentialFile& file = *opened.file;
  if (file.size > SETTINGS_FILE_LIMIT) {
    messages.push_back(path + ": larger than 1 MiB, not read");
    return;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const std::size_t got = file.read(buffer);
    if (got == 0) break;
    text.append(buffer, got);
  }
  // The loop stops at a read of 0 bytes, so the error is checked before the text gathered so far
  // is used.
  if (file.error != 0) {
    messages.push_back(path + ": cannot read: " + std::strerror(file.error));
    return;
  }
  // The read stops at the size the file had when it was opened, so that a
  // file that keeps growing cannot take the memory; what came later is
  // not seen, and the message says so.
  if (file.grew) {
    // No return here: the shortened text is still parsed, and applied if it is a complete object.
    messages.push_back(path + ": grew while it was read; only its first " +
                       std::to_string(text.size()) +
                       (text.size() == 1 ? " byte" : " bytes") + " read");
  }
  const Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    messages.push_back(path + ": not a JSON object, not read");
    return;
  }
  // A separate list, so that the path is put before this file's messages only, not before those
  // already in `messages`.
  std::vector<std::string> found;
  apply_object(settings, parsed, found);
  for (std::string& message : found) messages.push_back(path + ": " + message);
}

ReadOptions read_options_of(const FolderSettings& settings,
                            const std::string& root) {
  ReadOptions options;
  options.format = settings.format;
  options.debug_lines = settings.debug_lines;
  for (const std::string& directory : settings.copy_directories) {
    if (!directory.empty() && directory[0] == '/') {
      options.copy_directories.push_back(normalised_path(directory, true));
    } else {
      // With root "/src", the entry "copy" is joined as "/src/copy" before it is normalised.
      options.copy_directories.push_back(normalised_path(root + "/" + directory, true));
    }
  }
  return options;
}

}  // namespace tabulon
