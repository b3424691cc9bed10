/*
 * Sorts output names into descriptors and files, and writes the files through a
 * PendingReplacement. The order is start_output_file, any number of write_output_file calls, then
 * finish_output_file or, after a failed write, abandon_output_file; replace_file runs the whole
 * sequence. Between start and end, the pending replacement inside OutputFile is the only state,
 * and the identity queries read what it recorded about the name.
 */
#include "filesystem/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tabulon {
namespace {

// N of "PREFIX" + N with N decimal digits and nothing else, else -1.
int number_after(std::string_view path, std::string_view prefix) {
  // At most nine digits are taken, so the largest result, 999999999, fits an int.
  if (!path.starts_with(prefix) || path.size() == prefix.size() ||
      path.size() > prefix.size() + 9) {
    return -1;
  }
  int number = 0;
  for (const char c : path.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

int descriptor_named_by(std::string_view path) {
  if (path == "-" || path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  // A malformed number such as "/dev/fd/1x" gives -1 here, fails the next prefix as well and so
  // counts as a file name.
  if (const int n = number_after(path, "/dev/fd/"); n >= 0) return n;
  return number_after(path, "/proc/self/fd/");
}

int check_writable_descriptor(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) return EBADF;
  // The access mode is a field to be compared whole, since O_RDONLY is 0 and cannot be tested as a
  // bit.
  const int access = flags & O_ACCMODE;
  return access == O_WRONLY || access == O_RDWR ? 0 : EBADF;
}

int start_output_file(OutputFile& output, const std::string& path) {
  // PATH_MAX counts the closing null byte, so a path of exactly that length is already too long.
  if (path.size() >= PATH_MAX) return ENAMETOOLONG;
  return begin_replacement(output.pending, path.c_str());
}

int write_output_file(OutputFile& output, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written =
        ::write(output.pending.descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so it becomes EIO rather than looping forever. A
    // short write goes round again: if 4 of 10 bytes are taken, the other 6 are offered next.
    if (written <= 0) return written < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int finish_output_file(OutputFile& output) {
  PendingReplacement& pending = output.pending;
  if (pending.descriptor < 0) return EBADF;
  int error = set_replacement_permissions(pending);
  // Closed even when the permissions failed, and checked because some file systems report a failed
  // write only at close. The earlier error is the one kept.
  const int closed = ::close(pending.descriptor);
  if (closed != 0 && error == 0) error = errno;
  // Marks the file as closed, so a second finish returns EBADF instead of closing a descriptor
  // number that may have been reused.
  pending.descriptor = -1;
  if (error != 0) {
    cancel_replacement(pending);
    return error;
  }
  return commit_replacement(pending);
}

void abandon_output_file(OutputFile& output) {
  cancel_replacement(output.pending);
}

bool output_replaces_a_file(const OutputFile& output) {
  return output.pending.target_exists;
}

bool output_names_file(const OutputFile& output, const FileIdentity& identity) {
  const PendingReplacement& pending = output.pending;
  const FileIdentity entry{pending.entry_device, pending.entry_inode};
  const FileIdentity target{pending.target_device, pending.target_inode};
  // An entry inode of 0 means that the name had no entry, so it must not be compared.
  return (pending.entry_inode != 0 && entry == identity) ||
         (pending.target_exists && target == identity);
}

std::vector<FileIdentity> output_identities(const OutputFile& output) {
  const PendingReplacement& pending = output.pending;
  std::vector<FileIdentity> identities;
  if (pending.entry_inode != 0) {
    identities.push_back({pending.entry_device, pending.entry_inode});
  }
  if (pending.target_exists) {
    identities.push_back({pending.target_device, pending.target_inode});
  }
  return identities;
}

int replace_file(const std::string& path, std::string_view bytes) {
  OutputFile output;
  int error = start_output_file(output, path);
  if (error != 0) return error;
  error = write_output_file(output, bytes);
  if (error != 0) {
    abandon_output_file(output);
    return error;
  }
  // Needs no abandon on failure, because finish_output_file cancels the replacement itself when a
  // step before the commit fails.
  return finish_output_file(output);
}

std::string output_error_text(int error) {
  // Tested first because this value is not an errno that strerror could describe.
  if (error == REPLACEMENT_NOT_A_FILE) return "not a regular file";
  return std::strerror(error);
}

}  // namespace tabulon
