// cmnview where things go wrong: strokes far off the page, outputs that
// cannot be written or reach another file, limits, and stop requests while
// it waits. (A full disk, a missing output folder and a folder for a plot
// file are in cmnview_test.)

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "testkit/pipe_write.h"
#include "testkit/process_watch.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"
#include "viewer/test/strip_plot_fixture.h"

namespace cmnview {
namespace {

namespace fs = std::filesystem;

// Every pen position of an HP-GL program, in plotter units.
std::vector<std::pair<long, long>> pen_positions(const std::string& hpgl) {
  std::vector<std::pair<long, long>> at;
  for (std::size_t i = hpgl.find_first_of("UD"); i != std::string::npos; i = hpgl.find_first_of("UD", i + 1)) {
    const char* p = hpgl.c_str() + i + 1;
    while (*p >= '0' && *p <= '9') {
      char* end = nullptr;
      const long x = std::strtol(p, &end, 10);
      const long y = std::strtol(end + 1, &end, 10);
      at.emplace_back(x, y);
      p = *end == ',' ? end + 1 : end;
    }
  }
  return at;
}

TEST(CmnviewFaults, StrokesFromFarOffThePageStayOnIt) {
  const std::string huge = "666666666666666666666666666666612";
  struct Case {
    const char* name;
    std::vector<std::string> commands;  // after PLOTS, 11 , 2
  };
  const std::vector<Case> cases = {
      // Found by the fuzzer: above the page from a moved origin, and drawn.
      {"wholly above, origin moved",
       {"PLOT, 2 , 2 ,-3 ", "PLOT, 1 , 1 ,-2 ", "LINE, 2 , 0 , 0 , .1 ", " 1 , " + huge + " ", " 1.45 , 7.25 "}},
      {"wholly left", {"PLOT,-" + huge + " , 1 , 3 ", "PLOT,-1 , 1.5 , 2 "}},
      {"across the whole page", {"PLOT,-" + huge + " , 1 , 3 ", "PLOT, " + huge + " , 1.5 , 2 "}},
      {"down through the page", {"PLOT, 3 , " + huge + " , 3 ", "PLOT, 4 ,-" + huge + " , 2 "}},
      {"a text far right of the page", {"SYMBOL, 0 , " + huge + " , 1 , .5 , 180 ,FAR"}},
  };
  const long most_x = 11 * 1016;
  const long most_y = 2 * 1016;
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"PLOTS, 11 , 2 "};
    lines.insert(lines.end(), c.commands.begin(), c.commands.end());
    lines.push_back("PLOT, 0 , 0 , 999 ");
    dir.write("far.plt", test::plot_file_text(lines));
    testkit::RunOptions options;
    options.cwd = dir.path();
    const testkit::RunResult result = testkit::run_program(CMNVIEW_PATH, {"-f", "hpgl", "-o", "-", "far.plt"}, options);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    for (const auto& [x, y] : pen_positions(result.out)) {
      EXPECT_TRUE(x >= 0 && x <= most_x && y >= 0 && y <= most_y) << x << "," << y << " in\n" << result.out;
    }
  }
}

