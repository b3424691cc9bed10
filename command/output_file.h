// command/output_file.h: the -o file, replaced whole or not at all.
//
// Owns writing the document to the file the user named. The document
// goes to a temporary file in the same directory (its name starts with
// ".", so it stays out of listings and of a later walk of that directory)
// and takes the file's name by rename only after every write and the
// close succeeded: a reader of the file sees the old document or the new
// one, never a part, and a failed run leaves the old file as it was.
// A symbolic link given as the file is itself replaced, never followed.
// The new file keeps the permissions of the file it replaces, or gets
// 0666 less the umask. While the temporary file exists, SIGINT, SIGTERM
// and SIGHUP remove it before they end the process (a signal that the
// process ignores stays ignored). A FIFO or a device named as the file
// (/dev/null, /dev/stdout) cannot be replaced and is written directly.
// Prints nothing: failures come back as one message.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

struct OutputReplacement {
  int directory = -1;          // the file's directory, open
  int descriptor = -1;         // the temporary file (or the device), open
  std::string temporary_name;  // in `directory`; "" when writing directly
  std::string final_name;      // in `directory`
  std::string path;            // as the user gave it, for messages
};

// Opens the temporary file for `path` (or the device or FIFO that `path`
// names) and, for a temporary file, arms the signal handlers that remove
// it. False with `message` set ("cannot write 'FILE': reason", escaped,
// no line end) when nothing could be opened; nothing is left behind.
// Only one replacement may be under way at a time in a process.
[[nodiscard]] bool start_replacement(OutputReplacement& replacement,
                                     const std::string& path,
                                     std::string& message);

// Appends `bytes`. False with `message` set when a write fails; the
// caller then abandons the replacement.
[[nodiscard]] bool write_replacement(OutputReplacement& replacement,
                                     std::string_view bytes,
                                     std::string& message);

// Closes the temporary file and renames it over the file. False with
// `message` set when the close or the rename fails, the temporary file
// then removed. Either way the replacement is over and the handlers are
// disarmed.
[[nodiscard]] bool finish_replacement(OutputReplacement& replacement,
                                      std::string& message);

// Removes the temporary file, leaves the file as it was, and disarms the
// handlers. Does nothing for a replacement that is over.
void abandon_replacement(OutputReplacement& replacement);

// start_replacement, write_replacement of all of `bytes` and
// finish_replacement, abandoning on the first failure.
[[nodiscard]] bool replace_file(const std::string& path, std::string_view bytes,
                                std::string& message);

}  // namespace tabulon
