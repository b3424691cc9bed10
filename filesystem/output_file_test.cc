#include "filesystem/output_file.h"

#include <fcntl.h>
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

class ReplacedOutput : public ::testing::Test {
 protected:
  // Every case ends with the directory holding what it expects and no
  // temporary file.
  std::vector<std::string> entries() {
    std::vector<std::string> names = directory_entries(".");
    std::sort(names.begin(), names.end());
    return names;
  }
  mode_t mode_of(const std::string& path) {
    struct stat status;
    EXPECT_EQ(0, ::lstat(path.c_str(), &status)) << path;
    return status.st_mode & 07777;
  }

  ScratchDirectory scratch;
  InDirectory inside{scratch.path()};
};

TEST_F(ReplacedOutput, NewFileTakesTheUmask) {
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  for (const Case c : {Case{022, 0644}, Case{077, 0600}, Case{0, 0666}}) {
    const mode_t previous = ::umask(c.umask);
    const int error = replace_file("out.csv", "a,b\n");
    ::umask(previous);
    ASSERT_EQ(0, error) << output_error_text(error);
    EXPECT_EQ("a,b\n", read_file("out.csv"));
    EXPECT_EQ(c.mode, mode_of("out.csv"));
    EXPECT_EQ(std::vector<std::string>{"out.csv"}, entries());
    ::unlink("out.csv");
  }
}

TEST_F(ReplacedOutput, ExistingFileIsReplacedWholeAndKeepsItsMode) {
  write_file("out.csv", std::string(10000, 'x'));
  ASSERT_EQ(0, ::chmod("out.csv", 0640));
  struct stat before;
  ASSERT_EQ(0, ::stat("out.csv", &before));
  ASSERT_EQ(0, replace_file("out.csv", "short\n"));
  EXPECT_EQ("short\n", read_file("out.csv"));
  EXPECT_EQ(0640u, mode_of("out.csv"));
  struct stat after;
  ASSERT_EQ(0, ::stat("out.csv", &after));
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the name
  EXPECT_EQ(std::vector<std::string>{"out.csv"}, entries());
}

TEST_F(ReplacedOutput, LinkIsReplacedAndItsTargetLeftAlone) {
  write_file("target.csv", "old\n");
  ASSERT_EQ(0, ::symlink("target.csv", "out.csv"));
  ASSERT_EQ(0, ::symlink("nowhere/x.csv", "dangling.csv"));
  ASSERT_EQ(0, replace_file("out.csv", "new\n"));
  ASSERT_EQ(0, replace_file("dangling.csv", "new\n"));
  EXPECT_EQ("old\n", read_file("target.csv"));
  for (const char* name : {"out.csv", "dangling.csv"}) {
    struct stat status;
    ASSERT_EQ(0, ::lstat(name, &status));
    EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
    EXPECT_EQ("new\n", read_file(name));
  }
  EXPECT_EQ((std::vector<std::string>{"dangling.csv", "out.csv", "target.csv"}),
            entries());
}

TEST_F(ReplacedOutput, FileInAnotherDirectoryAndAbsolutePath) {
  ASSERT_EQ(0, ::mkdir("sub", 0755));
  ASSERT_EQ(0, replace_file("sub/out.csv", "1\n"));
  ASSERT_EQ(0, replace_file(scratch / "abs.csv", "2\n"));
  EXPECT_EQ("1\n", read_file("sub/out.csv"));
  EXPECT_EQ("2\n", read_file("abs.csv"));
  EXPECT_EQ(std::vector<std::string>{"out.csv"}, directory_entries("sub"));
}

