#pragma once
// HP-GL for pen plotters and cutters: absolute pen-up and pen-down moves in
// plotter units of 1/40 mm, origin at the page's lower-left corner, y upward.

#include <optional>
#include <string>

#include "viewer/drawing_surface.h"

namespace cmnview {

inline constexpr double kPlotterUnitsPerInch = 1016;  // 40 per millimetre

class HpglSurface : public DrawingSurface {
 public:
  void begin_page(double width_inches, double height_inches) override;
  void move_to(Point p) override;
  void line_to(Point p) override;
  void end_page() override;

  // The whole program, complete after end_page.
  const std::string& bytes() const { return out_; }

 private:
  struct Units {
    long x = 0;
    long y = 0;
    bool operator==(const Units&) const = default;
  };
  static Units units(Point p);
  static bool within_a_unit(Units a, Units b);
  void append(Units u);
  void close_statement();

  std::string out_;
  std::optional<Units> at_;       // where the pen stands
  std::optional<Units> move_to_;  // pending pen-up target
  bool pen_down_ = false;
  int pairs_in_statement_ = 0;  // 0 when no PD statement is open
};

}  // namespace cmnview
