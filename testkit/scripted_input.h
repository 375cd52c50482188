#pragma once
// cmnplot's answers given in advance. A break can be scripted as an answer,
// or for the n-th look between rows and phases.

#include <deque>
#include <string>
#include <vector>

#include "plotter/line_input.h"

namespace testkit {

class ScriptedInput : public cmnplot::LineInput {
 public:
  explicit ScriptedInput(std::vector<std::string> lines);
  void add_break();  // the next read after the lines so far gives a break
  void break_at_check(int n) { break_at_check_ = n; }

  cmnplot::InputLine read_line() override;
  bool break_requested() override;
  int lines_read() const { return lines_read_; }

 private:
  std::deque<cmnplot::InputLine> pending_;
  int lines_read_ = 0;
  int checks_ = 0;
  int break_at_check_ = 0;
};

}  // namespace testkit
