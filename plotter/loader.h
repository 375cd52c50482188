#pragma once
// Loading the communications file into the tables that layout, drawing and
// strata work from. Called in this order: reset_column_ranges, then (after the
// file was opened and found not empty) load_header, load_labels, load_rows;
// each continues where the previous one stopped in the file.

#include <functional>

#include "plotter/loaded_data.h"
#include "plotter/text_reader.h"

namespace cmnplot {

// The single-precision value nearest to 1.0E20, the starting minimum; its
// negation is the starting maximum.
constexpr float kRangeStart = 1.0E20f;

void reset_column_ranges(LoadedData& data);

// Stops with "Overflow" for a count outside 16 bits and with "Subscript out
// of range" for more rows or columns than the tables hold.
void load_header(TextFile& file, LoadedData& data);

// Stops with "Subscript out of range" when label lines longer than the
// documented layout bring more labels than the label table holds.
void load_labels(TextFile& file, LoadedData& data);

// `progress` is called with the row number before each row is read.
void load_rows(TextFile& file, LoadedData& data, const std::function<void(int row)>& progress);

// A count read as a number: the nearest whole number, halves away from zero.
// Returns false outside -32768 ... 32767.
bool count_from_number(float value, std::int16_t& count);

}  // namespace cmnplot
