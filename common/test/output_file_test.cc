// The output file that appears only when complete: what each kind of name
// reaches, what is kept of an old file, what is left after a failure, a stop,
// a failed close or rename.
#include "common/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string written_to(const std::string& path, std::string_view bytes) {
  cmn::OutputFile out(path);
  out.write(bytes);
  out.commit();
  return testkit::read_file(path);
}

// Runs `body` with standard output sent to `fd`, put back afterwards.
template <typename Body>
void with_standard_output(int fd, Body body) {
  std::fflush(stdout);
  const cmn::UniqueFd saved(::dup(STDOUT_FILENO));
  ::dup2(fd, STDOUT_FILENO);
  body();
  ::dup2(saved.get(), STDOUT_FILENO);
}

TEST(OutputFile, ANewOrRegularFileIsReplacedWholeKeepingItsModeAndLinks) {
  const testkit::TempDir dir;
  // New.
  EXPECT_EQ(written_to(dir.file("new.csv").string(), "abc"), "abc");
  // An old file keeps its mode.
  dir.write("old.csv", "old");
  ASSERT_EQ(::chmod(dir.file("old.csv").c_str(), 0600), 0);
  EXPECT_EQ(written_to(dir.file("old.csv").string(), "new"), "new");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("old.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Through a link, the file it points at is replaced and the link stays.
  fs::create_symlink(dir.file("old.csv"), dir.file("link.csv"));
  EXPECT_EQ(written_to(dir.file("link.csv").string(), "through"), "through");
  EXPECT_TRUE(fs::is_symlink(dir.file("link.csv")));
  EXPECT_EQ(testkit::read_file(dir.file("old.csv")), "through");
  // A name at the longest the folder allows still has room beside it.
  const std::string longest(static_cast<std::size_t>(::pathconf(dir.path().c_str(), _PC_NAME_MAX)), 'n');
  EXPECT_EQ(written_to(dir.file(longest).string(), "long"), "long");
  // A file that takes the name once the output is open is replaced, as an
  // old one is.
  {
    cmn::OutputFile out(dir.file("late.csv").string());
    out.write("mine");
    dir.write("late.csv", "theirs");
    out.commit();
  }
  EXPECT_EQ(testkit::read_file(dir.file("late.csv")), "mine");
  std::vector<std::string> names = {"late.csv", "link.csv", longest, "new.csv", "old.csv"};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(testkit::names_in(dir.path()), names);
}

TEST(OutputFile, DevicesPipesAndStandardOutputAreWrittenInPlace) {
  const testkit::TempDir dir;
  EXPECT_NO_THROW(written_to("/dev/null", "x"));
  // A name that reaches the file standard output was sent to writes there,
  // and does not replace the link by a file. The link is one of the test's
  // own, made as /dev/stdout is made, so that a fault here cannot replace
  // the machine's /dev/stdout for every later program.
  dir.write("out.txt", "");
  fs::create_symlink("/proc/self/fd/1", dir.file("stdout"));
  const cmn::UniqueFd file(::open(dir.file("out.txt").c_str(), O_WRONLY | O_CLOEXEC));
  with_standard_output(file.get(), [&] {
    cmn::OutputFile out(dir.file("stdout").string());
    out.write("to the file");
    out.commit();
  });
  EXPECT_EQ(testkit::read_file(dir.file("out.txt")), "to the file");
  EXPECT_TRUE(fs::is_symlink(dir.file("stdout")));
  // A FIFO is written, not replaced; its open waits for the reader.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::string read_back;
  std::thread reader([&] { read_back = testkit::read_file(dir.file("fifo")); });
  {
    cmn::OutputFile out(dir.file("fifo").string());
    out.write("through the fifo");
    out.commit();
  }
  reader.join();
  EXPECT_EQ(read_back, "through the fifo");
  EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
}

TEST(OutputFile, PatchesWhereItCanAndHoldsWhereItCannot) {
  const testkit::TempDir dir;
  {
    cmn::OutputFile out(dir.file("p").string());
    ASSERT_TRUE(out.patchable());
    out.write(std::string(100000, 'a'));
    EXPECT_TRUE(out.patch(1, "BC"));       // already on disk
    EXPECT_TRUE(out.patch(99999, "Z"));    // still in the buffer
    EXPECT_FALSE(out.patch(99999, "ZZ"));  // past what was written
    out.commit();
  }
  std::string expected(100000, 'a');
  expected.replace(1, 2, "BC");
  expected[99999] = 'Z';
  EXPECT_EQ(testkit::read_file(dir.file("p")), expected);

  // Standard output sent to a file at an offset: the patch lands at that offset.
  dir.write("at", "prefix:");
  {
    const cmn::UniqueFd fd(::open(dir.file("at").c_str(), O_WRONLY | O_CLOEXEC));
    ::lseek(fd.get(), 0, SEEK_END);
    with_standard_output(fd.get(), [&] {
      cmn::OutputFile out("-");
      ASSERT_TRUE(out.patchable());
      out.write("0123" + std::string(100000, 'b'));
      EXPECT_TRUE(out.patch(0, "X"));
      out.commit();
    });
  }
  EXPECT_EQ(testkit::read_file(dir.file("at")), "prefix:X123" + std::string(100000, 'b'));

  // Opened for appending, every write goes to the end: held instead.
  dir.write("append", "old ");
  {
    const cmn::UniqueFd fd(::open(dir.file("append").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    with_standard_output(fd.get(), [&] {
      cmn::OutputFile out("-");
      EXPECT_FALSE(out.patchable());
      out.hold_until_commit();
      EXPECT_TRUE(out.patchable());
      out.write("0123");
      EXPECT_TRUE(out.patch(0, "X"));
      out.commit();
    });
  }
  EXPECT_EQ(testkit::read_file(dir.file("append")), "old X123");
}

TEST(OutputFile, AFailureLeavesTheOldFileAndNothingBeside) {
  const testkit::TempDir dir;
  // A folder.
  fs::create_directory(dir.file("folder"));
  try {
    cmn::OutputFile out(dir.file("folder").string(), "folder");
    ADD_FAILURE() << "a folder was taken";
  } catch (const cmn::OutputFailure& e) {
    EXPECT_EQ(std::string(e.what()), "folder: Is a directory");
  }
  // A full device.
  try {
    cmn::OutputFile out("/dev/full");
    out.write("x");
    out.commit();
    ADD_FAILURE() << "/dev/full took the bytes";
  } catch (const cmn::OutputFailure& e) {
    EXPECT_EQ(e.error_number(), ENOSPC);
  }
  // A rename refused: the name became a folder meanwhile.
  dir.write("old.csv", "old");
  try {
    cmn::OutputFile out(dir.file("gone.csv").string(), "gone.csv");
    out.write("new");
    fs::create_directory(dir.file("gone.csv"));
    fs::create_directory(dir.file("gone.csv") / "inside");
    out.commit();
    ADD_FAILURE() << "the rename onto a folder passed";
  } catch (const cmn::OutputFailure& e) {
    EXPECT_EQ(e.name(), "gone.csv");
  }
  // Dropped without a commit.
  {
    cmn::OutputFile out(dir.file("old.csv").string());
    out.write("half");
  }
  EXPECT_EQ(testkit::read_file(dir.file("old.csv")), "old");
  EXPECT_EQ(testkit::names_in(dir.path()), (std::vector<std::string>{"folder", "gone.csv", "old.csv"}));
}

TEST(OutputFile, AStopBeforeTheRenameKeepsTheOldFileAndMakesNoNewOne) {
  const testkit::TempDir dir;
  dir.write("old.csv", "old");
  struct sigaction saved {};
  sigaction(SIGINT, nullptr, &saved);
  cmn::install_stop_handlers();
  for (const char* name : {"old.csv", "new.csv"}) {
    cmn::clear_stop_request();
    cmn::OutputFile out(dir.file(name).string());
    out.write("new");
    ::raise(SIGINT);
    EXPECT_THROW(out.commit(), cmn::StopRequested) << name;
  }
  cmn::clear_stop_request();
  sigaction(SIGINT, &saved, nullptr);
  EXPECT_EQ(testkit::read_file(dir.file("old.csv")), "old");
  EXPECT_EQ(testkit::names_in(dir.path()), (std::vector<std::string>{"old.csv"}));
}

// A name its caller looked at already (an archive's check at its start) is
// not looked at again: the file replaced keeps the mode seen, and a file
// that took a name seen free meanwhile is replaced, as a rename would.
TEST(OutputFile, ANameSeenByTheCallerIsWrittenAsSeen) {
  const testkit::TempDir dir;
  using Seen = cmn::OutputFile::Seen;
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    Seen seen;
    unsigned mode;  // of the file written
  };
  const Case cases[] = {
      {"old.csv", "old", {Seen::Kind::regular_file, 0640}, 0640},
      {"taken.csv", "taken meanwhile", {Seen::Kind::nothing, 0}, 0644},
      {"new.csv", nullptr, {Seen::Kind::nothing, 0}, 0644},
  };
  const mode_t umask_before = ::umask(022);
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name).string();
    if (c.before) {
      dir.write(c.name, c.before);
      ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    }
    cmn::OutputFile out(path, {}, c.seen);
    out.write("new");
    out.commit();
    EXPECT_EQ(testkit::read_file(path), "new") << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
  }
  ::umask(umask_before);
  EXPECT_EQ(testkit::names_in(dir.path()), (std::vector<std::string>{"new.csv", "old.csv", "taken.csv"}));
}

