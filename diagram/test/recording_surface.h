#pragma once
// A surface that records what the diagram asks to be drawn, for the tests to
// hold against the layout and against what a file format made of it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/drawing_surface.h"

namespace diagram {

using cmnview::kMillimetresPerInch;

// What the diagram asked to be drawn, in page millimetres, y downward.
using cmnview::Point;

class RecordingSurface : public cmnview::DrawingSurface {
 public:
  struct Shape {
    std::string group, kind;
    std::vector<Point> points;
    bool closed = false;
  };
  struct Text {
    std::string group, kind, text;
    Point at;
    cmnview::TextStyle style;
  };

  explicit RecordingSurface(bool text = true) : text_(text) {}
  void begin_page(double w, double h) override {
    width_ = w * kMillimetresPerInch;
    height_ = h * kMillimetresPerInch;
  }
  void move_to(Point p) override { pen_moves_.push_back(mm(p)); }
  void line_to(Point p) override { pen_moves_.push_back(mm(p)); }
  void end_page() override { ended_ = true; }
  void draw_shape(std::span<const Point> points, bool closed, const cmnview::ShapeStyle&,
                  std::string_view kind) override {
    Shape s{group(), std::string(kind), {}, closed};
    for (Point p : points) s.points.push_back(mm(p));
    shapes.push_back(std::move(s));
  }
  bool draws_text() const override { return text_; }
  void draw_text(Point at, std::string_view utf8, const cmnview::TextStyle& style, std::string_view kind) override {
    texts.push_back({group(), std::string(kind), std::string(utf8), mm(at), style});
  }
  void open_group(std::string_view name, std::string_view) override { groups_.emplace_back(name); }
  void close_group() override { groups_.pop_back(); }

  double width() const { return width_; }
  double height() const { return height_; }
  bool ended() const { return ended_ && groups_.empty(); }

  std::vector<Shape> shapes;
  std::vector<Text> texts;

 private:
  Point mm(Point p) const { return {p.x * kMillimetresPerInch, height_ - p.y * kMillimetresPerInch}; }
  std::string group() const { return groups_.empty() ? "" : groups_.back(); }
  bool text_;
  double width_ = 0, height_ = 0;
  bool ended_ = false;
  std::vector<std::string> groups_;
  std::vector<Point> pen_moves_;
};

}  // namespace diagram
