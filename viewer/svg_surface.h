#pragma once
// SVG written directly from the pen moves: black strokes of the pen's width
// with round ends and joins on a white page, in points, y downward from the
// top. The same moves give the same bytes.
//
// Every point is put on a grid of 1/256 point (1.4 micrometres, far finer
// than any pen) and written to six decimals, or to six significant digits
// below 0.1, rounded half to even. On that grid a path leaves out what draws
// nothing: a segment that does not move (except the first of a pen-down run,
// which is a dot) and the points inside a straight run.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "viewer/drawing_surface.h"

namespace cmnview {

class SvgSurface : public DrawingSurface {
 public:
  // Throws std::invalid_argument for a width not above 0 or wider than the largest page.
  explicit SvgSurface(double pen_width_mm);

  // Throws std::invalid_argument for a side not above 0 or beyond kLargestPageInches.
  void begin_page(double width_inches, double height_inches) override;
  void move_to(Point p) override;
  void line_to(Point p) override;
  void end_page() override;

  // Shapes, text and groups carry their kind as a class, and their colours
  // as attributes that a style sheet's class rules override. Text is set in
  // DejaVu Sans (any sans-serif where it is missing), unkerned, as laid out.
  // A group's id is its name made a valid, unique XML id.
  void draw_shape(std::span<const Point> points, bool closed, const ShapeStyle& style, std::string_view kind) override;
  bool draws_text() const override { return true; }
  void draw_text(Point at, std::string_view utf8, const TextStyle& style, std::string_view kind) override;
  void open_group(std::string_view name, std::string_view kind) override;
  void close_group() override;

  // The whole file, complete after end_page.
  const std::string& bytes() const { return out_; }

 private:
  struct GridPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const GridPoint&) const = default;
  };
  struct PathStep {
    bool pen_down = false;  // a line to the point, else a move
    GridPoint to;
  };

  GridPoint on_grid(Point p) const;
  void add_line(GridPoint to);
  void write_path();

  double pen_width_mm_;
  double page_height_ = 0;  // inches
  std::string out_;
  std::vector<PathStep> path_;  // the path being gathered
  bool has_current_ = false;
  bool move_pending_ = false;  // a move to current_ waits for a line from there
  GridPoint current_;
  int lines_in_path_ = 0;
  std::set<std::string> group_ids_;
};

}  // namespace cmnview
