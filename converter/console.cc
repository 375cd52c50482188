/*
 * Carries the dialogue with the user: questions and progress go out through one stream, and
 * answers come back line by line from a descriptor.
 */
#include "converter/console.h"

#include <algorithm>

#include "common/integer_field.h"
#include "common/interruptible_io.h"
#include "converter/name_resolution.h"

namespace cmnmake {

Console::Console(int answers_fd, std::ostream& out, bool interactive)
    : answers_(answers_fd, kWordListLength),
      out_(out),
      output_(dynamic_cast<cmn::ConsoleOutput*>(out.rdbuf())),
      interactive_(interactive) {}

void Console::after_stop() {
  // Null when the stream has some other kind of buffer.
  if (output_ != nullptr) output_->after_stop();
}

void Console::write(std::string_view text) { out_.write(text.data(), static_cast<std::streamsize>(text.size())); }

void Console::end_line() { write("\r\n"); }

void Console::flush() { out_.flush(); }

std::string Console::read_answer(std::string_view question) {
  // The question must be visible before the read blocks.
  flush();
  awaiting_answer_ = true;
  cmn::ReadLine line = answers_.read_line();
  // Thrown with awaiting_answer_ still true, unlike at the end of input.
  if (line.kind == cmn::ReadLine::Kind::stopped) throw StopRequested();
  awaiting_answer_ = false;
  if (line.kind == cmn::ReadLine::Kind::end) throw InputEnded(std::string(question));
  return std::move(line.text);
}

void Console::show_row_counter(int row) {
  // Carriage return plus four characters, with no terminating zero.
  char text[5] = {'\r'};
  cmn::write_integer_field(row, 4, text + 1);
  write(std::string_view(text, sizeof text));
  counter_shown_ = true;
  if (interactive_) flush();
}

}  // namespace cmnmake
