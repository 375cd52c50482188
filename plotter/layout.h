#pragma once
// Page geometry, computed once after loading: the page with its boundary, the
// frame, one strip per column, and the scales that place rows and values.

#include <string_view>

#include "plotter/loaded_data.h"

namespace cmnplot {

struct Layout {
  float page_width = 0.0f;
  float page_height = 0.0f;
  float first_position = 0.0f;
  float last_position = 0.0f;
  float eleventh_position = 0.0f;
  float vertical_scale = 0.0f;
  float strip_width = 0.0f;

  float row_y(float position) const;
  float value_x(const LoadedData& data, int column, float value) const;
  float strip_text_x(int column, float text_height) const;
};

// Stops with "Division by zero" when the first and last positions are equal
// or there are no columns.
Layout compute_layout(float XPAGE, float YPAGE, const LoadedData& data);

// The number in characters 5 to 8 of a row text; 0 when it holds none.
// Stops with "Overflow" when the number lies beyond the single range.
float position_number(std::string_view row_text);

// The position number of a loaded row; 0 for a row that was never loaded.
// An "Overflow" stop names the row.
float row_position(const LoadedData& data, int row);

// The number rule of position_number applied to a whole text: blanks, tabs
// and line feeds skipped anywhere, sign, digits with one point, E or D
// exponent, or &H hexadecimal and &O / & octal in 16 bits.
float read_position_text(std::string_view text);

}  // namespace cmnplot
