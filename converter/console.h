#pragma once
// The converter's console: prompts and messages out, answers in, one line
// each. Lines end with CR LF; the row counter rewrites itself after a CR.

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/console_output.h"
#include "common/line_reader.h"
#include "converter/stop_requested.h"

namespace cmnmake {

// Standard input ended where `question` wanted an answer.
class InputEnded : public std::runtime_error {
 public:
  explicit InputEnded(std::string question)
      : std::runtime_error("standard input ended"), question_(std::move(question)) {}
  const std::string& question() const { return question_; }

 private:
  std::string question_;
};

class Console {
 public:
  // Answers are read from `answers_fd`. With `interactive`, every counter is
  // pushed out at once for the user to watch.
  Console(int answers_fd, std::ostream& out, bool interactive);

  void write(std::string_view text);
  void end_line();

  // The next line of standard input, without its line end (LF or CR LF), cut
  // to the 80 characters an answer can use. Throws InputEnded naming
  // `question` when no line is left, StopRequested on a stop request.
  std::string read_answer(std::string_view question);

  void show_row_counter(int row);
  // A stop came; see cmn::ConsoleOutput::after_stop.
  void after_stop();
  bool counter_shown() const { return counter_shown_; }
  // A prompt or a UNIT question is waiting for its answer on the line.
  bool awaiting_answer() const { return awaiting_answer_; }
  void flush();

 private:
  cmn::LineReader answers_;
  std::ostream& out_;
  cmn::ConsoleOutput* output_;  // out_'s, when it writes a console
  bool interactive_;
  bool counter_shown_ = false;
  bool awaiting_answer_ = false;
};

}  // namespace cmnmake
