#include "viewer/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <type_traits>

#include "viewer/marker_symbols.h"
#include "viewer/run_stopped.h"

namespace cmnview {
namespace {

constexpr int kMostDecimals = 20;
constexpr int kMostRoundedDigits = 38;
// Strokes tried between two looks at a stop request.
constexpr std::size_t kStrokesPerStopCheck = 4096;

struct Rotation {
  double cos = 1;
  double sin = 0;
};

Rotation rotation(double degrees) {
  // Quarter turns exactly, so a label running up the page stays on its line.
  const double turns = degrees / 90;
  if (turns == std::round(turns) && std::fabs(turns) < 1e9) {
    switch (((static_cast<long long>(turns) % 4) + 4) % 4) {
      case 0: return {1, 0};
      case 1: return {0, 1};
      case 2: return {-1, 0};
      default: return {0, -1};
    }
  }
  const double a = degrees * std::numbers::pi / 180;
  return {std::cos(a), std::sin(a)};
}

Point rotated(Point p, Rotation r) { return {p.x * r.cos - p.y * r.sin, p.x * r.sin + p.y * r.cos}; }

// Liang-Barsky: the part of segment a-b inside the page, if any.
bool clip_to_page(Point& a, Point& b, double width, double height) {
  // Wholly beyond one edge: told exactly, before a division can round.
  if ((a.x < 0 && b.x < 0) || (a.x > width && b.x > width) || (a.y < 0 && b.y < 0) || (a.y > height && b.y > height)) {
    return false;
  }
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  double t0 = 0;
  double t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x, width - a.x, a.y, height - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const Point start = a;
  if (t0 > 0) a = {start.x + t0 * dx, start.y + t0 * dy};
  if (t1 < 1) b = {start.x + t1 * dx, start.y + t1 * dy};
  // From ends far off the page those sums round by more than the page is
  // wide; whatever they give, the stroke stays on it.
  for (Point* p : {&a, &b}) *p = {std::clamp(p->x, 0.0, width), std::clamp(p->y, 0.0, height)};
  return true;
}

class Renderer {
 public:
  Renderer(const StrokeFont& font, DrawingSurface& surface, std::string_view file_name)
      : font_(font), surface_(surface), file_name_(file_name) {}

  // The command drawn next, for a limit's message.
  void at_line(int line) { line_ = line; }

  void operator()(const PlotsCommand& c) {
    width_ = c.width;
    height_ = c.height;
    surface_.begin_page(c.width, c.height);
  }

  void operator()(const PlotCommand& c) {
    const Point p = to_page(c.point);
    if (c.pen_code == kPenDraw || c.pen_code == kPenDrawNewOrigin) segment(pen_, p);
    pen_ = p;
    if (c.pen_code == kPenDrawNewOrigin || c.pen_code == kPenMoveNewOrigin) origin_ = p;
  }

  void operator()(const SymbolTextCommand& c) { text(c.start, c.height, c.angle, c.text); }

  void operator()(const SymbolCodeCommand& c) {
    marker(c.centre, c.height, c.angle, c.symbol_code);
    pen_ = to_page(c.centre);
  }

  void operator()(const NumberCommand& c) { text(c.start, c.height, c.angle, number_label(c.value, c.decimals)); }

  void operator()(const LineCommand& c) {
    if (c.points.empty()) return;
    if (c.line_option >= 0) {
      for (std::size_t i = 1; i < c.points.size(); ++i) {
        segment(to_page(c.points[i - 1]), to_page(c.points[i]));
      }
    }
    if (c.line_option != 0) {
      const std::size_t every = static_cast<std::size_t>(std::abs(static_cast<long long>(c.line_option)));
      for (std::size_t i = 0; i < c.points.size(); i += every) {
        marker(c.points[i], c.height, 0, c.symbol_code);
      }
    }
    pen_ = to_page(c.points.back());
  }

