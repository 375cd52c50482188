#include "plotter/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "common/interruptible_io.h"

namespace cmnplot {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Enough for a screenful; the counter lines of a long load without a terminal
// go out in pieces of this size rather than piling up.
constexpr std::size_t kPendingLimit = 4096;

}  // namespace

bool item_runs_past_edge(int column, std::size_t length, int width) {
  return column != 1 && static_cast<long>(column) + static_cast<long>(length) - 1 > width;
}

TerminalScreen::TerminalScreen(int out_fd, bool input_echoed)
    : fd_(out_fd), terminal_(isatty(out_fd) == 1), input_echoed_(input_echoed && terminal_) {
  winsize size{};
  if (terminal_ && ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) width_ = size.ws_col;
}

TerminalScreen::~TerminalScreen() { flush(); }

void TerminalScreen::write_raw(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kPendingLimit) flush();
}

void TerminalScreen::flush() {
  // The console is where failures are reported; a console that cannot be
  // written leaves nothing better to do than carry on and close the files.
  // Once a stop was requested the console gets only what it takes at once:
  // one that does not read (a full pipe, a terminal held by Ctrl-S) must not
  // keep the run from ending.
  cmn::write_to_console(fd_, pending_.data(), pending_.size());
  pending_.clear();
}

void TerminalScreen::clear() {
  if (terminal_) {
    write_raw("\x1b[H\x1b[2J");
    column_ = 1;
  } else {
    start_line();
  }
}

void TerminalScreen::move_to(int row, int column) {
  if (terminal_) {
    flush();
    write_raw("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    column_ = column;
  } else {
    // Without a cursor to place, every placed text goes on a line of its own.
    start_line();
  }
}

void TerminalScreen::write_item(std::string_view item) {
  if (item_runs_past_edge(column_, item.size(), width_)) end_line();
  write_raw(item);
  column_ += static_cast<int>(item.size());
  while (column_ > width_ + 1) column_ -= width_;
}

void TerminalScreen::end_line() {
  write_raw(kLineEnd);
  column_ = 1;
}

void TerminalScreen::show_answer(std::string_view typed) {
  // A terminal echoed the keys and the Enter itself; anywhere else the answer
  // is written so that the transcript shows what was answered.
  if (!input_echoed_) {
    write_raw(typed);
    write_raw(kLineEnd);
  }
  column_ = 1;
}

void TerminalScreen::start_line() {
  if (column_ != 1) end_line();
}

}  // namespace cmnplot
