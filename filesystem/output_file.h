// filesystem/output_file.h: where tabulon-graph's -o sends the document.
//
// Owns what the name given to -o means. A name of a descriptor the
// process holds ("-", /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N) is that descriptor, written as it stands: at its
// offset, appending where the shell opened it so, never truncated or
// reopened. Any other name is a file replaced whole or not at all, by
// textio/file_replacement.h, the one implementation both tools use: a new
// temporary file beside it, created exclusively and private from its
// first byte, renamed over the name only when every write and the close
// succeeded, and removed by every signal that ends the process. A link
// given as the name is itself replaced, never followed; a directory, a
// device, a FIFO, a socket or a link to one is refused, never written
// through. Prints nothing: failures come back as errno values (or
// REPLACEMENT_NOT_A_FILE), for output_error_text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filesystem/file_system.h"
#include "textio/file_replacement.h"

namespace tabulon {

// The descriptor that `path` names as it stands ("-" and /dev/stdout are
// 1, /dev/stderr is 2, /dev/fd/N and /proc/self/fd/N are N); -1 for a
// name of a file.
[[nodiscard]] int descriptor_named_by(std::string_view path);

// 0 when `descriptor` is open for writing; otherwise EBADF.
[[nodiscard]] int check_writable_descriptor(int descriptor);

struct OutputFile {
  PendingReplacement pending;
};

// Creates the temporary file that is to take the name `path` (not one
// that descriptor_named_by takes). 0 on success, else why not (nothing is
// left behind). Only one output file may be under way at a time in a
// process.
[[nodiscard]] int start_output_file(OutputFile& output,
                                    const std::string& path);

// Appends `bytes`: 0, or the errno of the failed write, after which the
// caller abandons the file.
[[nodiscard]] int write_output_file(OutputFile& output, std::string_view bytes);

// Gives the new file its permission bits, closes it and renames it over
// the name. 0, or the errno of the step that failed, the temporary file
// then removed. Either way the output file is over.
[[nodiscard]] int finish_output_file(OutputFile& output);

// Removes the temporary file and leaves the name as it was. Does nothing
// for an output file that is over.
void abandon_output_file(OutputFile& output);

// Whether the name held a file when start_output_file looked at it.
[[nodiscard]] bool output_replaces_a_file(const OutputFile& output);

// Whether the name, or the file a link of that name leads to, is the
// file `identity` names.
[[nodiscard]] bool output_names_file(const OutputFile& output,
                                     const FileIdentity& identity);

// The identities the name held when start_output_file looked at it: the
// entry's and, for a link, its target's (none for a new file).
[[nodiscard]] std::vector<FileIdentity> output_identities(
    const OutputFile& output);

// start_output_file, write_output_file of all of `bytes` and
// finish_output_file, abandoning on the first failure.
[[nodiscard]] int replace_file(const std::string& path, std::string_view bytes);

// The reason an output file failed, for "cannot write 'FILE': REASON":
// the system's text for an errno value, "not a regular file" for
// REPLACEMENT_NOT_A_FILE.
std::string output_error_text(int error);

}  // namespace tabulon
