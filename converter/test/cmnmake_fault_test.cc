// The real cmnmake under stop requests, closed pipes, waits on FIFOs, a
// second run on its file and an endless answer, each signal and limit at its
// default. (Unwritable, missing and folder paths, a full disk, a file size
// limit and input ending at each question are covered by
// cmnmake_end_to_end_test.)

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "testkit/dataset_writer.h"
#include "testkit/process_watch.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

using testkit::DataSetWriter;
using testkit::header_record;
using testkit::RowRecord;

const std::string kFirstPrompt = "ENTER NAME OF TESSARA INPUT FILE: ";
const std::string kSecondPrompt = "ENTER A NAME FOR THE COMMUNICATIONS FILE: ";

// Runs cmnmake with its standard input fed by the shell commands `feeder`
// ("$1" is `answers`, $$ the program's pid), so the input stays open while
// the feeder runs. The program holds the writing end of the FIFO HOLD and the
// feeder a reading end as its fd 7, both opened before either starts: `cat <&7`
// waits exactly until the program has ended, however soon that is. (A feeder
// that opened HOLD itself after the program had ended would wait for ever.)
testkit::RunResult run_fed(const testkit::TempDir& dir, const std::string& feeder, const std::string& answers,
                           const testkit::RunOptions& base = {}, const std::vector<std::string>& args = {}) {
  testkit::RunOptions options = base;
  options.cwd = dir.path();
  if (!std::filesystem::exists(dir.file("HOLD"))) {
    EXPECT_EQ(mkfifo(dir.file("HOLD").c_str(), 0600), 0);
  }
  // The feeder first closes what it inherited from bash beyond its standard
  // output and error and HOLD: the run ends when the program and the feeder
  // both have.
  std::vector<std::string> command = {
      "-c",
      "exec 9<>HOLD 7<HOLD; exec \"$0\" \"${@:2}\" < <(for f in /proc/$BASHPID/fd/*; do n=${f##*/};"
      " [ \"$n\" -gt 2 ] && [ \"$n\" != 7 ] && eval \"exec $n>&-\"; done; " +
          feeder + ")",
      CMNMAKE_PATH, answers};
  command.insert(command.end(), args.begin(), args.end());
  return testkit::run_program("/bin/bash", command, options);
}

// The answers, then nothing until the program has ended; with its standard
// error let go, so that the run does not wait for it.
const std::string kHoldOpen = "exec 2>/dev/null; printf '%s' \"$1\"; cat <&7";

// Shell commands that wait until the program sleeps in the system call
// numbered `number` (in /proc/PID/syscall): blocked there, not passing through.
std::string until_blocked_in(int number) {
  return "until read -r n _ < /proc/$$/syscall && [ \"$n\" = " + std::to_string(number) + " ]; do :; done; ";
}

std::string small_set() {
  return DataSetWriter().record(header_record(1, 1, {"DEPTH"})).record(RowRecord("BH010000").value(1).bytes()).str();
}

TEST(CmnmakeFaults, InterruptAtAQuestionEndsTheRunBeforeAnyFile) {
  struct Case {
    const char* name;
    std::string answers;
    std::vector<std::string> args;
    std::string question;
    std::string shown;  // everything before the break
  };
  const std::vector<Case> cases = {
      {"first prompt", "", {}, kFirstPrompt, kFirstPrompt},
      {"second prompt", "IN.SET\n", {}, kSecondPrompt, kFirstPrompt + kSecondPrompt},
      {"UNIT 10",
       "\n\n",
       {},
       "UNIT 10? ",
       kFirstPrompt + kSecondPrompt + "File name missing or blank - Please enter name\r\nUNIT 10? "},
      {"UNIT 11, the data set open", "\n\n", {"IN.SET"}, "UNIT 11? ", kFirstPrompt + kSecondPrompt + "UNIT 11? "},
  };
  testkit::TempDir dir;
  dir.write("IN.SET", small_set());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RunOptions options;
    options.signal_after_output = SIGINT;
    options.signal_when = c.question;
    const testkit::RunResult result = run_fed(dir, kHoldOpen, c.answers, options, c.args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, c.shown + "\r\nINTERRUPTED\r\n");
    EXPECT_EQ(result.exit_code, 130);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("OUT.CMN")));
  }
}