// Nothing but a regular file (or a link, or no file) is replaced: a
// device, a FIFO or a link to one is refused, never written through.
TEST_F(ReplacedOutput, RefusalsLeaveNothingBehind) {
  ASSERT_EQ(0, ::mkdir("dir", 0755));
  ASSERT_EQ(0, ::mkfifo("fifo", 0644));
  ASSERT_EQ(0, ::symlink("/dev/null", "null-link"));
  ASSERT_EQ(0, ::symlink("fifo", "fifo-link"));
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"dir", EISDIR},
      {"dir/", EISDIR},
      {"missing/out.csv", ENOENT},
      {"/dev/full", REPLACEMENT_NOT_A_FILE},
      {"/dev/null", REPLACEMENT_NOT_A_FILE},
      {"null-link", REPLACEMENT_NOT_A_FILE},
      {"fifo", REPLACEMENT_NOT_A_FILE},
      {"fifo-link", REPLACEMENT_NOT_A_FILE},
      {"new\nline/x", ENOENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error, replace_file(c.path, "text\n")) << c.path;
  }
  EXPECT_EQ((std::vector<std::string>{"dir", "fifo", "fifo-link", "null-link"}),
            entries());
  EXPECT_TRUE(directory_entries("dir").empty());
  EXPECT_EQ("not a regular file", output_error_text(REPLACEMENT_NOT_A_FILE));
}

// A link that leads through /proc (which reaches any file by its own
// name) is replaced like any other link: the file behind it is kept.
TEST_F(ReplacedOutput, LinkThroughProcIsReplacedNotFollowed) {
  write_file("victim.csv", "keep\n");
  const std::string through_proc = "/proc/self/root" + scratch / "victim.csv";
  ASSERT_EQ(0, ::symlink(through_proc.c_str(), "out.csv"));
  ASSERT_EQ(0, replace_file("out.csv", "new\n"));
  EXPECT_EQ("keep\n", read_file("victim.csv"));
  struct stat status;
  ASSERT_EQ(0, ::lstat("out.csv", &status));
  EXPECT_TRUE(S_ISREG(status.st_mode));
}

TEST_F(ReplacedOutput, NamesOfDescriptors) {
  struct Case {
    std::string_view path;
    int descriptor;
  };
  const Case cases[] = {
      {"-", 1},           {"/dev/stdout", 1},      {"/dev/stderr", 2},
      {"/dev/fd/1", 1},   {"/dev/fd/17", 17},      {"/proc/self/fd/3", 3},
      {"/dev/fd/", -1},   {"/dev/fd/1x", -1},      {"./-", -1},
      {"/dev/stdin", -1}, {"/dev/fd/../null", -1}, {"out.csv", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.descriptor, descriptor_named_by(c.path)) << c.path;
  }
  int ends[2];
  ASSERT_EQ(0, ::pipe(ends));
  EXPECT_EQ(EBADF, check_writable_descriptor(ends[0]));
  EXPECT_EQ(0, check_writable_descriptor(ends[1]));
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_EQ(EBADF, check_writable_descriptor(ends[1]));
}

