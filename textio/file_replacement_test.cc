/*
 * Runs whole replacements against real files in scratch directories and judges them from outside,
 * by directory listing, file bytes, permission bits and exit status. Each test sets up what the
 * target's name holds, then drives a Replacing object through open, write and close, in that
 * order. The listing taken beforehand is the yardstick: a leftover temporary file shows up as an
 * extra entry. The signal test does the same work in a forked child, because the signal has to end
 * a process.
 */
#include "textio/file_replacement.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"
#include "textio/fixed_text.h"

namespace tabulon {
namespace {

using testing::read_file;
using testing::ScratchDirectory;
using testing::write_file;

// Sorting makes two listings comparable whatever order the directory yields, and puts a name that
// starts with "." (0x2E) ahead of "OUT.XRF".
std::vector<std::string> sorted_entries(const std::string& directory) {
  std::vector<std::string> names = testing::directory_entries(directory);
  std::sort(names.begin(), names.end());
  return names;
}

// Uses lstat so that a symbolic link left under the name is seen as a link, not as the file behind
// it. If the call fails, the test goes on with a zeroed structure.
struct stat lstat_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(0, ::lstat(path.c_str(), &info)) << path;
  return info;
}

// A TextFile with an 8-character record that replaces `target`.
struct Replacing {
  // Padded with spaces like every text field. The path ends at the first space, so a scratch path
  // that contains a space or exceeds the field would be cut short.
  std::array<char, FILE_NAME_LIMIT> target_field;
  std::array<char, 8> record = blank_field<8>();
  TextFile file;
  FileReplacement replacement;

  explicit Replacing(const std::string& target) {
    target_field = blank_field<FILE_NAME_LIMIT>();
    move_text(target_field, target);
    // This first binding gives the file its record; open_replacing_output later passes that same
    // record on when it rebinds the file to the temporary name.
    bind_text_file(file, target_field, record);
  }
  void open() { open_replacing_output(replacement, file, target_field); }
  void write(std::string_view line) {
    move_text(record, line);
    write_text_record(file);
  }
};

// The record is eight characters wide and "NEW" fills three; the five padding spaces are not
// expected in the file.
const std::string NEW_BYTES = "NEW\r\n";

// What the name held before, and what must hold afterwards: the name is
// a regular file of the new bytes, with the right permission bits, and
// every other entry is as it was.
TEST(ReplaceFile, NameTakesTheWholeNewFileAndNothingElseChanges) {
  struct Case {
    std::string_view what;
    std::function<void(const ScratchDirectory&)> make;
    // With umask 027 a plain create gives 0666 & ~027 = 0640, the value expected wherever no
    // regular file stands behind the name.
    unsigned permissions;  // of the new file, with the umask 027
  };
  const Case cases[] = {
      {"no file", [](const ScratchDirectory&) {}, 0640},
      {"a regular file",
       [](const ScratchDirectory& s) {
         // Far longer than the new contents, so old bytes left behind by writing in place would
         // show.
         write_file(s / "OUT.XRF", std::string(5000, 'x'));
         // The umask would cut 0604 to 0600, so this case passes only if the bits are set
         // explicitly after the create.
         ASSERT_EQ(0, ::chmod((s / "OUT.XRF").c_str(), 0604));
       },
       0604},
      {"a read-only file",
       [](const ScratchDirectory& s) {
         write_file(s / "OUT.XRF", "OLD\r\n");
         ASSERT_EQ(0, ::chmod((s / "OUT.XRF").c_str(), 0444));
       },
       0444},
      {"a link to another file",
       [](const ScratchDirectory& s) {
         // The link's text is relative to its own directory, so it leads to the OTHER file that
         // the loop has already made.
         ASSERT_EQ(0, ::symlink("OTHER", (s / "OUT.XRF").c_str()));
         ASSERT_EQ(0, ::chmod((s / "OTHER").c_str(), 0600));
       },
       0600},
      {"a dangling link",
       [](const ScratchDirectory& s) {
         // The directory sub exists, so a create that followed the link would succeed and leave
         // GONE there; the loop checks that sub stays empty.
         ASSERT_EQ(0, ::symlink("sub/GONE", (s / "OUT.XRF").c_str()));
       },
       0640},
      {"a hard link of another file",
       [](const ScratchDirectory& s) {
         ASSERT_EQ(0, ::link((s / "OTHER").c_str(), (s / "OUT.XRF").c_str()));
       },
       0644},
  };
  const mode_t previous_umask = ::umask(027);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    ScratchDirectory scratch;
    write_file(scratch / "OTHER", "OTHER\r\n");
    ASSERT_EQ(0, ::chmod((scratch / "OTHER").c_str(), 0644));
    ASSERT_EQ(0, ::mkdir((scratch / "sub").c_str(), 0755));
    c.make(scratch);
    const std::vector<std::string> before = sorted_entries(scratch.path());

    auto replacing = std::make_unique<Replacing>(scratch / "OUT.XRF");
    replacing->open();
    ASSERT_EQ(STATUS_OK, replacing->file.status);
    replacing->write("NEW");
    EXPECT_EQ(STATUS_OK, replacing->file.status);
    close_replacing_output(replacing->replacement, replacing->file, true);
    EXPECT_EQ(STATUS_OK, replacing->file.status);

    EXPECT_EQ(NEW_BYTES, read_file(scratch / "OUT.XRF"));
    const struct stat info = lstat_of(scratch / "OUT.XRF");
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // In the hard link case the name starts out on a file with two links; a count of one shows
    // that it now names a separate file.
    EXPECT_EQ(1u, info.st_nlink);
    EXPECT_EQ(c.permissions, info.st_mode & 0777);
    EXPECT_EQ("OTHER\r\n", read_file(scratch / "OTHER"));
    EXPECT_TRUE(testing::directory_entries(scratch / "sub").empty());
    // The expected listing gains OUT.XRF only if the name was absent before.
    std::vector<std::string> after = before;
    if (std::find(after.begin(), after.end(), "OUT.XRF") == after.end()) {
      after.push_back("OUT.XRF");
      std::sort(after.begin(), after.end());
    }
    EXPECT_EQ(after, sorted_entries(scratch.path()));
  }
  ::umask(previous_umask);
}

