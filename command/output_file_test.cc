/*
 * Exercises the replacement of output files, either in one call with replace_file or step by step
 * with start_replacement, write_replacement and finish_replacement. The cases run inside the
 * fixture's scratch directory and judge the outcome by what is left there, by the message text or
 * by the process's signal handlers. Those that raise a signal or lower a resource limit do so in a
 * forked child, which reports through its wait status because a gtest failure recorded there would
 * not reach the parent.
 */
#include "command/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tabulon {
namespace {

using testing::directory_entries;
using testing::InDirectory;
using testing::read_file;
using testing::ScratchDirectory;
using testing::write_file;

class OutputFile : public ::testing::Test {
 protected:
  // Every case ends with the directory holding what it expects and no
  // temporary file.
  std::vector<std::string> entries() {
    // Directory order is unspecified, so the names are sorted to compare equal to a literal list.
    std::vector<std::string> names = directory_entries(".");
    std::sort(names.begin(), names.end());
    return names;
  }
  mode_t mode_of(const std::string& path) {
    // lstat describes the name itself, so a link left in place would show its own mode and not its
    // target's. The mask drops the file type bits: 0100644 becomes 0644.
    struct stat status;
    EXPECT_EQ(0, ::lstat(path.c_str(), &status)) << path;
    return status.st_mode & 07777;
  }

  ScratchDirectory scratch;
  // Must stay declared after `scratch`: it is built from that path, and members are destroyed in
  // reverse order, so this one goes first.
  InDirectory inside{scratch.path()};
};

TEST_F(OutputFile, NewFileTakesTheUmask) {
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  // The expected mode is 0666 with the umask's bits cleared: 0666 & ~022 is 0644, and 0666 & ~077
  // is 0600.
  for (const Case c : {Case{022, 0644}, Case{077, 0600}, Case{0, 0666}}) {
    const mode_t previous = ::umask(c.umask);
    std::string message;
    // The result is kept and asserted only after the umask is restored. The umask belongs to the
    // whole process, and a failing ASSERT returns at once, which would leave it changed for later
    // cases.
    const bool written = replace_file("out.csv", "a,b\n", message);
    ::umask(previous);
    ASSERT_TRUE(written) << message;
    EXPECT_EQ("a,b\n", read_file("out.csv"));
    EXPECT_EQ(c.mode, mode_of("out.csv"));
    EXPECT_EQ(std::vector<std::string>{"out.csv"}, entries());
    ::unlink("out.csv");
  }
}

TEST_F(OutputFile, ExistingFileIsReplacedWholeAndKeepsItsMode) {
  // Much longer than the new text, so that an overwrite without truncation would show as a tail of
  // x's.
  write_file("out.csv", std::string(10000, 'x'));
  ASSERT_EQ(0, ::chmod("out.csv", 0640));
  struct stat before;
  ASSERT_EQ(0, ::stat("out.csv", &before));
  std::string message;
  ASSERT_TRUE(replace_file("out.csv", "short\n", message)) << message;
  EXPECT_EQ("short\n", read_file("out.csv"));
  EXPECT_EQ(0640u, mode_of("out.csv"));
  struct stat after;
  ASSERT_EQ(0, ::stat("out.csv", &after));
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the name
  EXPECT_EQ(std::vector<std::string>{"out.csv"}, entries());
}

TEST_F(OutputFile, LinkIsReplacedAndItsTargetLeftAlone) {
  write_file("target.csv", "old\n");
  ASSERT_EQ(0, ::symlink("target.csv", "out.csv"));
  // The link's directory does not exist, so writing through the link would fail; success means the
  // name itself was replaced.
  ASSERT_EQ(0, ::symlink("nowhere/x.csv", "dangling.csv"));
  std::string message;
  ASSERT_TRUE(replace_file("out.csv", "new\n", message)) << message;
  ASSERT_TRUE(replace_file("dangling.csv", "new\n", message)) << message;
  EXPECT_EQ("old\n", read_file("target.csv"));
  for (const char* name : {"out.csv", "dangling.csv"}) {
    // With stat in place of lstat, a surviving link to target.csv would pass as a regular file.
    struct stat status;
    ASSERT_EQ(0, ::lstat(name, &status));
    EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
    EXPECT_EQ("new\n", read_file(name));
  }
  // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"dangling.csv", "out.csv", "target.csv"}),
            entries());
}

TEST_F(OutputFile, FileInAnotherDirectoryAndAbsolutePath) {
  ASSERT_EQ(0, ::mkdir("sub", 0755));
  std::string message;
  ASSERT_TRUE(replace_file("sub/out.csv", "1\n", message)) << message;
  ASSERT_TRUE(replace_file(scratch / "abs.csv", "2\n", message)) << message;
  EXPECT_EQ("1\n", read_file("sub/out.csv"));
  EXPECT_EQ("2\n", read_file("abs.csv"));
  EXPECT_EQ(std::vector<std::string>{"out.csv"}, directory_entries("sub"));
}