// The name's identity is known before anything is written, so that a run
// can refuse a name that is one of its own sources.
TEST_F(ReplacedOutput, KnowsWhatTheNameLeadsTo) {
  write_file("A.cbl", "x\n");
  ASSERT_EQ(0, ::symlink("A.cbl", "link.cbl"));
  struct stat status;
  ASSERT_EQ(0, ::stat("A.cbl", &status));
  const FileIdentity source{status.st_dev, status.st_ino};
  for (const char* name : {"A.cbl", "link.cbl"}) {
    OutputFile output;
    ASSERT_EQ(0, start_output_file(output, name));
    EXPECT_TRUE(output_replaces_a_file(output));
    EXPECT_TRUE(output_names_file(output, source)) << name;
    abandon_output_file(output);
  }
  OutputFile output;
  ASSERT_EQ(0, start_output_file(output, "new.csv"));
  EXPECT_FALSE(output_replaces_a_file(output));
  EXPECT_FALSE(output_names_file(output, source));
  // Private from the first byte: nobody else may open it meanwhile.
  std::vector<std::string> names = entries();
  ASSERT_EQ(3u, names.size());
  EXPECT_EQ(0u, names[0].rfind(".new.csv.", 0)) << names[0];
  EXPECT_EQ(0600u, mode_of(names[0]));
  abandon_output_file(output);
  EXPECT_EQ((std::vector<std::string>{"A.cbl", "link.cbl"}), entries());
}

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int in_child(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST_F(ReplacedOutput, WriteFailureLeavesTheOldFileUntouched) {
  write_file("out.csv", "old\n");
  const int status = in_child([] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(replace_file("out.csv", std::string(100000, 'y')) == EFBIG ? 7 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(7, WEXITSTATUS(status));
  EXPECT_EQ("old\n", read_file("out.csv"));
  EXPECT_EQ(std::vector<std::string>{"out.csv"}, entries());
}

// Every signal that ends a process by default removes the temporary file
// first and still ends the process as it would have.
TEST_F(ReplacedOutput, SignalsRemoveTheTemporaryFile) {
  write_file("out.csv", "old\n");
  for (const int signal_number :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
        SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGABRT, SIGRTMIN + 1}) {
    SCOPED_TRACE(signal_number);
    const int status = in_child([signal_number] {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::signal(signal_number, SIG_DFL);
      OutputFile output;
      if (start_output_file(output, "out.csv") != 0 ||
          write_output_file(output, "half") != 0) {
        ::_exit(1);
      }
      ::raise(signal_number);
      ::_exit(2);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(signal_number, WTERMSIG(status));
    EXPECT_EQ("old\n", read_file("out.csv"));
    EXPECT_EQ(std::vector<std::string>{"out.csv"}, entries());
  }
}

// A write to a closed pipe comes back as EPIPE once the process asks for
// it, while a SIGPIPE another process sends still ends it, and still
// takes the temporary file with it.
TEST_F(ReplacedOutput, OwnBrokenPipeIsAnErrorAndAnotherSenderEndsTheProcess) {
  const int status = in_child([] {
    ignore_own_broken_pipes();
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(1);
    ::close(ends[0]);
    if (::write(ends[1], "x", 1) != -1 || errno != EPIPE) ::_exit(3);
    OutputFile output;
    if (start_output_file(output, "out.csv") != 0) ::_exit(1);
    if (::write(ends[1], "x", 1) != -1 || errno != EPIPE) ::_exit(4);
    const pid_t self = ::getpid();
    const pid_t sender = ::fork();
    if (sender == 0) {
      ::kill(self, SIGPIPE);
      ::_exit(0);
    }
    ::waitpid(sender, nullptr, 0);
    ::pause();
    ::_exit(2);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
  EXPECT_EQ(SIGPIPE, WTERMSIG(status));
  EXPECT_TRUE(entries().empty());
}

TEST_F(ReplacedOutput, IgnoredSignalStaysIgnored) {
  const int status = in_child([] {
    ::signal(SIGHUP, SIG_IGN);
    OutputFile output;
    if (start_output_file(output, "out.csv") != 0) ::_exit(1);
    ::raise(SIGHUP);
    if (write_output_file(output, "done\n") != 0 ||
        finish_output_file(output) != 0) {
      ::_exit(3);
    }
    ::_exit(9);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(9, WEXITSTATUS(status));
  EXPECT_EQ("done\n", read_file("out.csv"));
}

TEST_F(ReplacedOutput, HandlersAreRemovedWhenTheReplacementIsOver) {
  // The test process may have inherited an ignored signal (nohup, a
  // background job), so what must come back is what was there before.
  const int signal_numbers[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1};
  struct sigaction before[5];
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(0, ::sigaction(signal_numbers[i], nullptr, &before[i]));
  }
  ASSERT_EQ(0, replace_file("out.csv", "x\n"));
  for (int i = 0; i < 5; ++i) {
    struct sigaction after;
    ASSERT_EQ(0, ::sigaction(signal_numbers[i], nullptr, &after));
    EXPECT_EQ(before[i].sa_handler, after.sa_handler) << signal_numbers[i];
  }
}

}  // namespace
}  // namespace tabulon