  void operator()(const FactorCommand& c) { factor_ = c.factor; }

  void finish() { surface_.end_page(); }

 private:
  Point to_page(Point p) const { return {origin_.x + factor_ * p.x, origin_.y + factor_ * p.y}; }

  void segment(Point a, Point b) {
    if (++tried_ % kStrokesPerStopCheck == 0) check_stop();
    if (!clip_to_page(a, b, width_, height_)) return;
    // Counted before the surface grows, so a refused drawing never holds more.
    if (++drawn_ > kMostStrokes) {
      throw PlotFileError(std::string(file_name_) + ":" + std::to_string(line_) + ": the drawing passes " +
                          std::to_string(kMostStrokes) + " strokes here, more than cmnview draws");
    }
    if (!at_ || at_->x != a.x || at_->y != a.y) surface_.move_to(a);
    surface_.line_to(b);
    at_ = b;
  }

  // Strokes given around `anchor` in plot units, turned by `angle`.
  void strokes(const std::vector<Stroke>& local, Point anchor, double angle) {
    const Rotation r = rotation(angle);
    for (const Stroke& s : local) {
      for (std::size_t i = 1; i < s.size(); ++i) {
        const Point a = rotated(s[i - 1], r);
        const Point b = rotated(s[i], r);
        segment(to_page({anchor.x + a.x, anchor.y + a.y}), to_page({anchor.x + b.x, anchor.y + b.y}));
      }
    }
  }

  void text(Point start, double height, double angle, const std::string& t) {
    const Rotation r = rotation(angle);
    const auto cell = [&](std::size_t i) {
      const Point along = rotated({static_cast<double>(i) * std::max(height, 0.0), 0}, r);
      return Point{start.x + along.x, start.y + along.y};
    };
    // One character at a time: a long text never holds all its strokes at once.
    if (height > 0) {
      const double reach = font_.reach() * height * factor_;
      for (std::size_t i = 0; i < t.size(); ++i) {
        const Point at = to_page(cell(i));
        // Characters wholly off the page would only be clipped away stroke by stroke.
        if (at.x < -reach || at.y < -reach || at.x > width_ + reach || at.y > height_ + reach) continue;
        strokes(font_.layout(std::string_view(t).substr(i, 1), height), cell(i), angle);
      }
    }
    // The pen stops where a next character would start.
    pen_ = to_page(cell(t.size()));
  }

  void marker(Point centre, double height, double angle, int code) {
    if (height > 0) strokes(marker_strokes(code, height), centre, angle);
  }

  const StrokeFont& font_;
  DrawingSurface& surface_;
  std::string_view file_name_;
  int line_ = 0;
  std::size_t tried_ = 0;
  std::size_t drawn_ = 0;
  double width_ = 0;
  double height_ = 0;
  Point origin_;
  double factor_ = 1;
  Point pen_;
  std::optional<Point> at_;  // where the surface's pen stands after the last stroke
};

}  // namespace

std::string number_label(double value, int decimals) {
  char buf[160];
  if (decimals > 0) {
    std::snprintf(buf, sizeof buf, "%.*f", std::min(decimals, kMostDecimals), value);
  } else {
    if (decimals < -1) {
      const double unit = std::pow(10.0, std::min(-decimals - 1, kMostRoundedDigits));
      value = std::round(value / unit) * unit;
    }
    std::snprintf(buf, sizeof buf, decimals == 0 ? "%.0f." : "%.0f", value);
  }
  std::string s = buf;
  // A value that rounds to zero shows no sign.
  if (s.front() == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
  return s;
}

void render_plot(const PlotFile& plot, const StrokeFont& font, DrawingSurface& surface) {
  Renderer renderer(font, surface, plot.file_name);
  for (const NumberedCommand& c : plot.commands) {
    check_stop();
    renderer.at_line(c.line);
    std::visit(renderer, c.command);
  }
  renderer.finish();
}

}  // namespace cmnview
