#pragma once
// What the renderer draws on: a page and a pen moved in page inches, origin at
// the page's lower-left corner, y upward. Each output format is one of these.
//
// A figure drawn from a table (diagram/) asks for more than the pen: shapes
// stroked and filled in grey, text, and named groups that an editor shows as
// one layer each. A surface that cannot fill (a pen plotter) hatches, one
// without text says so and is given the text as strokes; groups are only a
// name where the format has none. The pen's moves keep their bytes.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "viewer/plot_file.h"

namespace cmnview {

// The surface's places are in inches and its line widths in millimetres.
inline constexpr double kMillimetresPerInch = 25.4;

// Grey levels run from 0 (black) to 1 (white).
struct ShapeStyle {
  std::optional<double> stroke_grey;  // nothing: no outline
  double stroke_width_mm = 0.25;
  std::optional<double> fill_grey;  // nothing: not filled
};

enum class TextAnchor { start, middle, end };

struct TextStyle {
  double size_points = 9;    // the em
  double angle_degrees = 0;  // counter-clockwise from the page's x
  TextAnchor anchor = TextAnchor::start;
  bool italic = false;
};

class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;
  virtual void begin_page(double width_inches, double height_inches) = 0;
  virtual void move_to(Point p) = 0;  // pen up to p
  virtual void line_to(Point p) = 0;  // pen down from the current point to p
  virtual void end_page() = 0;

  // A polyline through `points`, closed back to the first when `closed`; a
  // fill takes the even-odd rule. `kind` is what the shape is in the figure
  // ("curve", "fill", "axis", "zone"), for a format that can carry it. By
  // default the outline is drawn with the pen and a fill is hatched.
  virtual void draw_shape(std::span<const Point> points, bool closed, const ShapeStyle& style, std::string_view kind);

  // Whether draw_text draws; a surface without it is given strokes instead.
  virtual bool draws_text() const { return false; }
  // UTF-8 text on its base line at `at`, in the figure's sans-serif face.
  virtual void draw_text(Point /*at*/, std::string_view /*utf8*/, const TextStyle& /*style*/,
                         std::string_view /*kind*/) {}

  // Groups nest; `name` is what a user calls the group (a column's name).
  virtual void open_group(std::string_view /*name*/, std::string_view /*kind*/) {}
  virtual void close_group() {}
};

// The horizontal hatch lines that stand for a fill of `grey` on a pen
// surface: darker greys lie closer together. Each pair of points is a line.
std::vector<Point> hatch_lines(std::span<const Point> polygon, double grey);

}  // namespace cmnview
