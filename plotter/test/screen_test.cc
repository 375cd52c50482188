#include "screen.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
  std::vector<std::string> rows;  // rows 1, 2, ... as shown
  int cursor_row;
  int cursor_column;
};

TEST(MemoryScreen, ItemsMoveToTheNextLineRatherThanRunPastTheEdge) {
  const std::string ten = "ABCDEFGHIJ";
  const std::vector<WidthCase> cases = {
      {"an item that ends at the edge stays",
       [&](Screen& s) { s.print_text(ten); s.print_text(ten); },
       {ten + ten}, 1, 21},
      {"the next item after a full line starts the next line",
       [&](Screen& s) { s.print_text(ten); s.print_text(ten); s.print_text("X"); },
       {ten + ten, "X"}, 2, 2},
      {"an item one character too long moves",
       [&](Screen& s) { s.print_text(ten); s.print_text(ten + "K"); },
       {ten, ten + "K"}, 2, 12},
      {"a printed field's blank counts for the edge",
       [&](Screen& s) { s.print_text(std::string(17, '.')); s.print_number(std::int16_t{12}); },
       {std::string(17, '.'), " 12"}, 2, 5},
      {"an item longer than the line at its start runs on",
       [&](Screen& s) { s.print_text(ten + ten + ten); },
       {ten + ten, ten}, 2, 11},
      {"ending a full line leaves no empty line",
       [&](Screen& s) { s.print_text(ten + ten); s.end_line(); s.print_text("X"); },
       {ten + ten, "X"}, 2, 2},
      {"a typed answer runs on without moving",
       [&](Screen& s) { s.print_text("Q? "); s.show_answer(ten + ten); s.print_text("X"); },
       {"Q? ABCDEFGHIJABCDEFG", "HIJ", "X"}, 3, 2},
      {"start_line ends only a begun line",
       [&](Screen& s) { s.start_line(); s.print_text("A"); s.start_line(); s.start_line(); s.print_text("B"); },
       {"A", "B"}, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryScreen screen(20);
    c.write(screen);
    for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(screen.row(static_cast<int>(r) + 1), c.rows[r]) << r + 1;
    EXPECT_EQ(screen.row(static_cast<int>(c.rows.size()) + 1), "");
    EXPECT_EQ(screen.cursor_row(), c.cursor_row);
    EXPECT_EQ(screen.cursor_column(), c.cursor_column);
  }
}

TEST(MemoryScreen, CountersOverwriteTheBlanksOfTheirHeadings) {
  MemoryScreen screen;
  screen.print_text("OLD");
  screen.clear();
  screen.move_to(1, 1);
  screen.print_text("           LINES READ");
  screen.end_line();
  for (std::int16_t r = 1; r <= 120; ++r) {
    screen.move_to(1, 1);
    screen.print_number(r);
    screen.end_line();
  }
  screen.move_to(2, 1);
  screen.print_text("          COL BEING PLOTTED");
  screen.end_line();
  screen.move_to(2, 1);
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
  EXPECT_EQ(screen.transcript().substr(0, 14), "LINE 1\nLINE 2\n");
}

// Reads whatever the screen wrote into the other end of a pipe or terminal.
std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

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

TEST(TerminalScreen, WithoutATerminalWritesPlainLinesOnly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    TerminalScreen screen(fds[1], true);
    EXPECT_FALSE(screen.is_terminal());
    EXPECT_EQ(screen.width(), 80);
    write_a_run(screen);
  }
  close(fds[1]);
  // The answer is shown, since nothing echoed it; placed texts start lines.
  EXPECT_EQ(drain(fds[0]), "Q? CORE.CMN\r\nHEAD\r\n 5 \r\nDONE\r\n");
  close(fds[0]);
}

TEST(TerminalScreen, OnATerminalClearsPlacesTheCursorAndTakesItsWidth) {
  struct Case {
    unsigned short columns;
    int width;
  };
  for (const Case c : {Case{40, 40}, Case{132, 132}, Case{0, 80}}) {
    SCOPED_TRACE(c.columns);
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = c.columns;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    {
      TerminalScreen screen(slave, true);
      EXPECT_TRUE(screen.is_terminal());
      EXPECT_EQ(screen.width(), c.width);
      write_a_run(screen);
    }
    close(slave);
    fcntl(master, F_SETFL, O_NONBLOCK);
    usleep(20000);
    // The terminal echoed the answer; the screen adds nothing for it.
    EXPECT_EQ(drain(master), "\x1b[H\x1b[2JQ? \x1b[1;1HHEAD\r\n\x1b[1;1H 5 \x1b[2;1HDONE\r\n");
    close(master);
  }
}

TEST(TerminalScreen, HoldsItsOutputBackUntilAnswersAreAwaitedOrACounterMovesOnATerminal) {
  struct Case {
    const char* name;
    bool terminal;
    std::string before_flush;  // visible after the counter is placed again
  };
  // Without a terminal the lines wait for the flush; on one, each move of the
  // cursor shows the counter as it stood before.
  for (const Case& c : {Case{"pipe", false, ""}, Case{"terminal", true, "\x1b[1;1HROWS\r\n\x1b[1;1H 5 "}}) {
    SCOPED_TRACE(c.name);
    int reader = -1, writer = -1;
    if (c.terminal) {
      ASSERT_EQ(openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
      termios mode{};
      tcgetattr(writer, &mode);
      cfmakeraw(&mode);
      tcsetattr(writer, TCSANOW, &mode);
    } else {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      reader = fds[0];
      writer = fds[1];
    }
    fcntl(reader, F_SETFL, O_NONBLOCK);
    TerminalScreen screen(writer, false);
    screen.move_to(1, 1);
    screen.print_text("ROWS");
    screen.end_line();
    screen.move_to(1, 1);
    screen.print_number(std::int16_t{5});
    screen.move_to(1, 1);
    usleep(20000);
    EXPECT_EQ(drain(reader), c.before_flush);
    screen.print_number(std::int16_t{6});
    screen.flush();
    usleep(20000);
    EXPECT_EQ(drain(reader), c.terminal ? "\x1b[1;1H 6 " : "ROWS\r\n 5 \r\n 6 ");
    close(writer);
    close(reader);
  }
}

}  // namespace
}  // namespace cmnplot
