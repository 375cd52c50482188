/*
 * Builds the text of plot files for the viewer's tests. strip_plot collects command lines in
 * drawing order, with printed_field setting the numbers, and plot_file_text turns the list into
 * the file's bytes. Positions are page inches with y upward.
 */
#include "viewer/test/strip_plot_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace cmnview::test {

std::string printed_field(double value) {
  char buf[32];
  if (value == std::trunc(value) && std::fabs(value) < 1e7) {
    std::snprintf(buf, sizeof buf, "%.0f", std::fabs(value));
  } else {
    // The sign is left off here and put in front at the end, so the leading zero is always at the
    // start of the digits: -0.25 becomes "0.25", then ".25", then "-.25 ".
    std::snprintf(buf, sizeof buf, "%.7G", std::fabs(value));
  }
  std::string digits = buf;
  if (digits.rfind("0.", 0) == 0) digits.erase(0, 1);
  return (value < 0 ? "-" : " ") + digits + " ";
}

std::string plot_file_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text + "\x1a";
}

std::string strip_plot(const StripPlotShape& s) {
  const double w = s.xpage + 3;
  const double h = s.ypage + 3;
  std::vector<std::string> lines;
  const auto plot = [&](double x, double y, int pen) {
    lines.push_back("PLOT," + printed_field(x) + "," + printed_field(y) + "," + printed_field(pen));
  };
  const auto symbol = [&](double x, double y, double height, double angle, const std::string& text) {
    lines.push_back("SYMBOL, 0 ," + printed_field(x) + "," + printed_field(y) + "," + printed_field(height) + "," +
                    printed_field(angle) + "," + text);
  };

  lines.push_back("PLOTS," + printed_field(w) + "," + printed_field(h));
  plot(0, 0, 3), plot(w, 0, 2), plot(w, h, 2), plot(0, h, 2), plot(0, 0, 2);
  plot(1, 2, 3), plot(w - 2, 2, 2), plot(w - 2, h - 1, 2), plot(1, h - 1, 2), plot(1, 2, 2);
  const std::string title = "SAMPLE.CMN";
  symbol((w - static_cast<double>(title.size()) * 0.25) * 0.5, 0.25, 0.25, 0, title);

  const double strip = s.xpage / s.columns;
  // Needs at least two rows, as the scale divides by this. With 60 rows it is 590, and row_y maps
  // 0 to 12 and 590 to 2, the frame's top and bottom.
  const double last_position = (s.rows - 1) * 10.0;
  const double scale = s.ypage / last_position;
  const auto row_y = [&](double position) { return (h - position * scale) - 1; };
  for (int c = 1; c <= s.columns; ++c) {
    const auto text_x = [&](double height) { return height * 0.5 + (c - 0.5) * strip + 1; };
    symbol(text_x(0.1), h + 0.1 - 1, 0.1, 90, "COL" + std::to_string(c));
    lines.push_back("LINE," + printed_field(s.rows) + ", 0 , 0 , .1 ");
    for (int j = 0; j < s.rows; ++j) {
      // Stays within 0 to 1, and the factor .9 below keeps the curve inside its own column.
      const double v = 0.5 + 0.5 * std::sin(j * 0.1 * c);
      lines.push_back(printed_field((c - 1 + v * 0.9) * strip + 1) + "," + printed_field(row_y(j * 10.0)));
    }
    symbol(text_x(0.1), 2 - 5 * 0.1, 0.1, 90, "0-1");
  }
  double y = h - 0.05 - 1;
  for (int tick = 0; s.rows > 10 && tick <= last_position; tick += 100) {
    // Swaps the trailing blank for a dash: " 100 " becomes " 100-", five characters of .1 inch, so
    // the label starts at .5 and ends at the frame.
    const std::string text = printed_field(tick).substr(0, printed_field(tick).size() - 1) + "-";
    symbol(1 - static_cast<double>(text.size()) * 0.1, y, 0.1, 0, text);
    y -= 100 * scale;
  }
  // The max avoids a division by zero when there are no strata.
  const double span = last_position / std::max(s.strata, 1);
  for (int k = 0; k < s.strata; ++k) plot(1, row_y(k * span), 3), plot(w - 2, row_y(k * span), 2);
  if (s.strata > 0) plot(1, row_y(last_position), 3), plot(w - 2, row_y(last_position), 2);
  for (int k = 0; k < s.strata; ++k) {
    symbol(w + 0.1 - 2, row_y((k + 0.5) * span) - 0.05, 0.1, 0, "STRATUM " + std::to_string(k + 1));
  }
  plot(0, 0, 999);
  return plot_file_text(lines);
}

}  // namespace cmnview::test
