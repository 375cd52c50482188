#pragma once
// Where the dialogue's answers come from: one typed line at a time, the end of
// the input, or a break request (Ctrl-C) made while the line was typed.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace cmnplot {

// The longest answer line kept; longer lines are cut here and marked, so the
// dialogue can refuse them rather than take part of a name.
constexpr std::size_t kMaxAnswerLength = 255;

struct InputLine {
  enum class Kind { line, end, break_request };
  Kind kind = Kind::end;
  std::string text;        // without its line end
  bool too_long = false;   // more than kMaxAnswerLength characters were typed
};

class LineInput {
 public:
  virtual ~LineInput() = default;
  virtual InputLine read_line() = 0;
  // True once a break was requested while no answer was being read; the run
  // looks at it between rows and phases.
  virtual bool break_requested() { return false; }
};

// Lines given in advance, for tests and scripts held in memory. A break can be
// scripted as an answer, or for the n-th look between rows and phases.
class ScriptedInput : public LineInput {
 public:
  explicit ScriptedInput(std::vector<std::string> lines);
  void add_break();  // the next read after the lines so far gives a break
  void break_at_check(int n) { break_at_check_ = n; }

  InputLine read_line() override;
  bool break_requested() override;
  int lines_read() const { return lines_read_; }

 private:
  std::deque<InputLine> pending_;
  int lines_read_ = 0;
  int checks_ = 0;
  int break_at_check_ = 0;
};

// Reads a file descriptor with read(2), so that a SIGINT that arrives while a
// line is awaited interrupts the wait. install_break_handler() sets that up
// for the process (no SA_RESTART).
class FdLineInput : public LineInput {
 public:
  explicit FdLineInput(int fd) : fd_(fd) {}
  InputLine read_line() override;
  bool break_requested() override;

 private:
  int fd_;
  std::string pending_;  // bytes read past the last line end
  bool ended_ = false;
};

void install_break_handler();

}  // namespace cmnplot
