// cmnplot as a script runs it: answers piped in, the transcript and the exit
// status collected, on a communications file that cmnmake wrote from the
// bundled sample and on small fixtures.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plotter/loader.h"
#include "plotter/text_reader.h"
#include "testkit/communications_file.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testkit::crlf;

// Runs the built cmnplot as a separate process in a temporary folder and checks what a caller can
// see: transcript, exit status and plot file. This helper pipes the answers in, and since it
// starts the program in the test's folder, the answers can be bare file names. Tests that need
// arguments, a signal or input held open fill in their own options, and the terminal test forks
// the program itself on a pseudo-terminal. Exit status is 0 for a finished run, 1 for a failure
// and 128 plus the signal number for a stop.
testkit::RunResult run_cmnplot(const testkit::TempDir& dir, const std::string& answers) {
  testkit::RunOptions options;
  options.input = answers;
  return testkit::run_in(dir.path(), CMNPLOT_PATH, {}, options);
}

// The sample: 60 rows at positions 0, 10, ... 590 and twelve columns.
TEST(CmnplotEndToEnd, SampleDialogueLoadingAndCleanEnd) {
  testkit::TempDir dir;
  testkit::RunOptions make;
  make.cwd = dir.path();
  make.input = "\n\n";
  // CORE.CMN is named without a folder, so it lands in make.cwd, where both the loader below and
  // the later cmnplot run find it.
  const auto made = testkit::run_program(CMNMAKE_PATH, {SAMPLES_DIR "/CORE.SET,CORE.CMN"}, make);
  ASSERT_EQ(made.exit_code, 0) << made.out;

  {
    cmnplot::TextFile file = cmnplot::TextFile::open(dir.file("CORE.CMN").string());
    auto data = std::make_unique<cmnplot::LoadedData>();
    cmnplot::reset_column_ranges(*data);
    // The three load calls read on through one open file, so they must follow its order: header,
    // labels, rows.
    cmnplot::load_header(file, *data);
    cmnplot::load_labels(file, *data);
    std::vector<int> progress;
    cmnplot::load_rows(file, *data, [&](int r) { progress.push_back(r); });
    EXPECT_EQ(data->row_count, 60);
    EXPECT_EQ(data->column_count, 12);
    EXPECT_EQ(data->label_line_count, 3);
    EXPECT_EQ(progress.size(), 60u);
    EXPECT_EQ(progress.back(), 60);
    // Rows count from 1 but positions from 0: row 1 ends in "0000" and row 60 in "0590", the last
    // four of its eight characters.
    for (int r = 1; r <= 60; ++r) {
      char position[8];
      std::snprintf(position, sizeof position, "%04d", 10 * (r - 1));
      ASSERT_EQ(data->row_text[r].size(), 8u) << r;
      EXPECT_EQ(data->row_text[r].substr(4), position) << r;
    }
    for (int c = 1; c <= 12; ++c) {
      EXPECT_EQ(data->column_labels[c].size(), 8u);
      EXPECT_NE(data->column_labels[c], "        ") << c;
      // The range is worked out again from the stored floats, starting from row 1. Both sides are
      // then the same single values and can be compared exactly.
      float low = data->value_matrix[1][c], high = low;
      for (int r = 2; r <= 60; ++r) {
        low = std::min(low, data->value_matrix[r][c]);
        high = std::max(high, data->value_matrix[r][c]);
      }
      EXPECT_EQ(data->column_min[c], low) << c;
      EXPECT_EQ(data->column_max[c], high) << c;
    }
    // Everything the header announced was read; only the end remains.
    EXPECT_TRUE(file.at_end_of_data());
  }

  // The empty second line means no strat file. "8 10" lacks the comma and "0,5" has a size that is
  // not positive, so the page question comes three times.
  const auto result = run_cmnplot(dir, "CORE.CMN\n\nCORE.PLT\n8 10\n0,5\n8,10\n");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(result.err, "");
  const std::string page = "INSERT XPAGE AND YPAGE IN INCHES (NOT INCL BOUNDARY): ? ";
  const std::string counts = "THERE ARE  60  ROWS AND  12  COLUMNS.";
  // The two bad answers are handled differently: a line that does not fit repeats only the
  // question, while a size of 0 also brings back the blank line and the counts.
  std::vector<std::string> expected = {
      "INSERT INPUT CMN FILE: ? CORE.CMN",
      "INSERT STRAT FILE NAME (OR BLANK IF NONE): ? ",
      "INSERT PLOT FILE NAME: ? CORE.PLT",
      "",
      counts,
      page + "8 10",
      "?Redo from start",
      page + "0,5",
      "BOTH MUST BE POSITIVE-TRY AGAIN.",
      "",
      counts,
      page + "8,10",
      "           LINES READ",
  };
  for (int r = 1; r <= 60; ++r) expected.push_back(" " + std::to_string(r) + " ");
  expected.push_back("          COL BEING PLOTTED");
  for (int c = 1; c <= 12; ++c) expected.push_back(" " + std::to_string(c) + " ");
  // Not a terminal: plain lines, no control sequence anywhere.
  EXPECT_EQ(result.out, crlf(expected));
  EXPECT_TRUE(fs::exists(dir.file("CORE.PLT")));
}