TEST_F(OutputFile, RefusalsLeaveNothingBehind) {
  ASSERT_EQ(0, ::mkdir("dir", 0755));
  struct Case {
    std::string path;
    std::string message;
  };
  // The cases fail at different points: a directory has the name, the parent directory is missing,
  // or, for /dev/full, the device opens but every write gives ENOSPC. The last one has a line feed
  // in its path, which must come out as \x0A so that the message stays on one line.
  const Case cases[] = {
      {"dir", "cannot write 'dir': Is a directory"},
      {"dir/", "cannot write 'dir/': Is a directory"},
      {"missing/out.csv",
       "cannot write 'missing/out.csv': No such file or directory"},
      {"/dev/full", "cannot write '/dev/full': No space left on device"},
      {"new\nline/x",
       "cannot write 'new\\x0Aline/x': No such file or "
       "directory"},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_FALSE(replace_file(c.path, "text\n", message)) << c.path;
    EXPECT_EQ(c.message, message);
  }
  EXPECT_EQ(std::vector<std::string>{"dir"}, entries());
  // A temporary file for "dir/" could have landed inside the directory, where entries() does not
  // look.
  EXPECT_TRUE(directory_entries("dir").empty());
}

TEST_F(OutputFile, DeviceIsWrittenThroughNotReplaced) {
  // A link to a device is written through and survives, unlike the links to a regular file or to
  // nothing in LinkIsReplacedAndItsTargetLeftAlone.
  ASSERT_EQ(0, ::symlink("/dev/null", "null-link"));
  std::string message;
  EXPECT_TRUE(replace_file("/dev/null", "text\n", message)) << message;
  EXPECT_TRUE(replace_file("null-link", "text\n", message)) << message;
  struct stat status;
  ASSERT_EQ(0, ::lstat("null-link", &status));
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_EQ(0, ::stat("/dev/null", &status));
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int in_child(Body body) {
  // The child leaves through _exit, so neither the fixture's destructors nor gtest's exit work run
  // twice. A body that returns gives status 0, which is why the bodies here pick other codes for
  // their outcomes.
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST_F(OutputFile, WriteFailureLeavesTheOldFileUntouched) {
  write_file("out.csv", "old\n");
  const int status = in_child([] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit of 4096 bytes is far below the 100000 to be written. With SIGXFSZ ignored, the
    // write fails with EFBIG instead of killing the process. Set only in the child, because an
    // unprivileged process cannot raise a hard limit again.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string message;
    const bool written =
        replace_file("out.csv", std::string(100000, 'y'), message);
    ::_exit(!written && message == "cannot write 'out.csv': File too large"
                ? 7
                : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  // 7 stands for both a refusal and the exact message; any other outcome ends in 1.
  EXPECT_EQ(7, WEXITSTATUS(status));
  EXPECT_EQ("old\n", read_file("out.csv"));
  EXPECT_EQ(std::vector<std::string>{"out.csv"}, entries());
}

TEST_F(OutputFile, SignalsRemoveTheTemporaryFile) {
  write_file("out.csv", "old\n");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // Default handling is restored first, since an inherited SIG_IGN would let the child live
    // through the signal. At the raise, the replacement is started and half written but not
    // finished. Exit code 1 means the setup failed, 2 that the signal did not kill.
    const int status = in_child([signal_number] {
      ::signal(signal_number, SIG_DFL);
      OutputReplacement replacement;
      std::string message;
      if (!start_replacement(replacement, "out.csv", message) ||
          !write_replacement(replacement, "half", message)) {
        ::_exit(1);
      }
      ::raise(signal_number);
      ::_exit(2);
    });
    // The child must die of the signal itself, so that whoever waits for it sees the true cause;
    // cleaning up and then exiting normally would fail here.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(signal_number, WTERMSIG(status));
    EXPECT_EQ("old\n", read_file("out.csv"));
    EXPECT_EQ(std::vector<std::string>{"out.csv"}, entries());
  }
}

TEST_F(OutputFile, IgnoredSignalStaysIgnored) {
  // SIGHUP is ignored beforehand, as under nohup, so the raise must return and the replacement go
  // on to its end. The codes tell where it stopped: 1 at the start, 3 while writing or finishing,
  // 9 when all went through.
  const int status = in_child([] {
    ::signal(SIGHUP, SIG_IGN);
    OutputReplacement replacement;
    std::string message;
    if (!start_replacement(replacement, "out.csv", message)) ::_exit(1);
    ::raise(SIGHUP);
    if (!write_replacement(replacement, "done\n", message) ||
        !finish_replacement(replacement, message)) {
      ::_exit(3);
    }
    ::_exit(9);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(9, WEXITSTATUS(status));
  EXPECT_EQ("done\n", read_file("out.csv"));
}

TEST_F(OutputFile, HandlersAreRemovedWhenTheReplacementIsOver) {
  // The test process may have inherited an ignored signal (nohup, a
  // background job), so what must come back is what was there before.
  const int signal_numbers[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction before[3];
  for (int i = 0; i < 3; ++i) {
    // A null new action only queries the current one and changes nothing.
    ASSERT_EQ(0, ::sigaction(signal_numbers[i], nullptr, &before[i]));
  }
  std::string message;
  ASSERT_TRUE(replace_file("out.csv", "x\n", message)) << message;
  for (int i = 0; i < 3; ++i) {
    struct sigaction after;
    ASSERT_EQ(0, ::sigaction(signal_numbers[i], nullptr, &after));
    EXPECT_EQ(before[i].sa_handler, after.sa_handler) << signal_numbers[i];
  }
}

}  // namespace
}  // namespace tabulon
