#pragma once
// Where the dialogue's answers come from: one typed line at a time, the end of
// the input, or a break request (Ctrl-C, SIGTERM, SIGHUP) made while the line
// was awaited.

#include <cstddef>
#include <string>

#include "common/line_reader.h"

namespace cmnplot {

// The longest answer line kept; longer lines are cut here and marked, so the
// dialogue can refuse them rather than take part of a name.
constexpr std::size_t kMaxAnswerLength = 255;

struct InputLine {
  enum class Kind { line, end, break_request };
  Kind kind = Kind::end;
  std::string text;       // without its line end
  bool too_long = false;  // more than kMaxAnswerLength characters were typed
};

class LineInput {
 public:
  virtual ~LineInput() = default;
  virtual InputLine read_line() = 0;
  // True once a break was requested; the run looks at it between rows and
  // phases.
  virtual bool break_requested() { return false; }
};

// Answers read from a file descriptor (the console, a pipe) so that a stop
// request ends the wait for a line; the stop handlers of common/stop_signals.h
// must be installed for the process.
class FdLineInput : public LineInput {
 public:
  explicit FdLineInput(int fd) : reader_(fd, kMaxAnswerLength) {}
  InputLine read_line() override;
  bool break_requested() override;

 private:
  cmn::LineReader reader_;
};

}  // namespace cmnplot
