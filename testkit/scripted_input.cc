/*
 * Hands out prepared answers in order, one per read; once they run out, a read gives a default
 * InputLine and is not counted.
 */
#include "testkit/scripted_input.h"

namespace testkit {

using cmnplot::InputLine;

ScriptedInput::ScriptedInput(std::vector<std::string> lines) {
  for (auto& text : lines) {
    InputLine line;
    line.kind = InputLine::Kind::line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Cut as the console cuts a long line, so the dialogue sees the same.
    line.too_long = text.size() > cmnplot::kMaxAnswerLength;
    if (line.too_long) text.resize(cmnplot::kMaxAnswerLength);
    line.text = std::move(text);
    pending_.push_back(std::move(line));
  }
}

void ScriptedInput::add_break() {
  InputLine line;
  line.kind = InputLine::Kind::break_request;
  pending_.push_back(line);
}

InputLine ScriptedInput::read_line() {
  if (pending_.empty()) return {};
  InputLine line = std::move(pending_.front());
  pending_.pop_front();
  ++lines_read_;
  return line;
}

// Counts first, then compares: the first look is number 1, so the initial break_at_check_ of 0
// asks for no break.
bool ScriptedInput::break_requested() { return ++checks_ == break_at_check_; }

}  // namespace testkit
