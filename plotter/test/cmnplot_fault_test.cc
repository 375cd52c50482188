// cmnplot where things go wrong: outputs and inputs that cannot be used,
// standard input ending at each question, stop requests while a file is
// awaited or read, a file-size limit, and names whose line ends would cut a
// command line in two. (A missing output folder, a full disk and a stop
// request at a question are in cmnplot_whole_runs_test and cmnplot_end_to_end_test.)

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "plotter/cmnplot_run.h"
#include "plotter/line_input.h"
#include "plotter/screen.h"
#include "testkit/memory_screen.h"
#include "testkit/process_watch.h"
#include "testkit/run_program.h"
#include "testkit/scripted_input.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kCmnQuestion = "INSERT INPUT CMN FILE";
const std::string kStratQuestion = "INSERT STRAT FILE NAME (OR BLANK IF NONE)";
const std::string kPlotQuestion = "INSERT PLOT FILE NAME";
const std::string kPageQuestion = "INSERT XPAGE AND YPAGE IN INCHES (NOT INCL BOUNDARY)";

// A communications file of `rows` rows and two columns, positions 0, 10, ...
std::string cmn_file(int rows) {
  std::string text;
  char line[64];
  std::snprintf(line, sizeof line, "%5d   2\r\n DEPTH    WATER    \r\n", rows);
  text += line;
  for (int r = 1; r <= rows; ++r) {
    std::snprintf(line, sizeof line, "%5d BH01%4d CORE A01%8d %8d\r\n", r, 10 * (r - 1), r, -r);
    text += line;
    std::snprintf(line, sizeof line, "  %d.%dE+00B  %d.0E+01  \r\n", r % 9 + 1, r % 10, r % 7 + 1);
    text += line;
  }
  return text;
}

testkit::RunResult run(const testkit::TempDir& dir, const std::string& answers) {
  testkit::RunOptions options;
  options.cwd = dir.path();
  options.input = answers;
  return testkit::run_program(CMNPLOT_PATH, {}, options);
}

std::string last_line(const std::string& out) {
  const std::size_t end = out.size() >= 2 ? out.size() - 2 : 0;
  const std::size_t start = out.rfind("\r\n", end > 0 ? end - 1 : 0);
  return out.substr(start == std::string::npos ? 0 : start + 2, end - (start == std::string::npos ? 0 : start + 2));
}

// Every line of a plot file is a command or a point of a LINE, and the mark
// follows the last one.
testing::AssertionResult whole_command_lines(const std::string& plot) {
  if (!plot.ends_with("\r\n\x1a")) return testing::AssertionFailure() << "no end after a whole line";
  if (plot.find('\x1a') != plot.size() - 1) return testing::AssertionFailure() << "an end mark before the end";
  for (std::size_t at = 0; at + 1 < plot.size();) {
    const std::size_t end = plot.find("\r\n", at);
    const std::string line = plot.substr(at, end - at);
    const bool command = line.starts_with("PLOTS,") || line.starts_with("PLOT,") || line.starts_with("SYMBOL,") ||
                         line.starts_with("LINE,");
    float x, y;
    char rest;
    if (!command && std::sscanf(line.c_str(), "%f ,%f %c", &x, &y, &rest) != 2)
      return testing::AssertionFailure() << "line '" << line << "'";
    at = end + 2;
  }
  return testing::AssertionSuccess();
}