// While the new file is written it is a hidden name in the target's
// directory; a failed write or a refused name leaves everything as it
// was.
TEST(ReplaceFile, FailureLeavesTheOldFileAndNoTemporary) {
  ScratchDirectory scratch;
  ASSERT_EQ(0, ::mkdir((scratch / "sub").c_str(), 0755));
  write_file(scratch / "sub/OUT.XRF", "OLD\r\n");
  const std::vector<std::string> before = sorted_entries(scratch / "sub");

  auto replacing = std::make_unique<Replacing>(scratch / "sub/OUT.XRF");
  replacing->open();
  ASSERT_EQ(STATUS_OK, replacing->file.status);
  replacing->write("NEW");
  const std::vector<std::string> during = sorted_entries(scratch / "sub");
  ASSERT_EQ(2u, during.size());
  EXPECT_EQ('.', during[0][0]) << during[0];
  // rfind with position 0 tests only the start of the string, so 0 means that the name has this
  // prefix; the six random characters after it are not checked.
  EXPECT_EQ(0u, during[0].rfind(".OUT.XRF.", 0)) << during[0];
  // Until the rename, the new contents are its owner's alone.
  EXPECT_EQ(0600u, lstat_of(scratch / ("sub/" + during[0])).st_mode & 0777);
  // The write itself went through; passing false is enough to make the close discard the temporary
  // file.
  close_replacing_output(replacing->replacement, replacing->file, false);
  EXPECT_EQ(OpenMode::closed, replacing->file.mode);
  EXPECT_EQ("OLD\r\n", read_file(scratch / "sub/OUT.XRF"));
  EXPECT_EQ(before, sorted_entries(scratch / "sub"));
}

