#include "interchange/position.h"

#include <string>

#include "communications/communications_format.h"
#include "interchange/float_text.h"
#include "plotter/layout.h"
#include "plotter/stop.h"

namespace cmndata {

std::optional<float> plot_position(const Identifier& identifier) {
  namespace layout = communications;
  // The row line as cmnmake writes it, from the identifier on, as cmnplot's
  // whole-line reader takes it.
  std::string line(layout::kIdentifierFirstHalfStart, ' ');
  line.append(identifier.data(), layout::kIdentifierHalfWidth);
  line += ' ';
  line.append(identifier.data() + layout::kIdentifierHalfWidth, layout::kIdentifierHalfWidth);
  std::string read;
  for (const char c : line) {
    if (c == '\0') continue;
    if (c == '\r' || c == '\x1A') break;
    read += c;
  }
  const std::string row_text = read.size() > layout::kIdentifierFirstHalfStart
                                   ? read.substr(layout::kIdentifierFirstHalfStart, layout::kIdentifierHalfWidth)
                                   : std::string();
  try {
    return cmnplot::position_number(row_text);
  } catch (const cmnplot::Stop&) {
    return std::nullopt;
  }
}

bool PositionOrder::turns_back_at(float position) {
  const int step = before_ ? (position > *before_) - (position < *before_) : 0;
  const bool turn = !turned_ && step != 0 && direction_ != 0 && step != direction_;
  if (turn) {
    turned_ = true;
    turned_from_ = *before_;
    turned_to_ = position;
  }
  if (step != 0) direction_ = step;
  before_ = position;
  return turn;
}

std::string PositionOrder::warning() const {
  const auto text = [](float v) {
    char t[kFloatTextMax];
    return std::string(t, write_float(v, t));
  };
  return "(" + text(turned_to_) + " after " + text(turned_from_) +
         "): cmnplot draws the rows in the order they come, so the curves run back and forth; "
         "cmndata import --sort orders the rows by position";
}

}  // namespace cmndata
