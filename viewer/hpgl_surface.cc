#include "viewer/hpgl_surface.h"

#include <cmath>
#include <cstdlib>

namespace cmnview {
namespace {

// Short statements keep every line within what old plotters buffer.
constexpr int kPairsPerStatement = 16;

}  // namespace

bool HpglSurface::within_a_unit(Units a, Units b) { return std::labs(a.x - b.x) <= 1 && std::labs(a.y - b.y) <= 1; }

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
    pen_down_ = true;
    if (move_to_ && !(at_ && within_a_unit(*move_to_, *at_))) {
      out_ += "PU" + std::to_string(move_to_->x) + "," + std::to_string(move_to_->y) + ";\n";
      at_ = move_to_;
      move_to_.reset();
      append(u);  // even when it does not move: lowering the pen makes a dot
      return;
    }
    // The pen is still down where the last stroke ended. A stroke that starts
    // at most a unit away goes on from there: lifting the pen would leave a
    // dot, and a cutter would cut in twice.
    if (move_to_ && move_to_ != at_) append(*move_to_);
    move_to_.reset();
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
