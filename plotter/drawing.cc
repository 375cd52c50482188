#include "drawing.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/plot_format.h"
#include "number_text.h"
#include "stop.h"

namespace cmnplot {
namespace {

void plot(PlotWriter& writer, float x, float y, std::int16_t pen) {
  writer.args.plot_x = x;
  writer.args.plot_y = y;
  writer.args.pen_code = pen;
  writer.write_plot_command(cmn::PlotCommandCode::kPlot);
}

void symbol(PlotWriter& writer, float x, float y, float height, float angle, const std::string& text) {
  writer.args.symbol_count = 0;
  writer.args.plot_x = x;
  writer.args.plot_y = y;
  writer.args.text_height = height;
  writer.args.text_angle = angle;
  writer.args.plot_text = text;
  writer.write_plot_command(cmn::PlotCommandCode::kSymbol);
}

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
using RowYs = std::array<float, kMaxRows + 1>;

void draw_column(int c, LoadedData& data, const Layout& layout, PlotWriter& writer, Screen& screen, RowYs& row_ys) {
  float text_height = 0.1f;
  std::string& label = data.column_labels[static_cast<std::size_t>(c)];
  if (!label.empty()) {
    screen.move_to(2, 1);
    screen.print_number(static_cast<std::int16_t>(c));
    screen.end_line();
    const float x = layout.strip_text_x(c, 0.1f);
    const float y = (layout.page_height + 0.1f) + (-1.0f);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    if (!label.empty()) symbol(writer, x, y, 0.1f, 90.0f, label);
  }

  PlotArgs& args = writer.args;
  const auto column = static_cast<std::size_t>(c);
  if (c == 1) {
    // Worked out at the first line, after the first column's label: that is
    // where a bad position stops the run.
    for (int j = 1; j <= data.row_count; ++j) row_ys[static_cast<std::size_t>(j)] = layout.row_y(row_position(data, j));
  }
  for (int j = 1; j <= data.row_count; ++j) {
    const auto row = static_cast<std::size_t>(j);
    args.x_points[row] = layout.value_x(data, c, data.value_matrix[row][column]);
    args.y_points[row] = row_ys[row];
  }
  args.point_count = data.row_count;
  args.line_option = 0;
  args.text_height = text_height;
  writer.write_plot_command(cmn::PlotCommandCode::kLine);

  const std::string range_text =
      trimmed_number_text(data.column_min[column]) + "-" + trimmed_number_text(data.column_max[column]);
  const auto length = static_cast<float>(static_cast<int>(range_text.size()));
  while (length * text_height > 1.0f) text_height = text_height * 0.8f;
  const float x = layout.strip_text_x(c, text_height);
  const float y = 2.0f - (static_cast<float>(static_cast<int>(range_text.size()) + 1) * text_height);
  symbol(writer, x, y, text_height, 90.0f, range_text);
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
    symbol(writer, x, y, text_height, 0.0f, tick_text);
    y = y - ((layout.eleventh_position - layout.first_position) * layout.vertical_scale);
    // A step of 0 would repeat the start forever, and a counter stepping
    // out of 16 bits would wrap: both end after the last label that fits.
    const int next = tick_value + step;
    if (step == 0 || next < -32768 || next > 32767) break;
    tick_value = static_cast<std::int16_t>(next);
  }
}

}  // namespace

void draw_plot(const DialogueValues& dialogue, LoadedData& data, const Layout& layout, PlotWriter& writer,
               Screen& screen) {
  if (data.row_count > kMaxRows) {
    throw Stop("Subscript out of range", "in drawing, " + std::to_string(data.row_count) + " rows (at most " +
                                             std::to_string(kMaxRows) + ")");
  }
  if (data.column_count > kMaxColumns) {
    throw Stop("Subscript out of range", "in drawing, " + std::to_string(data.column_count) +
                                             " columns (at most " + std::to_string(kMaxColumns) + ")");
  }
  writer.page_width = layout.page_width;
  writer.page_height = layout.page_height;
  writer.write_plot_command(cmn::PlotCommandCode::kPlots);

  const float w = layout.page_width;
  const float h = layout.page_height;
  plot(writer, 0.0f, 0.0f, cmn::kPenMove);
  plot(writer, w, 0.0f, cmn::kPenDraw);
  plot(writer, w, h, cmn::kPenDraw);
  plot(writer, 0.0f, h, cmn::kPenDraw);
  plot(writer, 0.0f, 0.0f, cmn::kPenDraw);

  plot(writer, 1.0f, 2.0f, cmn::kPenMove);
  plot(writer, w + (-2.0f), 2.0f, cmn::kPenDraw);
  plot(writer, w + (-2.0f), h + (-1.0f), cmn::kPenDraw);
  plot(writer, 1.0f, h + (-1.0f), cmn::kPenDraw);
  plot(writer, 1.0f, 2.0f, cmn::kPenDraw);

  const std::string& title = dialogue.cmn_file_name;
  const float title_x = (w - (static_cast<float>(static_cast<int>(title.size())) * 0.25f)) * 0.5f;
  symbol(writer, title_x, 0.25f, 0.25f, 0.0f, title);

  RowYs row_ys{};
  for (int c = 1; c <= data.column_count; ++c) draw_column(c, data, layout, writer, screen, row_ys);

  writer.args.text_height = 0.1f;
  draw_tick_labels(layout, writer);
}

void finish_plot(PlotWriter& writer) { plot(writer, 0.0f, 0.0f, cmn::kPenEnd); }

}  // namespace cmnplot
