#pragma once
// What the renderer draws on: a page and a pen moved in page inches, origin at
// the page's lower-left corner, y upward. Each output format is one of these.

#include "viewer/plot_file.h"

namespace cmnview {

class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;
  virtual void begin_page(double width_inches, double height_inches) = 0;
  virtual void move_to(Point p) = 0;  // pen up to p
  virtual void line_to(Point p) = 0;  // pen down from the current point to p
  virtual void end_page() = 0;
};

}  // namespace cmnview
