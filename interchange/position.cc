/*
 * Rebuilds the row text that cmnplot would read for an identifier to get its position, and follows
 * successive positions to catch the first reversal of direction, whose two values are kept for the
 * warning.
 */
#include "interchange/position.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "communications/communications_format.h"
#include "interchange/float_text.h"
#include "plotter/layout.h"
#include "plotter/stop.h"

namespace cmndata {

std::optional<float> plot_position(const dataset::Identifier& identifier) {
  namespace layout = communications;
  constexpr std::size_t start = layout::kIdentifierFirstHalfStart;
  constexpr std::size_t half = layout::kIdentifierHalfWidth;
  // The row line as cmnmake writes it, from the identifier on, as cmnplot's
  // whole-line reader takes it. On the stack: export and import ask this of
  // every row.
  constexpr std::size_t line_bytes = start + 2 * half + 1;
  std::array<char, line_bytes> line;
  std::fill_n(line.begin(), start, ' ');
  std::copy_n(identifier.begin(), half, line.begin() + start);
  line[start + half] = ' ';
  std::copy_n(identifier.begin() + half, half, line.begin() + start + half + 1);
  std::array<char, line_bytes> read;
  std::size_t length = 0;
  // Skipping a NUL pulls later bytes left, so the blank and second half can enter the position:
  // with halves of four, "12", two NULs and "ABCD" give "12 A".
  for (const char c : line) {
    if (c == '\0') continue;
    if (c == '\r' || c == '\x1A') break;
    read[length++] = c;
  }
  // A CR or 1A opening the identifier leaves only the leading blanks, hence the empty text.
  const std::string_view row_text =
      length > start ? std::string_view(read.data(), length).substr(start, half) : std::string_view();
  try {
    return cmnplot::position_number(row_text);
  } catch (const cmnplot::Stop&) {
    return std::nullopt;
  }
}

bool PositionOrder::turns_back_at(float position) {
  // The first row and a repeated position give 0, which leaves direction_ alone: 1, 2, 2, 1.5
  // turns at 1.5, from 2.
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

// Meaningful only once turns_back_at() has returned true; until then both values are 0.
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