TEST(CmnviewFaults, OutputsThatCannotBeWritten) {
  testkit::TempDir dir;
  const std::string plot = test::strip_plot({});
  dir.write("t.plt", plot);
  fs::create_directory(dir.file("SUB"));
  struct Case {
    const char* name;
    std::string command;  // run by the shell in the folder, "$0" the program
    std::string err;
  };
  const std::vector<Case> cases = {
      {"the output a folder", "exec \"$0\" -f svg -o SUB t.plt", "cmnview: cannot write SUB: Is a directory\n"},
      {"standard output on a full device", "exec \"$0\" -f hpgl -o - t.plt >/dev/full",
       "cmnview: cannot write the standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RunOptions options;
    options.cwd = dir.path();
    const testkit::RunResult result = testkit::run_program("/bin/sh", {"-c", c.command, CMNVIEW_PATH}, options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(testkit::names_in(dir.path()), (std::vector<std::string>{"SUB", "t.plt"}));
    EXPECT_TRUE(fs::is_empty(dir.file("SUB")));
  }
}

// cmnview started by the test itself, so that a signal can be sent at a
// point of its progress. Standard output goes nowhere, standard error to a pipe.
class Started {
 public:
  Started(const fs::path& cwd, const std::vector<std::string>& args) {
    int err[2];
    if (::pipe(err) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> storage = {CMNVIEW_PATH};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err[1], 2);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    err_ = err[0];
  }
  ~Started() {
    if (pid_ > 0) finish();
  }
  pid_t pid() const { return pid_; }

  bool running() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  // Returns once the program, its stop handlers in place, sleeps in the
  // system call `number` (or ended). Before the handlers, the loader's own
  // opens could be taken for the one awaited.
  void wait_until_blocked_in(long number) const {
    while (running()) {
      if (testkit::system_call_of_process(pid_) == number && testkit::catches_signal(pid_, SIGINT)) return;
      sched_yield();
    }
  }

  // The exit status, -1 when a signal ended it; and what it wrote to standard error.
  std::pair<int, std::string> finish() {
    std::string err;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
    ::close(err_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
};

// Ctrl-C, SIGTERM and SIGHUP while the program waits on a FIFO at each of its
// waits: the request is acted on at once, an old drawing stays as it was and
// no hidden file is left.
TEST(CmnviewFaults, StopRequestsEndEveryWait) {
  const std::string plot = test::strip_plot({200, 32, 50, 8, 10});
  const std::size_t half = plot.size() / 2;
  enum class Wait { input_open, input_read, output_open, output_write };
  struct Case {
    const char* name;
    Wait wait;
  };
  const std::vector<Case> cases = {
      {"opening a plot file FIFO without a writer", Wait::input_open},
      {"reading a plot file FIFO that stalls", Wait::input_read},
      {"opening an output FIFO without a reader", Wait::output_open},
      {"writing to an output FIFO that is not read", Wait::output_write},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
      testkit::TempDir dir;
      const bool fifo_in = c.wait == Wait::input_open || c.wait == Wait::input_read;
      ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
      if (!fifo_in) dir.write("t.plt", plot);
      dir.write("t.svg", "an older drawing");
      Started run(dir.path(), fifo_in ? std::vector<std::string>{"-o", "t.svg", "fifo"}
                                      : std::vector<std::string>{"-f", "svg", "-o", "fifo", "t.plt"});
      int other_end = -1;
      switch (c.wait) {
        case Wait::input_open: run.wait_until_blocked_in(SYS_openat); break;
        case Wait::input_read:
          // Returns once the program has the FIFO open; it then waits for the rest.
          other_end = ::open(dir.file("fifo").c_str(), O_WRONLY);
          ASSERT_EQ(testkit::write_without_sigpipe(other_end, plot.data(), half), static_cast<ssize_t>(half));
          break;
        case Wait::output_open: run.wait_until_blocked_in(SYS_openat); break;
        case Wait::output_write: {
          other_end = ::open(dir.file("fifo").c_str(), O_RDONLY);
          char first[4096];
          ASSERT_GT(::read(other_end, first, sizeof first), 0);
          run.wait_until_blocked_in(SYS_write);
          break;
        }
      }
      ::kill(run.pid(), signal);
      const auto [status, err] = run.finish();
      if (other_end >= 0) ::close(other_end);
      EXPECT_EQ(status, 128 + signal);
      EXPECT_EQ(err, "cmnview: interrupted\n");
      EXPECT_EQ(testkit::read_file(dir.file("t.svg")), "an older drawing");
      const std::vector<std::string> left =
          fifo_in ? std::vector<std::string>{"fifo", "t.svg"} : std::vector<std::string>{"fifo", "t.plt", "t.svg"};
      EXPECT_EQ(testkit::names_in(dir.path()), left);
    }
  }
}

// A parent that blocked the stop signals before starting the program leaves
// them blocked in it; Ctrl-C and SIGTERM must still end a wait on a FIFO.
TEST(CmnviewFaults, AStopEndsAWaitOnAFifoThoughTheParentHeldTheSignalsBack) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"opening a plot file FIFO without a writer", {"-f", "hpgl", "-o", "t.hpgl", "fifo"}, {"fifo", "t.plt"}},
      {"opening an output FIFO without a reader", {"-f", "hpgl", "-o", "fifo", "t.plt"}, {"fifo", "t.plt"}},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
      testkit::TempDir dir;
      ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
      dir.write("t.plt", test::strip_plot({}));
      testkit::RunOptions options;
      options.cwd = dir.path();
      options.blocked_signals = {SIGINT, SIGTERM, SIGHUP};
      options.timeout = std::chrono::seconds(10);
      options.signal_after_output = signal;
      // The handlers first: before them the loader's own opens could be taken
      // for the one awaited.
      options.signal_at = [](pid_t pid, const std::string&) {
        return testkit::system_call_of_process(pid) == SYS_openat && testkit::catches_signal(pid, SIGINT);
      };
      const testkit::RunResult result = testkit::run_program(CMNVIEW_PATH, c.args, options);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_code, 128 + signal);
      EXPECT_EQ(result.err, "cmnview: interrupted\n");
      EXPECT_EQ(testkit::names_in(dir.path()), c.left);
    }
  }
}