std::string big_set(int rows) {
  DataSetWriter set;
  set.record(header_record(static_cast<std::int16_t>(rows), 60, std::vector<std::string>(60, "VALUE")));
  RowRecord row("BH01ROW CORE A01", 7, -7);
  for (int c = 0; c < 60; ++c) row.value(static_cast<float>(c) * 0.5f, "BLNG"[c % 4]);
  for (int r = 0; r < rows; ++r) set.record(row.bytes());
  return set.str();
}

std::string converted(const testkit::TempDir& dir, const std::string& data_set) {
  testkit::RunOptions whole_run;
  whole_run.cwd = dir.path();
  whole_run.input = data_set + "\nWHOLE.CMN\n";
  EXPECT_EQ(testkit::run_program(CMNMAKE_PATH, {}, whole_run).exit_code, 0);
  return testkit::read_file(dir.file("WHOLE.CMN"));
}

TEST(CmnmakeFaults, AStopDuringTheConversionKeepsEveryCompleteRow) {
  testkit::TempDir dir;
  dir.write("BIG.SET", big_set(32767));
  const std::string whole = converted(dir, "BIG.SET");
  struct Case {
    const char* signal;
    int exit_code;
  };
  const std::vector<Case> cases = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    // The communications file is a pipe whose reader copies it to COPY.CMN
    // and sends the signal once 200000 bytes have come: the writer is then in
    // the middle of the rows, whatever the machine's speed.
    std::filesystem::remove(dir.file("PIPE.CMN"));
    ASSERT_EQ(mkfifo(dir.file("PIPE.CMN").c_str(), 0600), 0);
    const testkit::RunResult result = run_fed(
        dir,
        std::string("printf '%s' \"$1\"; { head -c 200000; kill -") + c.signal + " $$; cat; } < PIPE.CMN > COPY.CMN",
        "BIG.SET\nPIPE.CMN\n");
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.exit_code);
    ASSERT_TRUE(result.out.ends_with("\r\nINTERRUPTED\r\n")) << result.out.substr(result.out.size() - 80);
    // The counter's last value is the number of rows in the file.
    const std::size_t counter = result.out.rfind('\r', result.out.size() - 16);
    ASSERT_NE(counter, std::string::npos);
    const int shown = std::stoi(result.out.substr(counter + 1, 4));
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 1000);
    // Header, 15 label lines, then per row its line and 15 value lines.
    EXPECT_TRUE(testkit::read_file(dir.file("COPY.CMN")) ==
                testkit::first_lines(whole, 16 + 16 * static_cast<std::size_t>(shown)));
  }
}

// Every wait of the run on a file that does not come: the stop request ends
// it with INTERRUPTED and the status of Ctrl-C, and what was converted stays.
TEST(CmnmakeFaults, AStopEndsEveryWaitOnAFile) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the system call numbers below are those of x86-64";
#endif
  constexpr int kOpenat = 257;
  constexpr int kPpoll = 271;
  testkit::TempDir dir;
  const std::string set = DataSetWriter()
                              .record(header_record(2, 1, {"DEPTH"}))
                              .record(RowRecord("BH010010").value(1.5f).bytes())
                              .record(RowRecord("BH010020").value(2.5f).bytes())
                              .str();
  const std::string one_row = set.substr(0, set.size() - 34);  // the last row record is 34 bytes
  dir.write("IN.SET", set);
  const std::string whole = converted(dir, "IN.SET");
  struct Case {
    const char* name;
    std::string answers;
    std::string feeder;  // after the answers
    std::string after_prompts;
    std::string communications_file;  // nullopt-like: "-" when it must not be a regular file
  };
  const std::vector<Case> cases = {
      {"the data set a FIFO nobody writes", "SET.FIFO\nOUT.CMN\n", until_blocked_in(kOpenat), "INTERRUPTED\r\n", "-"},
      {"the data set a FIFO that stalls after a row", "SET.FIFO\nOUT.CMN\n",
       "exec 3>SET.FIFO; printf '" + std::string("%s") + "' \"$(cat ONE_ROW.SET | base64 -w0)\" | base64 -d >&3; " +
           until_blocked_in(kPpoll),
       "\r   1\r\nINTERRUPTED\r\n", testkit::first_lines(whole, 4)},
      {"the communications file a FIFO nobody reads", "IN.SET\nOUT.FIFO\n", until_blocked_in(kOpenat),
       "INTERRUPTED\r\n", "-"},
  };
  dir.write("ONE_ROW.SET", one_row);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* fifo : {"SET.FIFO", "OUT.FIFO"}) {
      std::filesystem::remove(dir.file(fifo));
      ASSERT_EQ(mkfifo(dir.file(fifo).c_str(), 0600), 0);
    }
    std::filesystem::remove(dir.file("OUT.CMN"));
    const testkit::RunResult result =
        run_fed(dir, "exec 2>/dev/null; printf '%s' \"$1\"; " + c.feeder + "kill -INT $$; cat <&7", c.answers);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 130);
    EXPECT_EQ(result.out, kFirstPrompt + kSecondPrompt + c.after_prompts);
    if (c.communications_file == "-") {
      EXPECT_FALSE(std::filesystem::exists(dir.file("OUT.CMN")));
    } else {
      EXPECT_TRUE(testkit::read_file(dir.file("OUT.CMN")) == c.communications_file);
    }
  }
}

