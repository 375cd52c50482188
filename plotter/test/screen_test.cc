/*
 * Checks line breaking, cursor placement and delivery of output for MemoryScreen and
 * TerminalScreen. MemoryScreen tests compare the rows and the cursor it holds, while
 * TerminalScreen tests compare exact bytes, control sequences included. Those bytes go from the
 * screen into a Console's writer descriptor and come back through its reader. A screen may hold
 * output back, so the tests either destroy it before reading or, in the last one, keep it alive to
 * see what shows before a flush. A Console has to outlive its screen, because it closes the
 * descriptor that the screen writes to.
 */
#include "plotter/screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testkit/memory_screen.h"

namespace cmnplot {
namespace {

using testkit::MemoryScreen;

struct WidthCase {
  const char* name;
  std::function<void(Screen&)> write;
  // Blanks at the end of a row are left out: the number 12 prints as four characters, with a blank
  // on each side, but its row is listed without the last one.
  std::vector<std::string> rows;  // rows 1, 2, ... as shown
  int cursor_row;
  // Counts from 1; one more than the width means that the line is full but not yet ended.
  int cursor_column;
};

// An item moves whole when it would pass the edge of a line already begun. With 20 columns, 10 +
// 10 characters fit, while 10 + 11 put the second item on row 2 and the cursor at column 12. A
// full line is ended only when something follows, so end_line after it adds no empty row.
TEST(MemoryScreen, ItemsMoveToTheNextLineRatherThanRunPastTheEdge) {
  const std::string ten = "ABCDEFGHIJ";
  // The lambdas capture the strings by reference, so the strings must outlive this list. In the
  // printed field case, 17 dots and four characters make 21, so the number moves although its
  // digits would fit. A typed answer is split instead: the prompt leaves 17 columns, HIJ goes to
  // row 2, and the answer ends its line, so X lands on row 3.
  const std::vector<WidthCase> cases = {
      {"an item that ends at the edge stays",
       [&](Screen& s) {
         s.print_text(ten);
         s.print_text(ten);
       },
       {ten + ten},
       1,
       21},
      {"the next item after a full line starts the next line",
       [&](Screen& s) {
         s.print_text(ten);
         s.print_text(ten);
         s.print_text("X");
       },
       {ten + ten, "X"},
       2,
       2},
      {"an item one character too long moves",
       [&](Screen& s) {
         s.print_text(ten);
         s.print_text(ten + "K");
       },
       {ten, ten + "K"},
       2,
       12},
      {"a printed field's blank counts for the edge",
       [&](Screen& s) {
         s.print_text(std::string(17, '.'));
         s.print_number(std::int16_t{12});
       },
       {std::string(17, '.'), " 12"},
       2,
       5},
      {"an item longer than the line at its start runs on",
       [&](Screen& s) { s.print_text(ten + ten + ten); },
       {ten + ten, ten},
       2,
       11},
      {"ending a full line leaves no empty line",
       [&](Screen& s) {
         s.print_text(ten + ten);
         s.end_line();
         s.print_text("X");
       },
       {ten + ten, "X"},
       2,
       2},
      {"a typed answer runs on without moving",
       [&](Screen& s) {
         s.print_text("Q? ");
         s.show_answer(ten + ten);
         s.print_text("X");
       },
       {"Q? ABCDEFGHIJABCDEFG", "HIJ", "X"},
       3,
       2},
      {"start_line ends only a begun line",
       [&](Screen& s) {
         s.start_line();
         s.print_text("A");
         s.start_line();
         s.start_line();
         s.print_text("B");
       },
       {"A", "B"},
       2,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryScreen screen(20);
    c.write(screen);
    for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(screen.row(static_cast<int>(r) + 1), c.rows[r]) << r + 1;
    // Catches a stray extra line, which the loop above would not look at.
    EXPECT_EQ(screen.row(static_cast<int>(c.rows.size()) + 1), "");
    EXPECT_EQ(screen.cursor_row(), c.cursor_row);
    EXPECT_EQ(screen.cursor_column(), c.cursor_column);
  }
}

// Numbers cover only the columns they print in: 120 takes five of the heading's 11 leading blanks,
// and the words after them must survive.
TEST(MemoryScreen, CountersOverwriteTheBlanksOfTheirHeadings) {
  MemoryScreen screen;
  screen.print_text("OLD");
  screen.clear();
  screen.move_to(1, 1);
  screen.print_text("           LINES READ");
  screen.end_line();
  // The number keeps its left edge as it grows from one digit to three, so each value covers the
  // one before. If end_line cleared the rest of the row, the heading would be lost here.
  for (std::int16_t r = 1; r <= 120; ++r) {
    screen.move_to(1, 1);
    screen.print_number(r);
    screen.end_line();
  }
  screen.move_to(2, 1);
  screen.print_text("          COL BEING PLOTTED");
  screen.end_line();
  screen.move_to(2, 1);
  // The minus stands where a positive number has its leading blank, so -7 takes three columns.
  screen.print_number(std::int16_t{-7});
  screen.end_line();
  EXPECT_EQ(screen.row(1), " 120       LINES READ");
  EXPECT_EQ(screen.row(2), "-7        COL BEING PLOTTED");
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(MemoryScreen, ScrollsAtTheBottomAndKeepsTheTranscript) {
  MemoryScreen screen;
  for (int line = 1; line <= 27; ++line) {
    screen.print_text("LINE " + std::to_string(line));
    screen.end_line();
  }
  EXPECT_EQ(screen.row(1), "LINE 4");
  EXPECT_EQ(screen.row(24), "LINE 27");
  EXPECT_EQ(screen.row(25), "");
  EXPECT_EQ(screen.cursor_row(), 25);
  // Lines that scrolled away must still be here, each ended by a single LF; the first two take 7
  // characters each.
  EXPECT_EQ(screen.transcript().substr(0, 14), "LINE 1\nLINE 2\n");
}

// The other end of what a TerminalScreen writes to: a pipe, or a terminal of
// `columns` columns (0: a terminal that does not say) in raw mode, so the
// bytes arrive as written.
struct Console {
  // Both descriptors stay -1 when opening fails, and the destructor then closes nothing.
  int reader = -1;
  int writer = -1;
  bool terminal = false;

  static Console pipe_console() {
    Console c;
    int fds[2];
    if (pipe(fds) == 0) {
      c.reader = fds[0];
      c.writer = fds[1];
    }
    return c;
  }
  static Console terminal_console(unsigned short columns) {
    Console c;
    c.terminal = true;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = columns;
    // The first descriptor is the controlling side, where the test reads; the second is the
    // terminal itself, which the screen writes to. The size is passed along so that it is set
    // before a screen asks for its width.
    if (openpty(&c.reader, &c.writer, nullptr, nullptr, &size) == 0) {
      termios mode{};
      tcgetattr(c.writer, &mode);
      // Without raw mode the terminal could turn LF into CR LF on output, and the byte comparisons
      // would fail.
      cfmakeraw(&mode);
      tcsetattr(c.writer, TCSANOW, &mode);
    }
    return c;
  }
  ~Console() {
    if (writer >= 0) close(writer);
    if (reader >= 0) close(reader);
  }

  // Waits for `count` bytes: a terminal passes what was written on to its
  // other end a little later. Then takes whatever else is there already.
  std::string read(std::size_t count) const {
    std::string out;
    char buffer[4096];
    // One read may return only part of the output, so this asks again for what is still missing. A
    // count of 0 skips the waiting altogether.
    while (out.size() < count) {
      pollfd ready{reader, POLLIN, 0};
      if (poll(&ready, 1, 10000) != 1) break;  // a guard only: bytes written are on their way
      const ssize_t got = ::read(reader, buffer, std::min(sizeof buffer, count - out.size()));
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    // Bytes beyond the expected count are kept, so surplus output makes the caller's comparison
    // fail.
    return out + available();
  }
  // What has arrived so far, without waiting.
  std::string available() const {
    std::string out;
    char buffer[4096];
    // The writer may still be open, and a blocking read would then wait on an empty channel. With
    // O_NONBLOCK it returns -1 and ends the loop.
    const int flags = fcntl(reader, F_GETFL);
    fcntl(reader, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<std::size_t>(got));
    fcntl(reader, F_SETFL, flags);
    return out;
  }
};

// One script for both kinds of output. DONE is printed without end_line, so the closing start_line
// has a begun line to end.
void write_a_run(Screen& screen) {
  screen.clear();
  screen.print_text("Q? ");
  screen.show_answer("CORE.CMN");
  screen.move_to(1, 1);
  screen.print_text("HEAD");
  screen.end_line();
  screen.move_to(1, 1);
  screen.print_number(std::int16_t{5});
  screen.move_to(2, 1);
  screen.print_text("DONE");
  screen.start_line();
}

// On a pipe, clear writes nothing and move_to only ends a begun line: it adds nothing after HEAD,
// which end_line has finished, but a CR LF after the 5.
TEST(TerminalScreen, WithoutATerminalWritesPlainLinesOnly) {
  const Console console = Console::pipe_console();
  {
    // No flush is called; the end of this block destroys the screen, and held output must be out
    // by then.
    TerminalScreen screen(console.writer, true);
    EXPECT_FALSE(screen.is_terminal());
    EXPECT_EQ(screen.width(), 80);
    write_a_run(screen);
  }
  // The answer is shown, since nothing echoed it; placed texts start lines.
  EXPECT_EQ(console.available(), "Q? CORE.CMN\r\nHEAD\r\n 5 \r\nDONE\r\n");
}

// Here clear sends cursor home and erase, and move_to sends row before column. A terminal that
// reports 0 columns is taken as 80 wide.
TEST(TerminalScreen, OnATerminalClearsPlacesTheCursorAndTakesItsWidth) {
  struct Case {
    unsigned short columns;
    int width;
  };
  // The terminal echoed the answer; the screen adds nothing for it.
  const std::string shown = "\x1b[H\x1b[2JQ? \x1b[1;1HHEAD\r\n\x1b[1;1H 5 \x1b[2;1HDONE\r\n";
  for (const Case c : {Case{40, 40}, Case{132, 132}, Case{0, 80}}) {
    SCOPED_TRACE(c.columns);
    const Console console = Console::terminal_console(c.columns);
    {
      TerminalScreen screen(console.writer, true);
      EXPECT_TRUE(screen.is_terminal());
      EXPECT_EQ(screen.width(), c.width);
      write_a_run(screen);
    }
    EXPECT_EQ(console.read(shown.size()), shown);
  }
}

TEST(TerminalScreen, ItemsMoveToTheNextLineRatherThanRunPastTheEdge) {
  struct Case {
    const char* name;
    bool terminal;  // one of 20 columns; else a pipe, 80 columns
    std::function<void(Screen&)> write;
    std::string shown;
  };
  const std::string ten = "ABCDEFGHIJ";
  const std::string seventy = std::string(70, '.');
  // Bytes show a moved item as a CR LF before it. An overlong item gets none inside: 30 characters
  // leave the column at 10, ten more fill the second row, and only X moves. After an echoed answer
  // the column must count from the line start again, or the 20 characters that follow would be
  // moved. On the pipe, 77 characters and the four of -12 make 81.
  const std::vector<Case> cases = {
      {"an item that ends at the edge stays", true,
       [&](Screen& s) {
         s.print_text(ten);
         s.print_text(ten);
       },
       ten + ten},
      {"the next item after a full line starts the next line", true,
       [&](Screen& s) {
         s.print_text(ten);
         s.print_text(ten);
         s.print_text("X");
       },
       ten + ten + "\r\nX"},
      {"an item one character too long moves", true,
       [&](Screen& s) {
         s.print_text(ten);
         s.print_text(ten + "K");
       },
       ten + "\r\n" + ten + "K"},
      {"a printed field's blank counts for the edge", true,
       [&](Screen& s) {
         s.print_text(std::string(17, '.'));
         s.print_number(std::int16_t{12});
       },
       std::string(17, '.') + "\r\n 12 "},
      {"an item longer than the line runs on, and the column follows it", true,
       [&](Screen& s) {
         s.print_text(ten + ten + ten);
         s.print_text(ten);
         s.print_text("X");
       },
       ten + ten + ten + ten + "\r\nX"},
      {"an answer echoed by the terminal leaves the cursor at a line start", true,
       [&](Screen& s) {
         s.print_text(std::string(19, '.') + "?");
         s.show_answer(ten);
         s.print_text(ten + ten);
       },
       std::string(19, '.') + "?" + ten + ten},
      {"start_line ends only a begun line", true,
       [&](Screen& s) {
         s.start_line();
         s.print_text("A");
         s.start_line();
         s.start_line();
         s.print_text("B");
       },
       "A\r\nB"},
      {"without a terminal the edge is at 80", false,
       [&](Screen& s) {
         s.print_text(seventy);
         s.print_text(ten);
         s.print_text("X");
       },
       seventy + ten + "\r\nX"},
      {"without a terminal a field that would reach column 81 moves", false,
       [&](Screen& s) {
         s.print_text(seventy + ".......");
         s.print_number(std::int16_t{-12});
       },
       seventy + ".......\r\n-12 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Console console = c.terminal ? Console::terminal_console(20) : Console::pipe_console();
    {
      TerminalScreen screen(console.writer, true);
      // The expected bytes hold only for this width, so a wrong one ends the test at once.
      ASSERT_EQ(screen.width(), c.terminal ? 20 : 80);
      c.write(screen);
    }
    EXPECT_EQ(console.read(c.shown.size()), c.shown);
  }
}

TEST(TerminalScreen, HoldsItsOutputBackUntilAnswersAreAwaitedOrACounterMovesOnATerminal) {
  struct Case {
    const char* name;
    bool terminal;
    std::string before_flush;  // visible after the counter is placed again
    std::string after_flush;
  };
  // Without a terminal the lines wait for the flush; on one, each move of the
  // cursor shows the counter as it stood before.
  const std::vector<Case> cases = {
      {"pipe", false, "", "ROWS\r\n 5 \r\n 6 "},
      {"terminal", true, "\x1b[1;1HROWS\r\n\x1b[1;1H 5 ", "\x1b[1;1H 6 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Console console = c.terminal ? Console::terminal_console(80) : Console::pipe_console();
    // Not in a block of its own, since the reads below must see the output while the screen is
    // alive.
    TerminalScreen screen(console.writer, false);
    screen.move_to(1, 1);
    screen.print_text("ROWS");
    screen.end_line();
    screen.move_to(1, 1);
    screen.print_number(std::int16_t{5});
    // On a terminal this move sends out the 5, but its own cursor sequence stays held until the
    // flush and so belongs to after_flush.
    screen.move_to(1, 1);
    // A pipe has what was written at once, so nothing there is nothing held.
    EXPECT_EQ(console.read(c.before_flush.size()), c.before_flush);
    screen.print_number(std::int16_t{6});
    screen.flush();
    EXPECT_EQ(console.read(c.after_flush.size()), c.after_flush);
  }
}

}  // namespace
}  // namespace cmnplot