TEST(CmnplotFaults, FilesThatCannotBeUsed) {
  testkit::TempDir dir;
  dir.write("IN.CMN", cmn_file(12));
  dir.write("IN.STR", "SAND,0,50\r\n");
  fs::create_symlink("IN.STR", dir.file("STR.LNK"));
  fs::create_hard_link(dir.file("IN.CMN"), dir.file("CMN.LNK"));
  fs::create_directory(dir.file("SUB"));
  const testkit::RunResult plain = run(dir, "IN.CMN\n\nPLAIN.PLT\n8,10\n");
  ASSERT_EQ(plain.exit_code, 0) << plain.out;
  const std::string drawing = testkit::read_file(dir.file("PLAIN.PLT"));
  const std::string closing = "PLOT, 0 , 0 , 999 \r\n\x1a";
  ASSERT_TRUE(drawing.ends_with(closing));

  // A full device of our own: the plot file must be written to it, and the
  // node must not be taken for a file to replace.
  const bool device = mknod(dir.file("FULL").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;

  struct Case {
    const char* name;
    std::string answers;
    std::string message;    // the last line on the screen
    std::string plot_name;  // empty: no plot file may appear
    std::string plot;       // what it must then hold
  };
  std::vector<Case> cases = {
      {"the communications file a folder", "SUB\n", "Bad file name opening communications file SUB", "", ""},
      {"the strat file a folder", "IN.CMN\nSUB\nOUT.PLT\n8,10\n", "Bad file name opening strat file SUB", "OUT.PLT",
       // the drawing up to the strata, closed without its closing command
       drawing.substr(0, drawing.size() - closing.size()) + "\x1a"},
      // Replacing the plot file would destroy an input: refused before
      // anything is deleted.
      {"the plot file named like the strat file", "IN.CMN\nIN.STR\nIN.STR\n8,10\n",
       "File already open in plot file IN.STR", "", ""},
      {"the plot file named like the communications file", "IN.CMN\n\nIN.CMN\n8,10\n",
       "File already open in plot file IN.CMN", "", ""},
      {"the plot file a link to the strat file", "IN.CMN\nIN.STR\nSTR.LNK\n8,10\n",
       "File already open in plot file STR.LNK", "", ""},
      {"the plot file a hard link to the communications file", "IN.CMN\n\nCMN.LNK\n8,10\n",
       "File already open in plot file CMN.LNK", "", ""},
  };
  if (device)
    cases.push_back({"the plot file a full device", "IN.CMN\n\nFULL\n8,10\n", "Disk full in plot file FULL", "", ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir.file("OUT.PLT"));
    const testkit::RunResult result = run(dir, c.answers);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(last_line(result.out), c.message) << result.out;
    EXPECT_EQ(fs::exists(dir.file("OUT.PLT")), !c.plot_name.empty());
    if (!c.plot_name.empty()) {
      EXPECT_EQ(testkit::read_file(dir.file(c.plot_name)), c.plot);
    }
  }
  if (device) {
    EXPECT_TRUE(fs::is_character_file(dir.file("FULL")));
  }
  EXPECT_TRUE(fs::is_directory(dir.file("SUB")));
  EXPECT_TRUE(fs::is_empty(dir.file("SUB")));
  EXPECT_EQ(testkit::read_file(dir.file("IN.CMN")), cmn_file(12));
  EXPECT_EQ(testkit::read_file(dir.file("IN.STR")), "SAND,0,50\r\n");
  EXPECT_TRUE(fs::is_symlink(dir.file("STR.LNK")));
}

TEST(CmnplotFaults, StandardOutputAsThePlotFileIsWrittenInPlace) {
  // Through a link to /dev/stdout: the link stays, and the drawing goes out
  // on standard output after the screen's lines, whether that is a pipe or a
  // regular file.
  for (const bool to_file : {false, true}) {
    SCOPED_TRACE(to_file ? "standard output a regular file" : "standard output a pipe");
    testkit::TempDir dir;
    dir.write("IN.CMN", cmn_file(12));
    fs::create_symlink("/dev/stdout", dir.file("OUT.PLT"));
    testkit::RunOptions options;
    options.cwd = dir.path();
    options.input = "IN.CMN\n\nOUT.PLT\n8,10\n";
    const testkit::RunResult result =
        to_file ? testkit::run_program("/bin/bash", {"-c", "exec \"$0\" >SCREEN.TXT", CMNPLOT_PATH}, options)
                : testkit::run_program(CMNPLOT_PATH, {}, options);
    const std::string out = to_file ? testkit::read_file(dir.file("SCREEN.TXT")) : result.out;
    EXPECT_EQ(result.exit_code, 0) << out;
    EXPECT_TRUE(fs::is_symlink(dir.file("OUT.PLT")));
    const std::size_t plots = out.find("PLOTS, 11 , 13 \r\n");
    ASSERT_NE(plots, std::string::npos) << out;
    EXPECT_NE(out.find(kPageQuestion), std::string::npos);
    EXPECT_TRUE(whole_command_lines(out.substr(plots, out.rfind('\x1a') + 1 - plots)));
  }
}

TEST(CmnplotFaults, BreakWhileThePlotFileWaits) {
  // A FIFO without a reader makes the opening wait; one whose reader takes
  // nothing, the writing. Ctrl-C is sent once the run is seen waiting there.
  struct Case {
    const char* name;
    bool reader;
    std::vector<long> waits_in;
  };
  const Case cases[] = {
      {"opening a FIFO nobody reads", false, {SYS_openat}},
      {"writing to a FIFO whose reader takes nothing", true, {SYS_write, SYS_ppoll}},
  };
  cmn::install_stop_handlers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cmn::clear_stop_request();
    testkit::TempDir dir;
    dir.write("IN.CMN", cmn_file(200));
    ASSERT_EQ(mkfifo(dir.file("OUT.PLT").c_str(), 0600), 0);
    cmn::UniqueFd reader;
    if (c.reader) {
      reader.reset(::open(dir.file("OUT.PLT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      ASSERT_TRUE(reader);
      ASSERT_GT(::fcntl(reader.get(), F_SETPIPE_SZ, 4096), 0);  // far less than the drawing
    }
    const pthread_t runner = ::pthread_self();
    const pid_t runner_tid = static_cast<pid_t>(::syscall(SYS_gettid));
    std::thread breaker([&] {
      for (;;) {
        const long call = testkit::system_call_of_thread(runner_tid);
        if (std::find(c.waits_in.begin(), c.waits_in.end(), call) != c.waits_in.end()) break;
        std::this_thread::yield();
      }
      ::pthread_kill(runner, SIGINT);
    });
    testkit::MemoryScreen screen;
    testkit::ScriptedInput input({dir.file("IN.CMN").string(), "", dir.file("OUT.PLT").string(), "8,10"});
    const int status = cmnplot::run_cmnplot(screen, input);
    breaker.join();
    EXPECT_EQ(status, cmnplot::kExitBreak);
    EXPECT_TRUE(screen.transcript().ends_with("\n*Break*\n")) << screen.transcript();
    EXPECT_TRUE(fs::is_fifo(dir.file("OUT.PLT")));
  }
  cmn::clear_stop_request();
}

// A parent that blocked the stop signals before starting the program leaves
// them blocked in it; Ctrl-C and SIGTERM must still end the wait for a reader
// of the plot file.
TEST(CmnplotFaults, AStopEndsTheWaitForThePlotFileThoughTheParentHeldTheSignalsBack) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    testkit::TempDir dir;
    dir.write("IN.CMN", cmn_file(12));
    ASSERT_EQ(mkfifo(dir.file("OUT.PLT").c_str(), 0600), 0);
    testkit::RunOptions options;
    options.cwd = dir.path();
    options.input = "IN.CMN\n\nOUT.PLT\n8,10\n";
    options.blocked_signals = {SIGINT, SIGTERM, SIGHUP};
    options.timeout = std::chrono::seconds(10);
    options.signal_after_output = signal;
    options.signal_at = [](pid_t pid, const std::string&) {
      return testkit::system_call_of_process(pid) == SYS_openat && testkit::catches_signal(pid, SIGINT);
    };
    const testkit::RunResult result = testkit::run_program(CMNPLOT_PATH, {}, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 128 + signal);
    EXPECT_EQ(last_line(result.out), "*Break*") << result.out;
    EXPECT_TRUE(fs::is_fifo(dir.file("OUT.PLT")));
  }
}

TEST(CmnplotFaults, InputEndingAtEachQuestion) {
  // Each answer leads to the next question: the page size is asked three
  // times, after a line that does not fit and after sizes not positive.
  const std::vector<std::string> answers = {"IN.CMN", "", "OUT.PLT", "8 10", "0,5", "8,10"};
  const std::vector<std::string> asked = {kCmnQuestion,  kStratQuestion, kPlotQuestion,
                                          kPageQuestion, kPageQuestion,  kPageQuestion};
  testkit::TempDir dir;
  dir.write("IN.CMN", cmn_file(12));
  std::string given;
  for (std::size_t k = 0; k <= answers.size(); ++k) {
    SCOPED_TRACE(std::to_string(k) + " answers");
    fs::remove(dir.file("OUT.PLT"));
    const testkit::RunResult result = run(dir, given);
    if (k == answers.size()) {
      EXPECT_EQ(result.exit_code, 0) << result.out;
      EXPECT_TRUE(fs::exists(dir.file("OUT.PLT")));
      break;
    }
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(last_line(result.out), "Input past end in dialogue, answer to " + asked[k]) << result.out;
    EXPECT_FALSE(fs::exists(dir.file("OUT.PLT")));
    given += answers[k] + "\n";
  }
}

// True once the process sleeps in a read or a wait for one.
bool waits_for_input(pid_t pid) {
  const long call = testkit::system_call_of_process(pid);
  return call == SYS_read || call == SYS_ppoll || call == SYS_poll || call == SYS_pselect6;
}

TEST(CmnplotFaults, AStopRequestEndsTheWaitForTheCommunicationsFile) {
  // The communications file is a FIFO holding the header, the labels and
  // three rows, its writer kept open by the test: the program reads them and
  // then waits for row 4 until the request comes. Nothing more is ever
  // written, so only acting on the request ends the wait.
  struct Case {
    int signal;
    int status;
  };
  const std::string cmn = cmn_file(12);
  std::size_t first_rows = 0;  // header, labels and three rows: 2 + 3 * 2 lines
  for (int i = 0; i < 8; ++i) first_rows = cmn.find("\r\n", first_rows) + 2;
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(c.signal);
    testkit::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("IN.CMN").c_str(), 0600), 0);
    dir.write("OUT.PLT", "an earlier plot");
    const int fifo = open(dir.file("IN.CMN").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, cmn.data(), first_rows), static_cast<ssize_t>(first_rows));
    testkit::RunOptions options;
    options.cwd = dir.path();
    options.input = "IN.CMN\n\nOUT.PLT\n8,10\n";
    options.timeout = std::chrono::seconds(10);
    options.signal_after_output = c.signal;
    options.signal_at = [fifo](pid_t pid, const std::string&) {
      int unread = -1;
      return ioctl(fifo, FIONREAD, &unread) == 0 && unread == 0 && waits_for_input(pid);
    };
    const testkit::RunResult result = testkit::run_program(CMNPLOT_PATH, {}, options);
    close(fifo);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.status);
    EXPECT_EQ(last_line(result.out), "*Break*") << result.out;
    EXPECT_NE(result.out.find(" 4 \r\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(" 5 \r\n"), std::string::npos) << result.out;
    EXPECT_EQ(testkit::read_file(dir.file("OUT.PLT")), "an earlier plot");
  }
}

