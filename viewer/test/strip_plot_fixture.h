#pragma once
// Plot files as the plot builder writes them (CR LF lines, printed number
// fields, the end mark), built in code for the viewer's tests.

#include <string>
#include <vector>

namespace cmnview::test {

// " 1.5 ", "-.25 ", " 1.234568E+07 ": a blank or "-", at most 7 significant
// digits without a leading zero, then one blank.
std::string printed_field(double value);

// Lines joined with CR LF, then the end mark.
std::string plot_file_text(const std::vector<std::string>& lines);

struct StripPlotShape {
  int rows = 60;
  int columns = 4;
  int strata = 3;
  double xpage = 8;  // the frame's size; the page is 3 inches larger each way
  double ypage = 10;
};

// A whole strip plot: border, frame, title, per column a label, a curve and a
// range text, tick labels, strata lines and names, the closing PLOT.
std::string strip_plot(const StripPlotShape& shape);

}  // namespace cmnview::test
