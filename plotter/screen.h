#pragma once
// The text screen of cmnplot: 25 rows, rows and columns counted from 1.

#include <cstddef>
#include <string>
#include <string_view>

#include "plotter/printed_output.h"

namespace cmnplot {

constexpr int kScreenRows = 25;
constexpr int kDefaultScreenWidth = 80;

// The width rule of every screen: an item that would run past the right
// edge moves to the start of the next line first, unless the cursor already
// stands at a line start. `column` is where the item would begin.
bool item_runs_past_edge(int column, std::size_t length, int width);

class Screen : public PrintedOutput {
 public:
  // Clears the screen and puts the cursor at row 1, column 1.
  virtual void clear() = 0;
  virtual void move_to(int row, int column) = 0;
  // The line the user typed at a question, with its Enter: the cursor goes to
  // the start of the next line.
  virtual void show_answer(std::string_view typed) {
    write_item(typed);
    end_line();
  }
  // Ends the current line unless the cursor already stands at a line start,
  // so that a message that must stand on a line of its own gets one.
  virtual void start_line() { end_line(); }
  // Shows at once what was written so far; called before an answer is
  // awaited and when the run ends.
  virtual void flush() {}
};

// The console. On a terminal it clears and places the cursor with ANSI
// sequences and takes its width from the terminal; otherwise it writes plain
// lines without any control sequence, so a transcript stays readable.
// Output is held back until flush(), a cursor move on a terminal (so the
// counters show as they change), a full buffer or the end of the screen.
class TerminalScreen : public Screen {
 public:
  // `out_fd` receives the screen. `input_echoed` is true when the typed
  // answers already appear on that screen (a terminal echoing its keys).
  TerminalScreen(int out_fd, bool input_echoed);
  ~TerminalScreen() override;
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void clear() override;
  void move_to(int row, int column) override;
  void end_line() override;
  void show_answer(std::string_view typed) override;
  void start_line() override;
  void flush() override;

  bool is_terminal() const { return terminal_; }
  int width() const { return width_; }

 protected:
  void write_item(std::string_view item) override;

 private:
  void write_raw(std::string_view bytes);

  int fd_;
  bool terminal_;
  bool input_echoed_;
  int width_ = kDefaultScreenWidth;
  int column_ = 1;
  std::string pending_;
};

}  // namespace cmnplot