// A parent that blocked the stop signals before starting the program leaves
// them blocked in it; Ctrl-C and SIGTERM must still end a wait on a FIFO.
TEST(CmnmakeFaults, AStopEndsAWaitOnAFifoThoughTheParentHeldTheSignalsBack) {
  testkit::TempDir dir;
  dir.write("IN.SET", small_set());
  struct Case {
    const char* name;
    std::string answers;
  };
  const std::vector<Case> cases = {
      {"the data set a FIFO nobody writes", "SET.FIFO\nOUT.CMN\n"},
      {"the communications file a FIFO nobody reads", "IN.SET\nOUT.FIFO\n"},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
      for (const char* fifo : {"SET.FIFO", "OUT.FIFO"}) {
        std::filesystem::remove(dir.file(fifo));
        ASSERT_EQ(mkfifo(dir.file(fifo).c_str(), 0600), 0);
      }
      testkit::RunOptions options;
      options.cwd = dir.path();
      options.input = c.answers;
      options.blocked_signals = {SIGINT, SIGTERM, SIGHUP};
      options.timeout = std::chrono::seconds(10);
      options.signal_after_output = signal;
      // The stop handlers first: before them the loader's own opens could be
      // taken for the one awaited.
      options.signal_at = [](pid_t pid, const std::string&) {
        return testkit::system_call_of_process(pid) == SYS_openat && testkit::catches_signal(pid, SIGINT);
      };
      const testkit::RunResult result = testkit::run_program(CMNMAKE_PATH, {}, options);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exit_code, 128 + signal);
      EXPECT_EQ(result.out, kFirstPrompt + kSecondPrompt + "INTERRUPTED\r\n");
      EXPECT_FALSE(std::filesystem::exists(dir.file("OUT.CMN")));
    }
  }
}

