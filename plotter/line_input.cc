#include "plotter/line_input.h"

#include "common/stop_signals.h"

namespace cmnplot {

bool FdLineInput::break_requested() { return cmn::stop_requested(); }

InputLine FdLineInput::read_line() {
  InputLine line;
  // A request made while no answer was awaited breaks the next question,
  // even when its answer was typed ahead.
  if (cmn::stop_requested()) {
    line.kind = InputLine::Kind::break_request;
    return line;
  }
  cmn::ReadLine read = reader_.read_line();
  switch (read.kind) {
    case cmn::ReadLine::Kind::line:
      line.kind = InputLine::Kind::line;
      line.text = std::move(read.text);
      line.too_long = read.too_long;
      break;
    case cmn::ReadLine::Kind::stopped: line.kind = InputLine::Kind::break_request; break;
    case cmn::ReadLine::Kind::end: line.kind = InputLine::Kind::end; break;
  }
  return line;
}

}  // namespace cmnplot
