#pragma once
// The converter's console: prompts and messages out, answers in, one line
// each. Lines end with CR LF; the row counter rewrites itself after a CR.

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Ctrl-C. While an answer is awaited no output file is open yet, so the run
// ends there at once with "INTERRUPTED" and `status`; at any other time the
// request is only noted, and the conversion stops at its next row.
void install_break_handler(int status);
bool break_requested();

class Console {
 public:
  // With `interactive`, every counter is pushed out at once for the user to watch.
  Console(std::istream& in, std::ostream& out, bool interactive);

  void write(std::string_view text);
  void end_line();

  // The next line of standard input, without its line end (LF or CR LF).
  // Throws InputEnded naming `question` when no line is left.
  std::string read_answer(std::string_view question);

  void show_row_counter(int row);
  bool counter_shown() const { return counter_shown_; }
  void flush();

 private:
  std::istream& in_;
  std::ostream& out_;
  bool interactive_;
  bool counter_shown_ = false;
};

}  // namespace cmnmake
