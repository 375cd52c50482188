#include "interchange/position.h"

#include <string>

#include "communications/communications_format.h"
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

}  // namespace cmndata
