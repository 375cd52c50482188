#include "console.h"

#include <unistd.h>

#include <csignal>

#include "integer_field.h"

namespace cmnmake {

namespace {

volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t awaiting_answer = 0;
volatile std::sig_atomic_t break_status = 1;

void on_break(int) {
  break_flag = 1;
  if (!awaiting_answer) return;
  // The prompt went out before the wait, so only this line remains to say.
  static constexpr char kMessage[] = "\r\nINTERRUPTED\r\n";
  ssize_t ignored = ::write(STDOUT_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(break_status);
}

}  // namespace

void install_break_handler(int status) {
  break_status = status;
  struct sigaction action {};
  action.sa_handler = on_break;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool break_requested() { return break_flag != 0; }

Console::Console(std::istream& in, std::ostream& out, bool interactive)
    : in_(in), out_(out), interactive_(interactive) {}

void Console::write(std::string_view text) { out_.write(text.data(), static_cast<std::streamsize>(text.size())); }

void Console::end_line() { write("\r\n"); }

void Console::flush() { out_.flush(); }

std::string Console::read_answer(std::string_view question) {
  flush();
  std::string line;
  awaiting_answer = 1;
  // A break that came just before the wait ends the run like one during it.
  if (break_flag) std::raise(SIGINT);
  const bool got = static_cast<bool>(std::getline(in_, line));
  awaiting_answer = 0;
  if (!got && line.empty()) throw InputEnded(std::string(question));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Console::show_row_counter(int row) {
  char text[5] = {'\r'};
  write_integer_field(row, 4, text + 1);
  write(std::string_view(text, sizeof text));
  counter_shown_ = true;
  if (interactive_) flush();
}

}  // namespace cmnmake
