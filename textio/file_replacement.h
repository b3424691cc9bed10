// textio/file_replacement.h: a text file replaced whole or not at all.
//
// The new contents go to a temporary file in the directory of the file
// they replace, under a name that begins with "." (no search of the tool
// delivers it), and that file is renamed over the target's name only when
// every write and the close succeeded. So a reader, a second run or a
// crash sees the old file or the whole new one, never a part of either;
// a symbolic or hard link of the target's name is replaced by the new
// file, and no other file is ever written: the temporary file is created
// exclusively and written through the descriptor of that create. There is
// no fsync: the promise holds across process faults, full disks and
// limits, not across a power cut.
//
// While the temporary file exists, SIGINT, SIGTERM and SIGHUP remove it
// before the process ends with the signal's usual status (a signal that
// the process ignores stays ignored). Outcomes are file statuses, as for
// any TextFile; nothing here prints or ends the run.
#pragma once

#include <array>
#include <span>

#include "textio/text_file.h"

namespace tabulon {

struct FileReplacement {
  // The TextFile is bound to the temporary name, so it must stay where it
  // is while the file is open.
  FilePath temporary_name{};
  FilePath target_path{};
  // The target's permission bits, which the new file takes at the rename;
  // without a regular file to replace it keeps those of its create.
  bool keeps_target_permissions = false;
  unsigned permissions = 0;
};

// Opens `file` for output on a new temporary file beside the file that
// `target_field` names (the text up to its first space or NUL, with "\"
// taken as "/"), rebinding `file` to the temporary name with its own
// record. An existing target that is not a regular file, directly or
// through a link, is refused with STATUS_NOT_A_FILE and not touched. The
// new file is to take the target's permission bits, or 0666 less the
// umask when there is no target. On success the status is STATUS_OK; on
// any failure `file` stays closed, no temporary file is left, and the
// status says why (the system's "9" statuses; STATUS_BAD_NAME for a name
// too long to take the temporary name beside it).
void open_replacing_output(FileReplacement& replacement, TextFile& file,
                           std::span<const char> target_field);

// Closes `file` (opened by open_replacing_output) and then, when
// `writes_succeeded` and the close succeeded, gives the temporary file its
// permissions and renames it over the target: STATUS_OK means that the
// target's name now names the whole new file. Otherwise the temporary
// file is removed and the target is left exactly as it was; the status is
// that of the failed close or rename (after failed writes, the close's,
// which may be STATUS_OK: the caller holds the writes' status). A
// temporary file that the system refuses to remove stays under its hidden
// name.
void close_replacing_output(FileReplacement& replacement, TextFile& file,
                            bool writes_succeeded);

}  // namespace tabulon
