#include "viewer/hpgl_surface.h"

#include <cmath>

namespace cmnview {
namespace {

// Short statements keep every line within what old plotters buffer.
constexpr int kPairsPerStatement = 16;

}  // namespace

HpglSurface::Units HpglSurface::units(Point p) {
  return {std::lround(p.x * kPlotterUnitsPerInch), std::lround(p.y * kPlotterUnitsPerInch)};
}

void HpglSurface::begin_page(double, double) { out_ += "IN;SP1;\n"; }

void HpglSurface::move_to(Point p) {
  close_statement();
  pen_down_ = false;
  move_to_ = units(p);
}

void HpglSurface::line_to(Point p) {
  const Units u = units(p);
  if (!pen_down_) {
    if (move_to_ && move_to_ != at_) {
      out_ += "PU" + std::to_string(move_to_->x) + "," + std::to_string(move_to_->y) + ";\n";
      at_ = move_to_;
    }
    move_to_.reset();
    pen_down_ = true;
    append(u);  // even when it does not move: lowering the pen makes a dot
    return;
  }
  if (u != at_) append(u);
}

void HpglSurface::append(Units u) {
  out_ += pairs_in_statement_ == 0 ? "PD" : ",";
  out_ += std::to_string(u.x) + "," + std::to_string(u.y);
  at_ = u;
  if (++pairs_in_statement_ == kPairsPerStatement) close_statement();
}

void HpglSurface::close_statement() {
  if (pairs_in_statement_ == 0) return;
  out_ += ";\n";
  pairs_in_statement_ = 0;
}

void HpglSurface::end_page() {
  close_statement();
  out_ += "PU;SP0;\n";
}

}  // namespace cmnview