TEST(CmnplotEndToEnd, ExitStatusAndMessages) {
  struct Case {
    const char* name;
    std::string cmn;  // written as DATA.CMN unless "-"
    std::string answers;
    int status;
    std::string last_line;
    // True does not imply success: a strat file that is missing is noticed only after the plot
    // file has been created, so that case exits with 1 and still leaves DATA.PLT.
    bool plot_file;
  };
  const std::string small =
      "    2   1\r\n A       \r\n    1 CORE0000 X              0        0\r\n  1.0E+00L \r\n"
      "    2 CORE0010 X              0        0\r\n  2.0E+00L \r\n";
  const std::vector<Case> cases = {
      {"complete run", small, "DATA.CMN\n\nDATA.PLT\n8,10\n", 0, " 1 ", true},
      {"backslash separates directories", small, "SUB\\DATA.CMN\n\nDATA.PLT\n8,10\n", 0, " 1 ", true},
      {"missing file", "-", "NONE.CMN\n", 1, "File not found opening communications file NONE.CMN", false},
      {"strat file looked for only when the strata are drawn", small, "DATA.CMN\n NONE.STR \nDATA.PLT\n8,10\n", 1,
       "File not found opening strat file NONE.STR", true},
      {"empty file", "", "DATA.CMN\n\nDATA.PLT\n", 1, "ERROR END", false},
      {"answers run out", small, "DATA.CMN\n\nDATA.PLT\n0,0\n", 1,
       "Input past end in dialogue, answer to INSERT XPAGE AND YPAGE IN INCHES (NOT INCL BOUNDARY)", false},
      {"no answers at all", small, "", 1, "Input past end in dialogue, answer to INSERT INPUT CMN FILE", false},
      {"value beyond single precision", "    1   1\r\n A       \r\n    1 CORE0000\r\n  1.0E+39 \r\n",
       "DATA.CMN\n\nDATA.PLT\n8,10\n", 1, "Overflow in DATA.CMN, line 4, reading row 1, column 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    // "-" leaves the folder without the file, whereas an empty string writes a file of no bytes;
    // the two lead to different messages.
    if (c.cmn != "-") {
      dir.write("DATA.CMN", c.cmn);
      fs::create_directory(dir.file("SUB"));
      // This copy is what the answer SUB\DATA.CMN must reach; the other cases do not use it.
      dir.write("SUB/DATA.CMN", c.cmn);
    }
    const auto result = run_cmnplot(dir, c.answers);
    EXPECT_EQ(result.exit_code, c.status) << result.out;
    // The 2 is for the closing CR LF. With a shorter transcript the unsigned subtraction below
    // would wrap round and substr would throw, so the test stops here instead.
    ASSERT_GE(result.out.size(), c.last_line.size() + 2);
    EXPECT_EQ(result.out.substr(result.out.size() - c.last_line.size() - 2), c.last_line + "\r\n") << result.out;
    EXPECT_EQ(fs::exists(dir.file("DATA.PLT")), c.plot_file);
  }
}

TEST(CmnplotEndToEnd, HelpAndVersionOnlyAsTheOneArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string out_starts;  // empty: the dialogue runs as without arguments
  };
  const std::vector<Case> cases = {
      {{"--help"}, "Usage: cmnplot\n"},
      {{"--version"}, "cmnplot " PROJECT_VERSION "\n"},
      {{"--help", "--version"}, ""},
      {{"-h"}, ""},
      {{"DATA.CMN"}, ""},
  };
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    testkit::RunOptions options;
    options.cwd = dir.path();
    const testkit::RunResult result = testkit::run_program(CMNPLOT_PATH, c.args, options);
    EXPECT_EQ(result.err, "");
    // These runs get no answers, so a program that ignores its arguments stops at the first
    // question with status 1.
    if (c.out_starts.empty()) {
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.out,
                "INSERT INPUT CMN FILE: ? \r\nInput past end in dialogue, answer to INSERT INPUT CMN FILE\r\n");
      continue;
    }
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(result.out.starts_with(c.out_starts)) << result.out;
    // Help or version text must not be followed by the dialogue, whose first question would
    // contain this word.
    EXPECT_EQ(result.out.find("INSERT"), std::string::npos) << result.out;
  }
  // The usage says what is asked and where the manual is.
  const std::string usage = testkit::run_program(CMNPLOT_PATH, {"--help"}).out;
  for (const char* part : {"communications file", "strat file", "plot file", "XPAGE,YPAGE", "man cmnplot"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
}

// On a terminal, which shows what is typed as it is typed, each answer is
// seen once: cmnplot writes it no second time.
TEST(CmnplotEndToEnd, OnATerminalEachAnswerIsSeenOnce) {
  testkit::TempDir dir;
  dir.write("DATA.CMN", testkit::communications_file({"A"}, {{testkit::identifier_at("CORE", 0), {"1.0E+00"}},
                                                             {testkit::identifier_at("CORE", 10), {"2.0E+00"}}}));
  int terminal = -1;
  int program_side = -1;
  // The null settings leave the new terminal at its defaults, which include echo; that echo is the
  // one showing of each answer the test expects.
  ASSERT_EQ(openpty(&terminal, &program_side, nullptr, nullptr, nullptr), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A new session detaches the child from the terminal the tests themselves were started on.
    setsid();
    for (int fd = 0; fd <= 2; ++fd) dup2(program_side, fd);
    close(terminal);
    close(program_side);
    if (chdir(dir.path().c_str()) == 0) execl(CMNPLOT_PATH, CMNPLOT_PATH, static_cast<char*>(nullptr));
    // Reached only if chdir or execl fails. _exit skips the exit handlers and buffered output
    // copied from the test process, and 127 makes the status check below fail.
    _exit(127);
  }
  // While the parent kept this copy open, the terminal would never report its last holder gone,
  // and the loop below would end only by its time limit.
  close(program_side);
  const std::string answers = "DATA.CMN\n\nTYPED.PLT\n8,10\n";
  // All answers go in at once, perhaps before the program is running: the terminal holds them and
  // hands them over line by line.
  ASSERT_EQ(write(terminal, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  // The terminal's side reads everything until the program, its last
  // holder, has closed it.
  std::string seen;
  char buffer[4096];
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 20000) != 1) break;  // a guard only: the program ends by itself
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    // On Linux the read fails with EIO, rather than returning 0, once the program's side is
    // closed, so a negative result is the normal end here.
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal);
  int status = 0;
  // Waiting comes after the reading: a program blocked on a full terminal buffer would never exit.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  std::size_t count = 0;
  // The plot file's name is counted because the terminal's echo should be its only showing; a
  // second one would be the program repeating the answer.
  for (std::size_t at = seen.find("TYPED.PLT"); at != std::string::npos; at = seen.find("TYPED.PLT", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << seen;
  EXPECT_TRUE(std::filesystem::exists(dir.file("TYPED.PLT")));
}

TEST(CmnplotEndToEnd, DecimalsReadAsTheNearestSingleValue) {
  // 8.7 lies between two single values; a reader one unit off in the last
  // place moves the frame's right edge (XPAGE + 3 - 2) to 9.700001 or
  // 9.699999, and the column's largest value in its range label likewise.
  testkit::TempDir dir;
  dir.write("DATA.CMN",
            "    2   1\r\n A       \r\n    1 CORE0000 X              0        0\r\n      .5 \r\n"
            "    2 CORE0010 X              0        0\r\n     8.7 \r\n");
  // With XPAGE 8.7 and YPAGE 12 the plot measures 11.7 by 15, 3 more each way, and the frame runs
  // from 1 to 9.7 and from 2 to 14.
  const auto result = run_cmnplot(dir, "DATA.CMN\n\nDATA.PLT\n8.7,12\n");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(
      testkit::read_file(dir.file("DATA.PLT")),
      crlf({"PLOTS, 11.7 , 15 ", "PLOT, 0 , 0 , 3 ", "PLOT, 11.7 , 0 , 2 ", "PLOT, 11.7 , 15 , 2 ", "PLOT, 0 , 15 , 2 ",
            "PLOT, 0 , 0 , 2 ", "PLOT, 1 , 2 , 3 ", "PLOT, 9.7 , 2 , 2 ", "PLOT, 9.7 , 14 , 2 ", "PLOT, 1 , 14 , 2 ",
            "PLOT, 1 , 2 , 2 ", "SYMBOL, 0 , 4.85 , .25 , .25 , 0 ,DATA.CMN", "SYMBOL, 0 , 5.4 , 14.1 , .1 , 90 ,A",
            "LINE, 2 , 0 , 0 , .1 ", " 1 , 14 ", " 8.83 , 2 ", "SYMBOL, 0 , 5.4 , 1.3 , .1 , 90 ,.5-8.7",
            "SYMBOL, 0 , .7 , 13.95 , .1 , 0 , 0-", "PLOT, 0 , 0 , 999 "}) +
          "\x1a");
}

TEST(CmnplotEndToEnd, AStopRequestWhileAnAnswerIsAwaitedIsABreak) {
  struct Case {
    int signal;
    int status;  // what a shell reports for the signal
  };
  testkit::TempDir dir;
  // The header announces two rows that are not there. This does not matter, since the stop comes
  // at the strat question, before rows are read.
  dir.write("DATA.CMN", "    2   1\r\n A       \r\n");
  // Each status is 128 plus the signal's number: 2 for SIGINT gives 130, 15 for SIGTERM gives 143
  // and 1 for SIGHUP gives 129.
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(c.signal);
    testkit::RunOptions options;
    options.cwd = dir.path();
    options.input = "DATA.CMN\n";
    // If the input closed after the first answer, the program would report input past end and exit
    // with 1 instead of waiting for the signal.
    options.keep_input_open = true;
    options.signal_after_output = c.signal;
    options.signal_when = "INSERT STRAT FILE NAME (OR BLANK IF NONE): ? ";
    const testkit::RunResult result = testkit::run_program(CMNPLOT_PATH, {}, options);
    EXPECT_FALSE(result.timed_out);
    // Zero means that the program caught the signal and exited by itself; a process killed by it
    // would have no exit code of its own.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.status);
    EXPECT_EQ(result.out,
              "INSERT INPUT CMN FILE: ? DATA.CMN\r\nINSERT STRAT FILE NAME (OR BLANK IF NONE): ? \r\n*Break*\r\n");
  }
}

}  // namespace