// SIGTERM while the first prompt waits for a console that nobody reads, then
// Ctrl-C while the message of the first waits there too: the second request
// ends that wait, and the status is the first one's.
TEST(CmnmakeFaults, OfTwoStopRequestsTheFirstGivesTheStatus) {
  int console[2];
  ASSERT_EQ(pipe2(console, O_CLOEXEC), 0);
  fcntl(console[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, '.');
  while (write(console[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(console[1], F_SETFL, 0);
  testkit::TempDir dir;
  testkit::RunOptions options;
  options.cwd = dir.path();
  options.input = "IN.SET\nOUT.CMN\n";
  options.stdout_fd = console[1];
  bool first_sent = false;
  options.signal_after_output = SIGINT;
  options.signal_at = [&first_sent](pid_t pid, const std::string&) {
    if (!first_sent) {
      if (testkit::system_call_of_process(pid) != SYS_ppoll || !testkit::catches_signal(pid, SIGTERM)) return false;
      ::kill(pid, SIGTERM);
      first_sent = true;
      return false;
    }
    // Taken, and waiting again: the wait of the message.
    return !testkit::signal_pending(pid, SIGTERM) && testkit::system_call_of_process(pid) == SYS_ppoll;
  };
  const testkit::RunResult result = testkit::run_program(CMNMAKE_PATH, {}, options);
  close(console[0]);
  close(console[1]);
  EXPECT_TRUE(first_sent);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 143);
  EXPECT_EQ(result.err, "");
}

// A console that goes away (a pager quit, `| head`) does not stop the work.
TEST(CmnmakeFaults, AClosedConsoleDoesNotStopTheConversion) {
  testkit::TempDir dir;
  dir.write("BIG.SET", big_set(32767));
  const std::string whole = converted(dir, "BIG.SET");
  testkit::RunOptions options;
  options.cwd = dir.path();
  const testkit::RunResult result = testkit::run_program(
      "/bin/bash",
      {"-c", "printf '\\n\\n' | \"$0\" BIG.SET,BIG.CMN | head -c 20 >/dev/null; echo \"${PIPESTATUS[1]}\"",
       CMNMAKE_PATH},
      options);
  EXPECT_EQ(result.out, "0\n");
  EXPECT_TRUE(testkit::read_file(dir.file("BIG.CMN")) == whole);
}

// A communications file locked by another process, shared or exclusive, is
// refused before it is emptied.
TEST(CmnmakeFaults, ACommunicationsFileLockedByAnotherProcessIsRefused) {
  testkit::TempDir dir;
  dir.write("IN.SET", small_set());
  for (const int lock : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(lock == LOCK_SH ? "shared" : "exclusive");
    dir.write("BUSY.CMN", "the first run's lines\r\n");
    const int held = open(dir.file("BUSY.CMN").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, lock | LOCK_NB), 0);
    testkit::RunOptions options;
    options.cwd = dir.path();
    options.input = "IN.SET\nBUSY.CMN\n";
    const testkit::RunResult result = testkit::run_program(CMNMAKE_PATH, {}, options);
    close(held);
    EXPECT_EQ(result.out, kFirstPrompt + kSecondPrompt +
                              "\r\n? Error: File system error in file BUSY.CMN\r\n  Error Code 1062, Status  0004\r\n"
                              "PC = CREATE, IN USE BY ANOTHER RUN\r\n");
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(testkit::read_file(dir.file("BUSY.CMN")), "the first run's lines\r\n");
  }
}

// An answer line of 256 MiB: only what a name can use is kept, the rest is
// passed over as it comes.
TEST(CmnmakeFaults, AnEndlessAnswerLineTakesNoMemory) {
  testkit::TempDir dir;
  testkit::RunOptions options;
  options.cwd = dir.path();
  const testkit::RunResult result = testkit::run_program(
      "/bin/bash",
      {"-c", "exec \"$0\" < <(head -c 268435456 /dev/zero | tr '\\0' A; printf '\\nOUT.CMN\\n')", CMNMAKE_PATH},
      options);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out,
            kFirstPrompt + kSecondPrompt +
                "\r\n? Error: File not found error in file AAAAAAAAAAAAAA\r\n  Error Code 1032, Status  000A\r\n"
                "PC = OPEN\r\n");
  EXPECT_LT(result.max_rss_kb, 64 * 1024);
}

}  // namespace

namespace {

// A console that reads nothing (a full pipe never read) does not hold the
// end of the run after a stop: the run ends on SIGTERM with its status, its
// complete rows kept, though its last messages cannot be shown.
TEST(CmnmakeFaults, AConsoleThatTakesNothingDoesNotHoldTheEndAfterAStop) {
  testkit::TempDir dir;
  dir.write("BIG.SET", big_set(32767));
  int console[2];
  ASSERT_EQ(::pipe2(console, O_CLOEXEC), 0);
  ::fcntl(console[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, '.');
  while (::write(console[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(console[1], F_SETFL, 0);
  testkit::RunOptions options;
  options.cwd = dir.path();
  options.input = "BIG.SET\nBIG.CMN\n";
  options.stdout_fd = console[1];
  options.timeout = std::chrono::seconds(20);
  options.signal_after_output = SIGTERM;
  // Blocked on the console: in its write, or in the wait for it to take bytes.
  options.signal_at = [](pid_t pid, const std::string&) {
    const long call = testkit::system_call_of_process(pid);
    return call == SYS_write || call == SYS_ppoll;
  };
  const testkit::RunResult result = testkit::run_program(CMNMAKE_PATH, {}, options);
  ::close(console[0]);
  ::close(console[1]);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 143);
}

}  // namespace
