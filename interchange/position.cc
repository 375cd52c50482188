#include "interchange/position.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "communications/communications_format.h"
#include "plotter/layout.h"
#include "plotter/stop.h"

namespace cmndata {

std::optional<float> plot_position(const Identifier& identifier) {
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
  for (const char c : line) {
    if (c == '\0') continue;
    if (c == '\r' || c == '\x1A') break;
    read[length++] = c;
  }
  const std::string_view row_text =
      length > start ? std::string_view(read.data(), length).substr(start, half) : std::string_view();
  try {
    return cmnplot::position_number(row_text);
  } catch (const cmnplot::Stop&) {
    return std::nullopt;
  }
}

}  // namespace cmndata
