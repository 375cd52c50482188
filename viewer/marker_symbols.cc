/*
 * Builds each marker symbol as polylines around (0, 0), reaching half the size to each side;
 * strokes shared by several symbols are made first, and the code picks or combines them.
 */
#include "viewer/marker_symbols.h"

#include <cmath>
#include <numbers>

namespace cmnview {
namespace {

// Enough sides that a circle of a few millimetres shows no corners.
constexpr int kCircleSides = 24;

}  // namespace

std::vector<Stroke> marker_strokes(int code, double size) {
  const double h = size * 0.5;
  const Stroke square{{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}};
  const Stroke rising{{-h, -h}, {h, h}};
  const Stroke falling{{-h, h}, {h, -h}};
  const Stroke across{{-h, 0}, {h, 0}};
  const Stroke upright{{0, -h}, {0, h}};
  switch (code) {
    case 0: return {square};
    case 1: {
      Stroke circle;
      // The end is inclusive: 25 points in steps of 15 degrees, the last on the first, so the
      // outline closes.
      for (int i = 0; i <= kCircleSides; ++i) {
        const double a = 2 * std::numbers::pi * i / kCircleSides;
        circle.push_back({h * std::cos(a), h * std::sin(a)});
      }
      return {circle};
    }
    case 2: return {{{-h, -h}, {h, -h}, {0, h}, {-h, -h}}};
    case 3: return {across, upright};
    case 4: return {rising, falling};
    case 5: return {{{0, -h}, {h, 0}, {0, h}, {-h, 0}, {0, -h}}};
    case 6: return {upright, {{-h, 0}, {0, h}, {h, 0}}};
    // One stroke without lifting the pen: up one diagonal, back along the top, down the other.
    case 7: return {{{-h, -h}, {h, h}, {-h, h}, {h, -h}}};
    case 8: return {{{-h, h}, {h, h}, {-h, -h}, {h, -h}}};
    case 9: return {{{-h, h}, {0, 0}, {h, h}}, {{0, 0}, {0, -h}}};
    case 10: return {square, rising, falling};
    case 11: return {across, upright, rising, falling};
    case 12: return {{{-h, h}, {h, h}, {-h, -h}, {h, -h}, {-h, h}}};
    case 13: return {upright};
    // An unknown code draws nothing instead of failing.
    default: return {};
  }
}

}  // namespace cmnview
