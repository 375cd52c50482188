// The kit's promises to the tests that use it: a program starts with the
// signals and limits it is given and no others, a test never dies of a pipe
// it writes, and nothing a run started is left running after it.

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/file_size_limit.h"
#include "testkit/process_watch.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace testkit {
namespace {

// The line of /proc/self/status or /proc/self/limits that starts with `key`,
// as the program itself saw it.
std::string line_starting(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) == 0) return line;
  }
  return "";
}

TEST(RunProgram, StartsTheProgramWithTheSignalsBlockedItIsGivenAndNoOthers) {
  // Blocked in the test itself: the program must not inherit it.
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
  struct Case {
    std::vector<int> blocked;
    const char* mask;  // SigBlk as /proc shows it
  };
  const Case cases[] = {
      {{}, "0000000000000000"},
      {{SIGINT, SIGTERM, SIGHUP}, "0000000000004003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    RunOptions options;
    options.blocked_signals = c.blocked;
    const RunResult result = run_program("/bin/cat", {"/proc/self/status"}, options);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(line_starting(result.out, "SigBlk:"), std::string("SigBlk:\t") + c.mask);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(RunProgram, GivesTheProgramAFileSizeLimitNeverAboveTheTestsOwn) {
  const auto limit_seen = [](const RunOptions& options) {
    const RunResult result = run_program("/bin/cat", {"/proc/self/limits"}, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::istringstream line(line_starting(result.out, "Max file size"));
    std::string max, file, size, soft;
    line >> max >> file >> size >> soft;
    return soft;
  };
  RunOptions plain;
  EXPECT_EQ(limit_seen(plain), std::to_string(kFileSizeLimit));
  RunOptions smaller;
  smaller.file_size_limit = 1000;
  EXPECT_EQ(limit_seen(smaller), "1000");
  RunOptions none;
  none.file_size_limit = RLIM_INFINITY;
  EXPECT_EQ(limit_seen(none), "unlimited");
  const FileSizeLimit test_own(4096);
  EXPECT_EQ(limit_seen(plain), "4096");
  EXPECT_EQ(limit_seen(none), "4096");
  EXPECT_EQ(limit_seen(smaller), "1000");
}

// The program ends without reading the megabyte given to it: the rest of the
// input meets a closed pipe, with SIGPIPE at its default in the test.
TEST(RunProgram, AProgramThatReadsNoInputLeavesTheTestStanding) {
  struct sigaction before {};
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &by_default, &before);
  RunOptions options;
  options.input = std::string(1 << 20, 'x');
  const RunResult result = run_program("/bin/true", {}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(result.timed_out);
  sigaction(SIGPIPE, &before, nullptr);
}

// A script that leaves a process waiting on a FIFO for ever, its output let
// go: the run returns when the script has ended, and the process ends too.
TEST(RunProgram, WhatARunLeavesRunningEndsWithIt) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the system call number below is that of x86-64";
#endif
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("NEVER").c_str(), 0600), 0);
  RunOptions options;
  options.cwd = dir.path();
  // It is its own writer, so its read never ends; the script ends once it
  // sleeps there.
  const RunResult result = run_program("/bin/bash",
                                       {"-c",
                                        "cat 0<>NEVER >/dev/null 2>&1 & echo $! > LEFT.PID; "
                                        "until read -r n _ < /proc/$!/syscall && [ \"$n\" = " +
                                            std::to_string(SYS_read) + " ]; do :; done"},
                                       options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::ifstream pid_file(dir.file("LEFT.PID"));
  pid_t left = 0;
  ASSERT_TRUE(pid_file >> left);
  EXPECT_FALSE(left_waiting(left));
}

}  // namespace
}  // namespace testkit
