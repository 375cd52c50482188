#include "plotter/drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/plot_format.h"
#include "plotter/number_text.h"
#include "plotter/stop.h"

namespace cmnplot {
namespace {

std::string trimmed_number_text(float value) {
  std::string text = number_text(value);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Halves away from zero; a value outside the 16-bit range stops the run.
std::int16_t round_to_integer(float value, const char* what) {
  const float rounded = std::round(value);
  if (!(rounded >= -32768.0f && rounded <= 32767.0f)) {
    throw Stop("Overflow", std::string("in tick labels, ") + what);
  }
  return static_cast<std::int16_t>(rounded);
}

// The y of every row: the same for the line of every column.
using RowYs = std::array<float, kMaxRows>;

// LINE's option that marks every point with its symbol and draws no line:
// a run of one point between gaps would otherwise not be seen.
constexpr std::int16_t kMarkEveryPointOnly = -1;

// The column's curve: one LINE through all its rows, or with gaps one LINE
// for each run of rows between them.
void draw_curve(std::size_t column, std::size_t rows, const LoadedData& data, const std::array<float, kMaxRows>& xs,
                const RowYs& row_ys, float text_height, PlotWriter& writer) {
  const auto gap = [&](std::size_t j) { return data.gaps[j + 1][column]; };
  std::size_t j = 0;
  while (j < rows && !gap(j)) ++j;
  if (j == rows) {
    writer.line(std::span(xs.data(), rows), std::span(row_ys.data(), rows), text_height);
    return;
  }
  for (j = 0; j < rows;) {
    if (gap(j)) {
      ++j;
      continue;
    }
    std::size_t end = j + 1;
    while (end < rows && !gap(end)) ++end;
    const std::size_t points = end - j;
    writer.line(std::span(xs.data() + j, points), std::span(row_ys.data() + j, points), text_height,
                points == 1 ? kMarkEveryPointOnly : 0);
    j = end;
  }
}

void draw_column(int c, const LoadedData& data, const Layout& layout, PlotWriter& writer, Screen& screen,
                 RowYs& row_ys) {
  float text_height = 0.1f;
  const std::string& label = data.column_labels[static_cast<std::size_t>(c)];
  if (!label.empty()) {
    screen.move_to(2, 1);
    screen.print_number(static_cast<std::int16_t>(c));
    screen.end_line();
    const float x = layout.strip_text_x(c, 0.1f);
    const float y = (layout.page_height + 0.1f) + (-1.0f);
    const std::string_view shown = std::string_view(label).substr(0, label.find_last_not_of(' ') + 1);
    if (!shown.empty()) writer.symbol(x, y, 0.1f, 90.0f, shown);
  }

  const auto column = static_cast<std::size_t>(c);
  const auto rows = static_cast<std::size_t>(std::max<int>(data.row_count, 0));
  if (c == 1) {
    // Worked out at the first line, after the first column's label: that is
    // where a bad position stops the run.
    for (std::size_t j = 0; j < rows; ++j) row_ys[j] = layout.row_y(row_position(data, static_cast<int>(j) + 1));
  }
  std::array<float, kMaxRows> xs;
  for (std::size_t j = 0; j < rows; ++j) xs[j] = layout.value_x(data, c, data.value_matrix[j + 1][column]);
  draw_curve(column, rows, data, xs, row_ys, text_height, writer);

  const std::string range_text =
      trimmed_number_text(data.column_min[column]) + "-" + trimmed_number_text(data.column_max[column]);
  const auto length = static_cast<float>(static_cast<int>(range_text.size()));
  while (length * text_height > 1.0f) text_height = text_height * 0.8f;
  const float x = layout.strip_text_x(c, text_height);
  const float y = 2.0f - (static_cast<float>(static_cast<int>(range_text.size()) + 1) * text_height);
  writer.symbol(x, y, text_height, 90.0f, range_text);
}

void draw_tick_labels(const Layout& layout, PlotWriter& writer) {
  const float text_height = 0.1f;
  float y = (layout.page_height - (0.1f * 0.5f)) + (-1.0f);
  const std::int16_t start = round_to_integer(layout.first_position, "start");
  const std::int16_t end = round_to_integer(layout.last_position, "end");
  const std::int16_t step = round_to_integer(layout.eleventh_position - layout.first_position, "step");

  std::int16_t tick_value = start;
  while (step >= 0 ? tick_value <= end : tick_value >= end) {
    const std::string tick_text = number_text(tick_value) + "-";
    const float x = 1.0f - (static_cast<float>(static_cast<int>(tick_text.size())) * 0.1f);
    writer.symbol(x, y, text_height, 0.0f, tick_text);
    y = y - ((layout.eleventh_position - layout.first_position) * layout.vertical_scale);
    // A step of 0 would repeat the start forever, and a counter stepping
    // out of 16 bits would wrap: both end after the last label that fits.
    const int next = tick_value + step;
    if (step == 0 || next < -32768 || next > 32767) break;
    tick_value = static_cast<std::int16_t>(next);
  }
}

}  // namespace

void draw_plot(const DialogueValues& dialogue, const LoadedData& data, const Layout& layout, PlotWriter& writer,
               Screen& screen) {
  if (data.row_count > kMaxRows) {
    throw Stop("Subscript out of range",
               "in drawing, " + std::to_string(data.row_count) + " rows (at most " + std::to_string(kMaxRows) + ")");
  }
  if (data.column_count > kMaxColumns) {
    throw Stop("Subscript out of range", "in drawing, " + std::to_string(data.column_count) + " columns (at most " +
                                             std::to_string(kMaxColumns) + ")");
  }
  writer.plots(layout.page_width, layout.page_height);

  const float w = layout.page_width;
  const float h = layout.page_height;
  writer.plot(0.0f, 0.0f, cmn::kPenMove);
  writer.plot(w, 0.0f, cmn::kPenDraw);
  writer.plot(w, h, cmn::kPenDraw);
  writer.plot(0.0f, h, cmn::kPenDraw);
  writer.plot(0.0f, 0.0f, cmn::kPenDraw);

  writer.plot(1.0f, 2.0f, cmn::kPenMove);
  writer.plot(w + (-2.0f), 2.0f, cmn::kPenDraw);
  writer.plot(w + (-2.0f), h + (-1.0f), cmn::kPenDraw);
  writer.plot(1.0f, h + (-1.0f), cmn::kPenDraw);
  writer.plot(1.0f, 2.0f, cmn::kPenDraw);

  const std::string& title = dialogue.cmn_file_name;
  const float title_x = (w - (static_cast<float>(static_cast<int>(title.size())) * 0.25f)) * 0.5f;
  writer.symbol(title_x, 0.25f, 0.25f, 0.0f, title);

  RowYs row_ys{};
  for (int c = 1; c <= data.column_count; ++c) draw_column(c, data, layout, writer, screen, row_ys);

  draw_tick_labels(layout, writer);
}

void finish_plot(PlotWriter& writer) { writer.plot(0.0f, 0.0f, cmn::kPenEnd); }

}  // namespace cmnplot
