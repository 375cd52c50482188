/*
 * Turns page size and loaded tables into plot coordinates. compute_layout takes three row
 * positions through row_position and derives the scales from them; the Layout methods only apply
 * these, so they need a filled Layout. Row 1 lands on the frame's top edge, the last row on its
 * bottom edge.
 */
#include "plotter/layout.h"

#include <string>

#include "plotter/stop.h"

namespace cmnplot {

float row_position(const LoadedData& data, int row) {
  // Rows that were never loaded have an empty text: position 0.
  if (row < 1 || row > data.row_count || row > kMaxRows) return 0.0f;
  try {
    return position_number(data.row_text[static_cast<std::size_t>(row)]);
  } catch (const Stop& stop) {
    throw Stop(stop.message(), "in row " + std::to_string(row) + ", " + stop.place());
  }
}

Layout compute_layout(float XPAGE, float YPAGE, const LoadedData& data) {
  Layout layout;
  layout.page_width = XPAGE + 3.0f;
  layout.page_height = YPAGE + 3.0f;

  layout.first_position = row_position(data, 1);
  layout.last_position = row_position(data, data.row_count);
  // With fewer than 11 rows this is 0, and the tick step drawn from it becomes minus
  // first_position.
  layout.eleventh_position = row_position(data, 11);

  const float height_sum = layout.page_height + (-3.0f);
  const float position_span = layout.last_position - layout.first_position;
  if (position_span == 0.0f)
    throw Stop("Division by zero", "in layout, vertical scale (first and last row at the same position)");
  layout.vertical_scale = height_sum / position_span;

  const float width_sum = layout.page_width + (-3.0f);
  if (data.column_count == 0) throw Stop("Division by zero", "in layout, strip width (no columns)");
  layout.strip_width = width_sum / static_cast<float>(data.column_count);
  return layout;
}

// With YPAGE 7 and positions 100 to 170 the scale is 0.1, so 100 gives y 9 and 170 gives y 2.
float Layout::row_y(float position) const {
  return (page_height - ((position - first_position) * vertical_scale)) + (-1.0f);
}

float Layout::value_x(const LoadedData& data, int column, float value) const {
  const auto c = static_cast<std::size_t>(column);
  const float column_min = data.column_min[c];
  const float column_max = data.column_max[c];
  const float strip_start = static_cast<float>(column - 1);
  // A constant column has no range to divide by; its curve follows the strip's left edge.
  if (column_max == column_min) return (strip_start * strip_width) + 1.0f;
  // The column's maximum reaches 0.9 of the strip, short of the next one.
  return ((strip_start + (((value - column_min) / (column_max - column_min)) * 0.9f)) * strip_width) + 1.0f;
}

float Layout::strip_text_x(int column, float text_height) const {
  return ((text_height * 0.5f) + ((static_cast<float>(column) + (-0.5f)) * strip_width)) + 1.0f;
}

}  // namespace cmnplot
