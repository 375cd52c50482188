#pragma once
// The strip diagram of a depth table: a strip per column, its curve at the
// full precision of the values, down the table's own depth, with value and
// depth axes at round ticks, an optional age axis, zones across, labels,
// group headers and a dendrogram. From the numbers to drawing operations on a
// cmnview::DrawingSurface and nothing else: no files, no threads, the same
// operations natively and in the browser.
//
// Lengths are millimetres on the page, x rightward from its left edge and y
// downward from its top; the surfaces get inches, y upward.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagram/round_ticks.h"
#include "diagram/text_measure.h"
#include "viewer/drawing_surface.h"

namespace diagram {

// The length of an axis's tick marks, in mm: the layout leaves room for them
// and the drawing draws them, so both read this one.
inline constexpr double kTickLength = 1.2;

// One table: row r has depth[r] and columns[c][r]; a gap is NaN (an empty
// or NA cell, a qualifier asked to be a gap); ±∞ are gaps too, with a warning.
struct DiagramTable {
  std::vector<std::string> names;  // UTF-8, one a column
  std::vector<std::string> units;  // empty, or one a column ("" for none)
  std::vector<double> depth;
  std::vector<std::vector<double>> columns;
  std::vector<double> age;  // empty, or one a row (NaN: not known)
};

enum class Widths { range, percent, equal };
enum class Style { line, silhouette, bars, points };

struct ColumnGroup {
  std::string name;
  std::size_t first = 0;  // columns first..last, 0-based
  std::size_t last = 0;
};

struct Zone {
  std::string name;
  double start = 0;
  double end = 0;
};

// A tree over the rows in depth order: merge k joins clusters `left` and
// `right` (a row r as r, the cluster of merge j as rows + j) at `height`.
struct Dendrogram {
  struct Merge {
    std::size_t left = 0;
    std::size_t right = 0;
    double height = 0;
  };
  std::vector<Merge> merges;
};

struct PageSize {
  double width = 0;  // mm
  double height = 0;
};

struct DiagramOptions {
  Widths widths = Widths::range;
  std::vector<Style> styles;  // one a column; empty: all line
  double exaggerate = 0;      // 0: none; else a light ×N silhouette behind each curve
  std::vector<Zone> zones;    // a line at each start and at the last one's end
  std::optional<Dendrogram> dendrogram;
  std::string dendrogram_label = "CONISS";
  int label_angle = 90;  // 90 or 45
  bool italic_labels = false;
  std::vector<ColumnGroup> groups;
  std::string title;
  std::string depth_label = "Depth";
  std::string age_label = "Age";
  // Nothing: the page is as large as the table needs.
  std::optional<PageSize> page;
  double min_strip_width = 3;  // mm, what the page narrows a strip to at most
  bool sort = false;           // rows put in depth order, else depths that turn back are refused
  Face face = Face::sans;
};

// What the diagram cannot be drawn from, worded for the user.
class DiagramError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LinearScale {
  double value_low = 0, value_high = 1;  // what the two ends stand for
  double at_low = 0, at_high = 1;        // where they are, mm
  double operator()(double value) const {
    return at_low + (value - value_low) / (value_high - value_low) * (at_high - at_low);
  }
};

struct PlacedText {
  std::string text;
  double x = 0, y = 0;  // the base line's start, middle or end as `anchor` says
  double points = 8;
  double angle = 0;  // degrees counter-clockwise
  cmnview::TextAnchor anchor = cmnview::TextAnchor::start;
  bool italic = false;
  std::string kind;  // "label", "axis", "zone"
};

struct StripLayout {
  std::size_t column = 0;
  double left = 0, width = 0;
  LinearScale value;  // value to x
  std::vector<Tick> ticks;
  double baseline = 0;  // the value silhouettes and bars stand on
  Style style = Style::line;
  bool empty = false;  // no value at all
};

struct Layout {
  PageSize page;
  double plot_top = 0, plot_bottom = 0;
  LinearScale depth;  // depth to y
  std::vector<Tick> depth_ticks;
  double depth_axis_x = 0;
  std::optional<double> age_axis_x;
  std::vector<std::pair<double, Tick>> age_ticks;  // the depth each age tick stands at
  std::vector<StripLayout> strips;
  std::optional<double> dendrogram_left;  // the dendrogram's strip
  double dendrogram_width = 0;
  LinearScale dendrogram_scale;
  std::vector<Tick> dendrogram_ticks;
  double right_edge = 0;                            // of the last strip
  std::vector<std::pair<double, Zone>> zone_lines;  // y and the zone whose line it is
  std::vector<PlacedText> texts;                    // every text of the figure
  std::vector<std::string> warnings;
  std::vector<std::size_t> row_order;  // the rows in the order drawn
};

// Throws DiagramError.
Layout lay_out(const DiagramTable& table, const DiagramOptions& options);

// Draws the layout made from the same table and options.
void draw_diagram(const DiagramTable& table, const DiagramOptions& options, const Layout& layout,
                  cmnview::DrawingSurface& surface);

// The ages at `depths` from a depth-age table (depth rising or falling,
// age likewise): linear between its rows, nothing (NaN) beyond them.
// Throws DiagramError when either turns back.
std::vector<double> ages_at(const std::vector<double>& depths, const std::vector<double>& table_depths,
                            const std::vector<double>& table_ages);

}  // namespace diagram