// Small writes are gathered and large ones go out as they are: every byte
// still lands in the order written, into a new file and over an old one.
TEST(OutputFile, WritesOfEverySizeLandInTheOrderWritten) {
  const testkit::TempDir dir;
  dir.write("old.csv", "old");
  std::string expected;
  std::vector<std::string> pieces;
  for (const std::size_t size : {10u, 40000u, 5u, 70000u, 3u, 65536u, 1u, 32768u}) {
    pieces.emplace_back(size, static_cast<char>('a' + pieces.size()));
    expected += pieces.back();
  }
  for (const char* name : {"new.csv", "old.csv"}) {
    cmn::OutputFile out(dir.file(name).string());
    for (const std::string& piece : pieces) out.write(piece);
    out.commit();
    EXPECT_EQ(testkit::read_file(dir.file(name)), expected) << name;
  }
}

// A process without the right to pass over permissions (most users') still
// links its new file into place: by its descriptor where the system lets
// the one that opened it, through /proc where it does not.
TEST(OutputFile, ANewFileAppearsWithoutTheRightToLinkByDescriptor) {
  const testkit::TempDir dir;
  const std::string path = dir.file("new.csv").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) ::_exit(2);
    data[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective &= ~CAP_TO_MASK(CAP_DAC_READ_SEARCH);
    if (::syscall(SYS_capset, &header, data) != 0) ::_exit(3);
    try {
      cmn::OutputFile out(path);
      out.write("linked");
      out.commit();
    } catch (...) {
      ::_exit(4);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testkit::read_file(path), "linked");
  EXPECT_EQ(testkit::names_in(dir.path()), (std::vector<std::string>{"new.csv"}));
}

}  // namespace
