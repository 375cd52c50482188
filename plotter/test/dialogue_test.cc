/*
 * Runs the questions of the dialogue without a terminal and checks what each typed line is taken
 * for. The answer rules are tested first as plain functions from a line to a result; the asking
 * loops then get scripted lines and their whole screen transcript is compared. The last tests read
 * real lines through a pipe, where the state of the write end decides whether the reader gets a
 * line, meets the end or waits. A stop request outlives the read that reports it, so the signal
 * test clears it for every round.
 */
#include "plotter/dialogue.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/stop_signals.h"
#include "plotter/stop.h"

#include "testkit/memory_screen.h"
#include "testkit/process_watch.h"
#include "testkit/scripted_input.h"

namespace cmnplot {
namespace {

using testkit::MemoryScreen;
using testkit::ScriptedInput;

// Without a leading quote the outer blanks go, and a comma makes the line unfit (nullopt). After a
// leading quote everything up to the closing one is kept, commas and blanks included, and only
// blanks may follow it. A quote further in is an ordinary character, and a tab does not count as a
// blank.
TEST(Dialogue, TextAnswerRules) {
  struct Case {
    std::string line;
    std::optional<std::string> answer;
  };
  const std::vector<Case> cases = {
      {"DATA.CMN", "DATA.CMN"},
      {"   DATA.CMN   ", "DATA.CMN"},
      {"", ""},
      {"     ", ""},
      {"MY DATA.CMN", "MY DATA.CMN"},
      {"DATA\\CORE.CMN", "DATA\\CORE.CMN"},
      {"A,B", std::nullopt},
      {"  A, ", std::nullopt},
      {"\"A,B\"", "A,B"},
      {"  \" A B \"   ", " A B "},
      {"\"\"", ""},
      {"\"A\"B", std::nullopt},
      {"\"A\" ,", std::nullopt},
      {"\"A, B", "A, B"},  // no closing quote: the rest of the line
      {"A\"B", "A\"B"},
      {"\tA", "\tA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(text_answer(c.line), c.answer);
  }
}

TEST(Dialogue, PageSizeAnswerRules) {
  struct Case {
    std::string line;
    PageSizeFit fit;
    float x = 0, y = 0;
  };
  // A line fits with exactly one comma and a number or nothing on each side. Nothing counts as 0,
  // so "5," gives 5 and 0, while an empty line lacks the comma and is refused. Blanks are dropped
  // even inside a number: " 1 2 . 5 , 1 e 1 " gives 12.5 and 10.
  const std::vector<Case> cases = {
      {"8,10", PageSizeFit::fits, 8, 10},
      {"  8 ,  10  ", PageSizeFit::fits, 8, 10},
      {"8.5,11", PageSizeFit::fits, 8.5f, 11},
      {"8.7,12", PageSizeFit::fits, 8.7f, 12},
      {"12,8 . 7", PageSizeFit::fits, 12, 8.7f},
      {"0.1,87D-1", PageSizeFit::fits, 0.1f, 8.7f},
      {"+8,-10", PageSizeFit::fits, 8, -10},
      {"0,5", PageSizeFit::fits, 0, 5},
      {"5,", PageSizeFit::fits, 5, 0},
      {",5", PageSizeFit::fits, 0, 5},
      {" 1 2 . 5 , 1 e 1 ", PageSizeFit::fits, 12.5f, 10},
      {"1D1,2E-1", PageSizeFit::fits, 10, 0.2f},
      {"1E-50,.1", PageSizeFit::fits, 0, 0.1f},
      {"8 10", PageSizeFit::no_fit},
      {"8,10,12", PageSizeFit::no_fit},
      {"", PageSizeFit::no_fit},
      {"8;10", PageSizeFit::no_fit},
      {"8,X", PageSizeFit::no_fit},
      {"1.2.3,4", PageSizeFit::no_fit},
      {"EIGHT,TEN", PageSizeFit::no_fit},
      {"1E39,5", PageSizeFit::overflow},
      {"5,-1E39", PageSizeFit::overflow},
      // Exponents past 64 bits are far out of range, not taken modulo 2^64
      // (1E18446744073709551617 would be 10).
      {"1E18446744073709551617,12", PageSizeFit::overflow},
      {"12,1 E 18446744073709551617", PageSizeFit::overflow},
      {"1E-18446744073709551615,12", PageSizeFit::fits, 0, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // No case expects -99, so a fit that leaves x or y unset is caught even where the answer is 0.
    float x = -99, y = -99;
    EXPECT_EQ(page_size_answer(c.line, x, y), c.fit);
    if (c.fit == PageSizeFit::fits) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }
  }
}

TEST(Dialogue, QuestionsAreAskedAgainUntilALineFits) {
  MemoryScreen screen;
  // The 256 characters hold no comma: that line is refused for its length, and the transcript
  // shows 255 of them.
  ScriptedInput input({"A,B", std::string(256, 'N'), "  \"A,B\" "});
  EXPECT_EQ(ask_text(screen, input, kPlotFileQuestion), "A,B");
  float x = 0, y = 0;
  ScriptedInput sizes({"8 10", "1E40,1", "8,10"});
  ask_page_size(screen, sizes, x, y);
  EXPECT_EQ(x, 8.0f);
  EXPECT_EQ(y, 10.0f);
  const std::string page = std::string(kPageSizeQuestion) + "? ";
  EXPECT_EQ(screen.transcript(),
            "INSERT PLOT FILE NAME: ? A,B\n?Redo from start\n"
            "INSERT PLOT FILE NAME: ? " +
                std::string(255, 'N') +
                "\n?Redo from start\n"
                "INSERT PLOT FILE NAME: ?   \"A,B\" \n" +
                page + "8 10\n?Redo from start\n" + page + "1E40,1\nOverflow\n?Redo from start\n" + page + "8,10\n");
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(Dialogue, EndedInputStopsAndABreakLeaves) {
  MemoryScreen screen;
  // The one line does not fit, so the question is asked again and only then meets the end of the
  // input.
  ScriptedInput ended({"8 10"});
  float x = 0, y = 0;
  try {
    ask_page_size(screen, ended, x, y);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.message(), "Input past end");
    EXPECT_EQ(stop.place(), "in dialogue, answer to INSERT XPAGE AND YPAGE IN INCHES (NOT INCL BOUNDARY)");
  }
  EXPECT_EQ(ended.lines_read(), 1);

  ScriptedInput broken({});
  broken.add_break();
  EXPECT_THROW(ask_text(screen, broken, kCmnFileQuestion), BreakRequest);
}

// Owns both descriptors; -1 marks an end that is not open, which the destructor skips.
struct Pipe {
  int read_end = -1, write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void write_all(const std::string& bytes) const {
    ASSERT_EQ(write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // A reader meets the end of input only after this. The reset to -1 keeps the destructor from
  // closing the same number again.
  void close_write() {
    close(write_end);
    write_end = -1;
  }
};

// CR LF and LF both end a line, and a last line without either still counts. The excess of a long
// line is dropped up to its line end, so the empty line after it arrives on its own. The end is
// reported again on every further read.
TEST(FdLineInput, LinesEndsAndLongLines) {
  Pipe pipe;
  pipe.write_all("A\r\nB\n" + std::string(5000, 'x') + "\n\nLAST");
  pipe.close_write();
  FdLineInput input(pipe.read_end);
  struct Expected {
    InputLine::Kind kind;
    std::string text;
    bool too_long;
  };
  const std::vector<Expected> expected = {
      {InputLine::Kind::line, "A", false},
      {InputLine::Kind::line, "B", false},
      {InputLine::Kind::line, std::string(kMaxAnswerLength, 'x'), true},
      {InputLine::Kind::line, "", false},
      {InputLine::Kind::line, "LAST", false},
      {InputLine::Kind::end, "", false},
      {InputLine::Kind::end, "", false},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const InputLine line = input.read_line();
    EXPECT_EQ(line.kind, expected[i].kind);
    EXPECT_EQ(line.text, expected[i].text);
    EXPECT_EQ(line.too_long, expected[i].too_long);
  }
}

TEST(FdLineInput, AStopRequestBreaksTheWaitForALine) {
  cmn::install_stop_handlers();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // The request left by the previous signal would otherwise make the check below fail.
    cmn::clear_stop_request();
    Pipe pipe;  // stays open and empty: without the break the read would wait for ever
    FdLineInput input(pipe.read_end);
    EXPECT_FALSE(input.break_requested());

    // Taken here because inside the lambda both calls would name the interrupter.
    const pid_t reader = gettid();
    const pthread_t reader_thread = pthread_self();
    // The signal is held back until the reader is inside ppoll, so it breaks a wait already begun,
    // and pthread_kill sends it to that very thread.
    std::thread interrupter([&] {
      while (testkit::system_call_of_thread(reader) != SYS_ppoll) std::this_thread::yield();
      pthread_kill(reader_thread, signal);
    });
    const InputLine line = input.read_line();
    interrupter.join();
    EXPECT_EQ(line.kind, InputLine::Kind::break_request);
    // The run sees the request between phases, and a line typed ahead does
    // not hide it from the next question.
    EXPECT_TRUE(input.break_requested());
    pipe.write_all("TYPED\n");
    EXPECT_EQ(input.read_line().kind, InputLine::Kind::break_request);
  }
  // Handlers and request belong to the whole process; both are put back for tests that run later.
  cmn::clear_stop_request();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(signal, SIG_DFL);
}

}  // namespace
}  // namespace cmnplot
