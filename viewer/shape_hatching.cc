#include <algorithm>
#include <cmath>
#include <vector>

#include "viewer/drawing_surface.h"

namespace cmnview {
namespace {

// Black as lines 0.3 mm apart (a fine pen's own width leaves no paper
// between them); white as none.
constexpr double kDensestHatchMm = 0.3;
constexpr double kLightestGrey = 0.95;

}  // namespace

std::vector<Point> hatch_lines(std::span<const Point> polygon, double grey) {
  std::vector<Point> lines;
  if (polygon.size() < 3 || !(grey < kLightestGrey)) return lines;
  const double spacing = kDensestHatchMm / kMillimetresPerInch / (1 - std::max(grey, 0.0));
  double low = polygon[0].y, high = polygon[0].y;
  for (Point p : polygon) {
    low = std::min(low, p.y);
    high = std::max(high, p.y);
  }
  if (!std::isfinite(low) || !std::isfinite(high)) return lines;
  std::vector<double> crossings;
  // Lines start half a spacing in, so that a thin shape still gets one.
  const double first = std::floor(low / spacing) * spacing + spacing * 0.5;
  for (double y = first; y < high; y += spacing) {
    if (y <= low) continue;
    crossings.clear();
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Point a = polygon[i];
      const Point b = polygon[(i + 1) % polygon.size()];
      // Half-open in y, so that a vertex on the line counts once.
      if ((a.y <= y) == (b.y <= y)) continue;
      crossings.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      lines.push_back({crossings[i], y});
      lines.push_back({crossings[i + 1], y});
    }
  }
  return lines;
}

void DrawingSurface::draw_shape(std::span<const Point> points, bool closed, const ShapeStyle& style, std::string_view) {
  if (points.empty()) return;
  if (style.fill_grey) {
    const std::vector<Point> hatch = hatch_lines(points, *style.fill_grey);
    for (std::size_t i = 0; i + 1 < hatch.size(); i += 2) {
      move_to(hatch[i]);
      line_to(hatch[i + 1]);
    }
  }
  if (!style.stroke_grey) return;
  move_to(points[0]);
  if (points.size() == 1) line_to(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) line_to(points[i]);
  if (closed && points.size() > 2) line_to(points[0]);
}

}  // namespace cmnview