// The rename is the last step that can fail: a directory put under the
// name while the file was written stays, and the temporary file goes.
TEST(ReplaceFile, FailedRenameLeavesTheNameAsItIs) {
  ScratchDirectory scratch;
  auto replacing = std::make_unique<Replacing>(scratch / "OUT.XRF");
  replacing->open();
  ASSERT_EQ(STATUS_OK, replacing->file.status);
  replacing->write("NEW");
  // The name was free at open, so check_target had nothing to refuse; the directory appears only
  // now and makes the rename fail.
  ASSERT_EQ(0, ::mkdir((scratch / "OUT.XRF").c_str(), 0755));
  write_file(scratch / "OUT.XRF/KEEP", "KEEP\r\n");
  close_replacing_output(replacing->replacement, replacing->file, true);
  EXPECT_EQ(STATUS_NOT_A_FILE, replacing->file.status);
  EXPECT_EQ(std::vector<std::string>{"OUT.XRF"},
            sorted_entries(scratch.path()));
  EXPECT_EQ("KEEP\r\n", read_file(scratch / "OUT.XRF/KEEP"));
}

// The first three cases are refused by check_target before anything is created. The missing
// directory passes it, since lstat reports ENOENT just as for a new file, and fails at the create.
TEST(ReplaceFile, RefusesANameThatHoldsNoRegularFile) {
  struct Case {
    std::string_view what;
    std::function<void(const ScratchDirectory&)> make;
    std::string target;
    FileStatus status;
  };
  const Case cases[] = {
      {"a directory",
       [](const ScratchDirectory& s) {
         ASSERT_EQ(0, ::mkdir((s / "OUT.XRF").c_str(), 0755));
       },
       "OUT.XRF", STATUS_NOT_A_FILE},
      {"a FIFO",
       [](const ScratchDirectory& s) {
         // Opening a FIFO for writing can block until a reader comes; the target is only examined
         // with lstat, so the test does not hang.
         ASSERT_EQ(0, ::mkfifo((s / "OUT.XRF").c_str(), 0644));
       },
       "OUT.XRF", STATUS_NOT_A_FILE},
      {"a link to a directory",
       [](const ScratchDirectory& s) {
         ASSERT_EQ(0, ::mkdir((s / "DIR").c_str(), 0755));
         ASSERT_EQ(0, ::symlink("DIR", (s / "OUT.XRF").c_str()));
       },
       "OUT.XRF", STATUS_NOT_A_FILE},
      {"a missing directory", [](const ScratchDirectory&) {}, "MISSING/OUT.XRF",
       STATUS_NO_SUCH_DIRECTORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    ScratchDirectory scratch;
    c.make(scratch);
    const std::vector<std::string> before = sorted_entries(scratch.path());
    auto replacing = std::make_unique<Replacing>(scratch / c.target);
    replacing->open();
    EXPECT_EQ(c.status, replacing->file.status);
    EXPECT_EQ(OpenMode::closed, replacing->file.mode);
    EXPECT_EQ(before, sorted_entries(scratch.path()));
  }
}

// A signal that ends the process while the new file is being written
// takes the temporary file with it; the process still ends by that
// signal, and the old file is as it was.
TEST(ReplaceFile, EndingSignalRemovesTheTemporary) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    ScratchDirectory scratch;
    write_file(scratch / "OUT.XRF", "OLD\r\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The default action is set first because install_handlers leaves an ignored signal ignored,
    // and the test run may have inherited that.
    if (child == 0) {
      ::signal(signal_number, SIG_DFL);
      auto replacing = std::make_unique<Replacing>(scratch / "OUT.XRF");
      replacing->open();
      // _exit runs neither the destructors nor the exit handlers copied from the parent. Code 2
      // means that the open failed, 3 that the signal was survived.
      if (replacing->file.status != STATUS_OK) ::_exit(2);
      replacing->write("NEW");
      ::raise(signal_number);
      ::_exit(3);  // the signal did not end the process
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // Holds only if the signal itself ended the child: the handler must raise it again after the
    // unlink, not exit with a code.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(signal_number, WTERMSIG(status));
    EXPECT_EQ((std::vector<std::string>{"OUT.XRF"}),
              sorted_entries(scratch.path()));
    EXPECT_EQ("OLD\r\n", read_file(scratch / "OUT.XRF"));
  }
}

}  // namespace
}  // namespace tabulon