TEST(CmnplotFaults, AStopRequestEndsAWaitForTheConsole) {
  // The console is a pipe that is full and never read, so the first question
  // cannot be shown: only acting on the request ends the wait.
  struct Case {
    int signal;
    int status;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    SCOPED_TRACE(c.signal);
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
    options.input = "IN.CMN\n";
    options.stdout_fd = console[1];
    options.timeout = std::chrono::seconds(10);
    options.signal_after_output = c.signal;
    // Blocked on the console: in the write, or in the wait for it to take bytes.
    options.signal_at = [](pid_t pid, const std::string&) {
      const long call = testkit::system_call_of_process(pid);
      return call == SYS_write || call == SYS_ppoll;
    };
    const testkit::RunResult result = testkit::run_program(CMNPLOT_PATH, {}, options);
    close(console[0]);
    close(console[1]);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.status);
    EXPECT_EQ(result.err, "");
  }
}

TEST(CmnplotFaults, ABreakEndsARunOfNulBytes) {
  // NUL bytes are passed over wherever they stand, so a device of zeros never
  // ends and a sparse file takes long: a break must end either. It is sent
  // once the program has read far more than any dialogue and small file.
  constexpr long kReadBeforeTheBreak = 32L << 20;
  testkit::TempDir dir;
  dir.write("IN.CMN", cmn_file(12));
  {
    const int sparse = open(dir.file("SPARSE.CMN").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(sparse, 0);
    ASSERT_EQ(ftruncate(sparse, 2L << 30), 0);
    close(sparse);
  }
  std::string drawing;
  {
    ASSERT_EQ(run(dir, "IN.CMN\n\nWHOLE.PLT\n8,10\n").exit_code, cmnplot::kExitDone);
    const std::string whole = testkit::read_file(dir.file("WHOLE.PLT"));
    const std::string closing = "PLOT, 0 , 0 , 999 \r\n\x1a";
    ASSERT_TRUE(whole.ends_with(closing));
    drawing = whole.substr(0, whole.size() - closing.size()) + "\x1a";
  }
  struct Case {
    const char* name;
    std::string answers;
    bool plot_file;  // the drawing, without its closing command
  };
  const std::vector<Case> cases = {
      {"a device of zeros as the communications file", "/dev/zero\n\nOUT.PLT\n", false},
      {"a device of zeros as the strat file", "IN.CMN\n/dev/zero\nOUT.PLT\n8,10\n", true},
      {"a sparse communications file of 2 GB", "SPARSE.CMN\n\nOUT.PLT\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir.file("OUT.PLT"));
    testkit::RunOptions options;
    options.cwd = dir.path();
    options.input = c.answers;
    options.timeout = std::chrono::seconds(10);
    options.signal_after_output = SIGINT;
    options.signal_at = [](pid_t pid, const std::string&) {
      return testkit::proc_number(pid, "io", "rchar: ") > kReadBeforeTheBreak;
    };
    const testkit::RunResult result = testkit::run_program(CMNPLOT_PATH, {}, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, cmnplot::kExitBreak);
    EXPECT_EQ(last_line(result.out), "*Break*") << result.out;
    ASSERT_EQ(fs::exists(dir.file("OUT.PLT")), c.plot_file);
    if (c.plot_file) {
      EXPECT_EQ(testkit::read_file(dir.file("OUT.PLT")), drawing);
    }
  }
}

TEST(CmnplotFaults, AFileSizeLimitIsAFullDisk) {
  // The limit is the program's own and SIGXFSZ at its default: the program
  // must turn the limit into a failed write it reports.
  testkit::TempDir dir;
  dir.write("IN.CMN", cmn_file(12));
  testkit::RunOptions options;
  options.cwd = dir.path();
  options.input = "IN.CMN\n\nOUT.PLT\n8,10\n";
  options.file_size_limit = 500;
  const testkit::RunResult result = testkit::run_program(CMNPLOT_PATH, {}, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, cmnplot::kExitFailed);
  EXPECT_TRUE(last_line(result.out).starts_with("Disk full in plot file OUT.PLT")) << result.out;
}

TEST(CmnplotFaults, BreakAfterTheDrawingClosesThePlotFile) {
  testkit::TempDir dir;
  dir.write("IN.CMN", cmn_file(12));
  const std::string cmn = dir.file("IN.CMN").string();
  const std::string plot = dir.file("OUT.PLT").string();
  std::string whole;
  {
    testkit::MemoryScreen screen;
    testkit::ScriptedInput input({cmn, "", plot, "8,10"});
    ASSERT_EQ(cmnplot::run_cmnplot(screen, input), cmnplot::kExitDone);
    whole = testkit::read_file(plot);
  }
  // Checks come before each of the 12 rows, before the layout and after the
  // drawing: the 14th finds the break.
  testkit::MemoryScreen screen;
  testkit::ScriptedInput input({cmn, "", plot, "8,10"});
  input.break_at_check(14);
  EXPECT_EQ(cmnplot::run_cmnplot(screen, input), cmnplot::kExitBreak);
  const std::string closing = "PLOT, 0 , 0 , 999 \r\n\x1a";
  EXPECT_EQ(testkit::read_file(plot), whole.substr(0, whole.size() - closing.size()) + "\x1a");
}

TEST(CmnplotFaults, LineEndsInNamesStayInsideTheirCommand) {
  // A stratum name whose closing quote was forgotten runs on over the line
  // end into the next record; a quoted label line may do the same.
  testkit::TempDir dir;
  dir.write("IN.CMN", "    2   1\r\n\"DEPTH\r\nM\"\r\n    1 BH01   0\r\n  1.0E+00\r\n    2 BH01 100\r\n  2.0E+00\r\n");
  dir.write("IN.STR", "\"SAND,0,50\r\nCLAY\",50,100\r\n");
  // The end mark in the communications file's name, which is the title.
  fs::rename(dir.file("IN.CMN"), dir.file("IN\x1a.CMN"));
  const testkit::RunResult result = run(dir, "IN\x1a.CMN\nIN.STR\nOUT.PLT\n8,10\n");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const std::string plot = testkit::read_file(dir.file("OUT.PLT"));
  EXPECT_TRUE(whole_command_lines(plot));
  EXPECT_NE(plot.find(",SAND,0,50  CLAY\r\n"), std::string::npos) << plot;
  EXPECT_NE(plot.find(",DEPTH  M\r\n"), std::string::npos) << plot;
  EXPECT_NE(plot.find(",IN .CMN\r\n"), std::string::npos) << plot;
}

}  // namespace
