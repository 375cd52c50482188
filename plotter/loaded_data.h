#pragma once
// The tables that loading fills and layout, drawing and strata read. Indexes
// run from 1, as the users' documentation counts rows and columns; entry 0 is
// never used.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace cmnplot {

constexpr int kMaxRows = 200;
constexpr int kMaxColumns = 32;
constexpr int kLabelEntries = 50;

// Of one row, the columns whose cell is a gap (bit c for column c): the
// column's curve is broken there, the pen lifted across the cell.
using GapColumns = std::bitset<kMaxColumns + 1>;

struct LoadedData {
  std::int16_t row_count = 0;
  std::int16_t column_count = 0;
  std::int16_t label_line_count = 0;
  std::array<std::string, kLabelEntries + 1> column_labels{};
  std::array<std::string, kMaxRows + 1> row_text{};
  std::array<std::array<float, kMaxColumns + 1>, kMaxRows + 1> value_matrix{};
  std::array<float, kMaxColumns + 1> column_min{};
  std::array<float, kMaxColumns + 1> column_max{};
  // Loading leaves every cell a point: the communications file says
  // nothing of gaps. Only a caller that knows what a cell's qualifier means
  // marks gaps here (cmndata plot --gaps).
  std::array<GapColumns, kMaxRows + 1> gaps{};
};

}  // namespace cmnplot