// The file-size limit at its default action, as a user's shell sets it: the
// write fails with its reason and nothing is left beside the old drawing.
TEST(CmnviewFaults, AFileSizeLimitIsAFailedWrite) {
  for (const std::string output : {"t.svg", "t.png"}) {
    SCOPED_TRACE(output);
    testkit::TempDir dir;
    dir.write("t.plt", test::strip_plot({200, 32, 50, 8, 10}));
    dir.write(output, "an older drawing");
    testkit::RunOptions options;
    options.cwd = dir.path();
    const testkit::RunResult result = testkit::run_program(
        "/bin/sh", {"-c", "ulimit -f 8; exec \"$0\" -o " + output + " t.plt", CMNVIEW_PATH}, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "cmnview: cannot write " + output + ": File too large\n");
    EXPECT_EQ(testkit::read_file(dir.file(output)), "an older drawing");
    EXPECT_EQ(testkit::names_in(dir.path()), (std::vector<std::string>{"t.plt", output}));
  }
}

// What the output's name reaches decides: standard output and devices are
// written in place, a regular file is replaced, and a link stays a link.
TEST(CmnviewFaults, OutputNamesThatReachAnotherFile) {
  struct Case {
    const char* name;
    std::string link_to;     // OUT.svg is a symlink to this
    std::string command;     // run by the shell in the folder, "$0" the program
    std::string drawing_in;  // the file that then holds the drawing, empty for none
    std::vector<std::string> listing;
  };
  const std::vector<Case> cases = {
      {"a link to the standard output, itself a file",
       "/dev/stdout",
       "exec \"$0\" -o OUT.svg t.plt > shown.svg",
       "shown.svg",
       {"OUT.svg", "real", "shown.svg", "t.plt"}},
      {"a link to a regular file",
       "real/drawing.svg",
       "exec \"$0\" -o OUT.svg t.plt",
       "real/drawing.svg",
       {"OUT.svg", "real", "t.plt"}},
      {"a link to a device", "/dev/null", "exec \"$0\" -o OUT.svg t.plt", "", {"OUT.svg", "real", "t.plt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("t.plt", test::strip_plot({}));
    fs::create_directory(dir.file("real"));
    dir.write("real/drawing.svg", "an older drawing");
    fs::create_symlink(c.link_to, dir.file("OUT.svg"));
    testkit::RunOptions options;
    options.cwd = dir.path();
    const testkit::RunResult result = testkit::run_program("/bin/sh", {"-c", c.command, CMNVIEW_PATH}, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("OUT.svg")));
    std::error_code no_link;
    EXPECT_EQ(fs::read_symlink(dir.file("OUT.svg"), no_link), c.link_to);
    EXPECT_EQ(testkit::names_in(dir.path()), c.listing);
    EXPECT_EQ(testkit::names_in(dir.file("real")), std::vector<std::string>{"drawing.svg"});
    if (!c.drawing_in.empty()) {
      EXPECT_EQ(testkit::read_file(dir.file(c.drawing_in)).substr(0, 5), "<?xml");
    }
    if (c.drawing_in != "real/drawing.svg") {
      EXPECT_EQ(testkit::read_file(dir.file("real/drawing.svg")), "an older drawing");
    }
  }
}

// The file written first beside the output has a longer name than the
// output; it must still fit the system's limit of 255 bytes.
TEST(CmnviewFaults, OutputNamesNearTheLongestAllowed) {
  for (const std::size_t length : {247u, 248u, 251u, 255u}) {
    SCOPED_TRACE(length);
    testkit::TempDir dir;
    dir.write("t.plt", test::strip_plot({}));
    const std::string name = std::string(length - 4, 'D') + ".svg";
    dir.write(name, "an older drawing");
    testkit::RunOptions options;
    options.cwd = dir.path();
    const testkit::RunResult result = testkit::run_program(CMNVIEW_PATH, {"-o", name, "t.plt"}, options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testkit::read_file(dir.file(name)).substr(0, 5), "<?xml");
    EXPECT_EQ(testkit::names_in(dir.path()), (std::vector<std::string>{name, "t.plt"}));
  }
}

// Drawings beyond the stated limits are refused at the command that passes
// them, before anything is written.
TEST(CmnviewFaults, DrawingsBeyondTheLimitsAreRefused) {
  std::string marked = "PLOTS, 11 , 13 \r\nLINE, 50000 , 1 , 1 , .1 \r\n";
  for (int i = 0; i < 50000; ++i)
    marked += " " + std::to_string(1 + i % 9) + " , " + std::to_string(1 + i % 11) + " \r\n";
  std::string moves = "PLOTS, 11 , 13 \r\n";
  for (int i = 0; i < 1000000; ++i) moves += "PLOT,1,1,3\r\n";
  struct Case {
    const char* name;
    std::string plot;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"a text too long", "PLOTS, 11 , 13 \r\nSYMBOL, 0 , 1 , 2 , .1 , 0 ," + std::string(5000, 'W') + "\r\n",
       "t.plt:2: SYMBOL: the text of 5000 characters is longer than the 1024 cmnview draws\n"},
      {"too many strokes", marked + "PLOT, 0 , 0 , 999 \r\n",
       "t.plt:2: the drawing passes 1000000 strokes here, more than cmnview draws\n"},
      {"too many commands", moves, "t.plt:1000001: more than 1000000 commands and points, the most cmnview reads\n"},
  };
  for (const Case& c : cases) {
    for (const char* format : {"svg", "hpgl"}) {
      SCOPED_TRACE(std::string(c.name) + " as " + format);
      testkit::TempDir dir;
      dir.write("t.plt", c.plot);
      dir.write("t.out", "an older drawing");
      testkit::RunOptions options;
      options.cwd = dir.path();
      const testkit::RunResult result =
          testkit::run_program(CMNVIEW_PATH, {"-f", format, "-o", "t.out", "t.plt"}, options);
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(testkit::read_file(dir.file("t.out")), "an older drawing");
      EXPECT_EQ(testkit::names_in(dir.path()), (std::vector<std::string>{"t.out", "t.plt"}));
    }
  }
}

}  // namespace
}  // namespace cmnview
