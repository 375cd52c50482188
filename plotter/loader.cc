/*
 * Fills the tables from the communications file: the two counts, the column labels, then a text
 * and the values of each row. The counts from load_header decide how many label lines and rows the
 * later functions take from the file, and load_rows widens the column ranges that
 * reset_column_ranges prepared. Each loading step names its current activity to the file and
 * clears it once it has succeeded.
 */
#include "plotter/loader.h"

#include <cmath>
#include <string>

#include "communications/communications_format.h"
#include "plotter/stop.h"

namespace cmnplot {

namespace {

namespace layout = communications;

// The reader's cut of a label line: the item starts at the first label, so
// labels follow each other a label and a blank apart.
constexpr std::size_t kLabelLineWidth = layout::kFullLabelLineWidth;
constexpr std::size_t kLabelLength = layout::kLabelWidth;
constexpr std::size_t kLabelStep = layout::kLabelItemWidth;
// The row text is the first half of the identifier.
constexpr std::size_t kRowTextStart = layout::kIdentifierFirstHalfStart;
constexpr std::size_t kRowTextLength = layout::kIdentifierHalfWidth;

std::int16_t read_count(TextFile& file, const char* what) {
  const float value = file.read_number_field();
  std::int16_t count = 0;
  if (!count_from_number(value, count))
    throw Stop("Overflow", file.place(file.item_line_number()) + ", " + what + " outside -32768 to 32767");
  return count;
}

}  // namespace

bool count_from_number(float value, std::int16_t& count) {
  const float whole = std::round(value);
  // Written as a negated range test so that a NaN, which fails both comparisons, is refused before
  // the cast.
  if (!(whole >= -32768.0f && whole <= 32767.0f)) return false;
  count = static_cast<std::int16_t>(whole);
  return true;
}

void reset_column_ranges(LoadedData& data) {
  for (int c = 1; c <= kMaxColumns; ++c) {
    // The range starts inside out, minimum above maximum, so that the first ordinary value
    // replaces both ends.
    data.column_min[c] = kRangeStart;
    data.column_max[c] = -kRangeStart;
  }
}

void load_header(TextFile& file, LoadedData& data) {
  file.set_activity("reading the header");
  data.row_count = read_count(file, "row count");
  // Kept now because reading the column count may move the file on to another line, and the row
  // message must name this one.
  const int row_line = file.item_line_number();
  data.column_count = read_count(file, "column count");
  // The tables are fixed; refuse here, before the user answers the page-size
  // question and long before a plot file could be created.
  if (data.row_count > kMaxRows)
    throw Stop("Subscript out of range", file.place(row_line) + ", " + std::to_string(data.row_count) +
                                             " rows, the tables hold " + std::to_string(kMaxRows));
  if (data.column_count > kMaxColumns)
    throw Stop("Subscript out of range", file.place(file.item_line_number()) + ", " +
                                             std::to_string(data.column_count) + " columns, the tables hold " +
                                             std::to_string(kMaxColumns));
  file.set_activity({});
}

void load_labels(TextFile& file, LoadedData& data) {
  // Four labels go on a line, rounded up: 9 columns give 2 whole lines, and as 2 * 4 is not 9, a
  // third is added.
  std::int16_t lines = static_cast<std::int16_t>(std::floor(static_cast<float>(data.column_count) * 0.25f));
  if (lines * 4 != data.column_count) ++lines;
  data.label_line_count = lines;

  int k = 1;
  for (int line = 1; line <= data.label_line_count; ++line) {
    file.set_activity("reading label line " + std::to_string(line));
    std::string buffer = file.read_text_field();
    // Padding makes labels left off the end of a short line come out blank, so those of the next
    // line keep their column numbers.
    if (buffer.size() < kLabelLineWidth) buffer.resize(kLabelLineWidth, ' ');
    while (buffer.size() >= kLabelLength) {
      if (k > kLabelEntries)
        throw Stop("Subscript out of range", file.place(file.item_line_number()) + ", label " + std::to_string(k) +
                                                 ", the label table holds " + std::to_string(kLabelEntries));
      data.column_labels[k] = buffer.substr(0, kLabelLength);
      ++k;
      // Nothing would remain after another step, so the label just stored was the last on this
      // line.
      if (buffer.size() < kLabelStep + 1) break;
      buffer.erase(0, kLabelStep);
    }
  }
  file.set_activity({});
}

void load_rows(TextFile& file, LoadedData& data, const std::function<void(int row)>& progress) {
  for (int r = 1; r <= data.row_count; ++r) {
    progress(r);
    file.set_activity("reading the line of row " + std::to_string(r));
    const std::string line = file.read_whole_line();
    // substr throws when the start lies past the end, so a line too short to reach the row text
    // stores an empty one.
    data.row_text[r] = line.size() > kRowTextStart ? line.substr(kRowTextStart, kRowTextLength) : std::string();
    auto& values = data.value_matrix[r];
    for (int c = 1; c <= data.column_count; ++c) {
      file.set_value_activity(r, c);
      values[c] = file.read_number_field();
    }
    // Both tests run for every value, without an else: a column's first value, say 5, must become
    // its minimum and its maximum.
    for (int c = 1; c <= data.column_count; ++c) {
      if (values[c] < data.column_min[c]) data.column_min[c] = values[c];
      if (values[c] > data.column_max[c]) data.column_max[c] = values[c];
    }
  }
  file.set_activity({});
}

}  // namespace cmnplot
