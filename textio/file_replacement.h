// textio/file_replacement.h: a file replaced whole or not at all.
//
// The one way both tools replace a file. The new contents go to a
// temporary file in the directory of the file they replace, under a name
// that begins with "." (no search or walk of the tools delivers it),
// created exclusively and readable by its owner alone from its first
// byte; it is renamed over the target's name only when every write and
// the close succeeded, and takes the target's permission bits (or 0666
// less the umask when there was no target) just before. So a reader, a
// second run or a crash sees the old file or the whole new one, never a
// part of either, and no other user can open the new contents before they
// are in place. A symbolic or hard link of the target's name is replaced
// by the new file, never written through, and no other file is ever
// written: the temporary file is written through the descriptor of its
// create. A name that holds anything but a regular file (directly or
// through a link) is refused and not touched. There is no fsync: the
// promise holds across process faults, full disks and limits, not across
// a power cut.
//
// While the temporary file exists, every signal whose default action ends
// the process (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
// SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
// the faults SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT,
// and the real-time signals) removes it before the process ends as that
// signal would have ended it; a signal that the process ignores stays
// ignored. Nothing here allocates, prints or ends the run; one replacement
// at a time may be under way in a process.
#pragma once

#include <limits.h>
#include <sys/types.h>

#include <array>
#include <span>

#include "textio/text_file.h"

namespace tabulon {

// The replacement under way, in fixed storage.
struct PendingReplacement {
  int directory = -1;   // the target's directory (O_PATH), while under way
  int descriptor = -1;  // the temporary file, open for writing
  std::array<char, NAME_MAX + 1> name{};       // the target's, NUL ended
  std::array<char, NAME_MAX + 1> temporary{};  // in `directory`, NUL ended
  // What the target's name held when the replacement began: whether it
  // was there, and the identity of the entry and of the file a link leads
  // to (the same for a file that is no link).
  bool target_exists = false;
  dev_t entry_device = 0;
  ino_t entry_inode = 0;
  dev_t target_device = 0;
  ino_t target_inode = 0;
  unsigned permissions = 0;  // what the new file takes at the end
};

// begin_replacement's refusal of a name that holds something other than a
// regular file or a directory (a FIFO, a device, a socket, or a link to
// one); a directory gives EISDIR.
inline constexpr int REPLACEMENT_NOT_A_FILE = -1;

// Starts replacing the file at `target_path` (NUL ended, of up to
// PATH_MAX bytes): opens its directory, looks at what the name holds, and
// creates the temporary file there, open in `descriptor`. 0 on success;
// otherwise an errno value (ENOENT for a missing directory, EISDIR for a
// directory, ...) or REPLACEMENT_NOT_A_FILE, and nothing is left behind.
[[nodiscard]] int begin_replacement(PendingReplacement& replacement,
                                    const char* target_path);

// Gives the temporary file the permission bits it is to keep, while its
// descriptor is still open (a descriptor open for writing writes whatever
// bits its file takes, read-only ones too). 0 or an errno value.
[[nodiscard]] int set_replacement_permissions(PendingReplacement& replacement);

// Renames the temporary file, whose descriptor the caller has closed
// (`descriptor` -1), over the target's name: 0 means the name now names
// the whole new file. On failure (an errno value) the temporary file is
// removed and the name left as it was. Either way the replacement is over.
[[nodiscard]] int commit_replacement(PendingReplacement& replacement);

// Ends a replacement that is not to take effect: closes the descriptor if
// it is open, removes the temporary file, leaves the target as it was.
// Does nothing for a replacement that is over.
void cancel_replacement(PendingReplacement& replacement);

// Removes the temporary file of the replacement under way, if any, and
// nothing else: for a process that is about to end at once (out of
// memory). Safe in a signal handler and on any thread.
void remove_pending_replacement();

// Makes a SIGPIPE that this process's own write to a closed pipe raises
// come back as EPIPE from that write, while one that another process sends
// still ends the process (removing a temporary file first), as SIGPIPE
// does by default. For a process whose SIGPIPE is not ignored.
void ignore_own_broken_pipes();

// The tabulon XRF file's replacement: the record-by-record TextFile over
// a PendingReplacement.
struct FileReplacement {
  // The temporary file's path, which the TextFile is bound to while it is
  // open, so it must stay where it is meanwhile.
  FilePath temporary_name{};
  FilePath target_path{};
  PendingReplacement pending;
};

// Opens `file` for output on a new temporary file beside the file that
// `target_field` names (the text up to its first space or NUL, with "\"
// taken as "/"), rebinding `file` to the temporary name with its own
// record. An existing
// target that is not a regular file, directly or through a link, is
// refused with STATUS_NOT_A_FILE and not touched. On success the status is
// STATUS_OK; on any failure `file` stays closed, no temporary file is
// left, and the status says why (the system's "9" statuses;
// STATUS_BAD_NAME for a name too long to take the temporary name beside it
// within FILE_NAME_LIMIT).
void open_replacing_output(FileReplacement& replacement, TextFile& file,
                           std::span<const char> target_field);

// Closes `file` (opened by open_replacing_output) and then, when
// `writes_succeeded` and the close succeeded, renames the temporary file
// over the target: STATUS_OK means that the target's name now names the
// whole new file. Otherwise the temporary file is removed and the target
// is left exactly as it was; the status is that of the failed close or
// rename (after failed writes, the close's, which may be STATUS_OK: the
// caller holds the writes' status). A temporary file that the system
// refuses to remove stays under its hidden name.
void close_replacing_output(FileReplacement& replacement, TextFile& file,
                            bool writes_succeeded);

}  // namespace tabulon
