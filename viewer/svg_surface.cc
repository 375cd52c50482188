#include "viewer/svg_surface.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace cmnview {
namespace {

constexpr double kPointsPerInch = 72;
constexpr double kMillimetresPerInch = 25.4;
constexpr double kGridStepsPerPoint = 256;
// Renderers stroke a path in a time that grows with the square of its
// crossings, so a hand-made file of many crossing strokes would take them
// minutes as one path. Paths of bounded length keep it linear; the round
// ends make the seams invisible.
constexpr int kSegmentsPerPath = 16;
// Far beyond the largest page (some 2e8 steps), and small enough that the
// products of two differences stay within 64 bits. A point past it (or not a
// number) is held there, so that its text is still a number.
constexpr double kFarthestGridStep = 1LL << 30;

constexpr std::array<std::uint64_t, 20> kPowersOfTen = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL,
    10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL, 100000000000000ULL,
    1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL, 1000000000000000000ULL,
    10000000000000000000ULL};

// Six decimals; below 0.1 as many more as it starts with zeros after the point.
constexpr int kDecimals = 6;
constexpr int kMostDecimals = 18;
constexpr std::array<double, kMostDecimals - kDecimals> kSmallBounds = {
    0.1, 0.01, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12};

// `scaled` / 10^decimals, without trailing zeros after the point.
void append_fixed(std::string& out, bool negative, std::uint64_t scaled, int decimals) {
  char buffer[32];
  char* const end = buffer + sizeof buffer;
  char* p = end;
  std::uint64_t whole = scaled / kPowersOfTen[decimals];
  std::uint64_t fraction = scaled % kPowersOfTen[decimals];
  if (fraction != 0) {
    int digits = decimals;
    for (; fraction % 10 == 0; fraction /= 10) --digits;
    for (; digits > 0; --digits, fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
    *--p = '.';
  }
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (negative && scaled != 0) *--p = '-';
  out.append(p, end);
}

std::uint64_t divided_half_even(std::uint64_t n, std::uint64_t divisor) {
  const std::uint64_t q = n / divisor;
  const std::uint64_t twice_rest = 2 * (n % divisor);
  return twice_rest > divisor || (twice_rest == divisor && q % 2 == 1) ? q + 1 : q;
}

// A grid value, `steps` / 256 points: exactly steps * 390625 hundred-millionths.
void append_grid_value(std::string& out, std::int64_t steps) {
  constexpr int kExactDecimals = 8;
  constexpr std::uint64_t kHundredMillionthsPerStep = 390625;
  const bool negative = steps < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(steps) : static_cast<std::uint64_t>(steps);
  const std::uint64_t exact = magnitude * kHundredMillionthsPerStep;
  if (exact >= kPowersOfTen[kExactDecimals - 1]) {  // 0.1 and above
    append_fixed(out, negative, divided_half_even(exact, 100), kDecimals);
  } else if (exact >= kPowersOfTen[kExactDecimals - 2]) {  // 0.01 and above
    append_fixed(out, negative, divided_half_even(exact, 10), kDecimals + 1);
  } else {  // a step or two: exact in eight decimals
    append_fixed(out, negative, exact, kExactDecimals);
  }
}

// Any other number (a page side, the pen's width), to the same digits.
void append_number(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  int decimals = kDecimals;
  for (double bound : kSmallBounds) {
    if (magnitude >= bound) break;
    ++decimals;
  }
  append_fixed(out, value < 0, static_cast<std::uint64_t>(std::nearbyint(magnitude * kPowersOfTen[decimals])),
               decimals);
}

bool same_direction(std::int64_t dx1, std::int64_t dy1, std::int64_t dx2, std::int64_t dy2) {
  return dx1 * dy2 == dx2 * dy1 && (dx1 < 0) == (dx2 < 0) && (dy1 < 0) == (dy2 < 0);
}

}  // namespace

SvgSurface::SvgSurface(double pen_width_mm) : pen_width_mm_(pen_width_mm) {
  if (!(pen_width_mm > 0 && pen_width_mm <= kLargestPageInches * kMillimetresPerInch)) {
    throw std::invalid_argument("the pen's width is not above 0 and within the largest page");
  }
}

void SvgSurface::begin_page(double width_inches, double height_inches) {
  for (double side : {width_inches, height_inches}) {
    if (!(side > 0 && side <= kLargestPageInches)) {
      throw std::invalid_argument("a page side is not above 0 and at most the largest page");
    }
  }
  page_height_ = height_inches;
  std::string width;
  std::string height;
  append_number(width, width_inches * kPointsPerInch);
  append_number(height, height_inches * kPointsPerInch);
  out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width + "pt\" height=\"" + height +
          "pt\" viewBox=\"0 0 " + width + " " + height + "\">\n";
  out_ += "<rect width=\"" + width + "\" height=\"" + height + "\" style=\"fill:#fff\"/>\n";
  out_ += "<g style=\"fill:none;stroke:#000;stroke-width:";
  append_number(out_, pen_width_mm_ / kMillimetresPerInch * kPointsPerInch);
  out_ += ";stroke-linecap:round;stroke-linejoin:round\">\n";
}

SvgSurface::GridPoint SvgSurface::on_grid(Point p) const {
  const auto step = [](double points) {
    double steps = points * kGridStepsPerPoint;
    if (!(steps > -kFarthestGridStep)) steps = -kFarthestGridStep;
    if (!(steps < kFarthestGridStep)) steps = kFarthestGridStep;
    return static_cast<std::int64_t>(std::nearbyint(steps));
  };
  return {step(p.x * kPointsPerInch), step((page_height_ - p.y) * kPointsPerInch)};
}

void SvgSurface::move_to(Point p) {
  current_ = on_grid(p);
  has_current_ = true;
  move_pending_ = true;
}

void SvgSurface::line_to(Point p) {
  if (!has_current_) {
    // A line from nowhere only places the pen.
    move_to(p);
  } else {
    if (move_pending_) {
      path_.push_back({false, current_});
      move_pending_ = false;
    }
    add_line(on_grid(p));
  }
  if (++lines_in_path_ == kSegmentsPerPath) {
    write_path();
    move_to(p);
  }
}

void SvgSurface::add_line(GridPoint to) {
  // The path starts with a move, so a line has a point before it.
  if (path_.back().pen_down) {
    if (to == current_) return;
    const GridPoint before = path_[path_.size() - 2].to;
    // A dot that the pen goes on from is part of the line; a straight run is one line.
    if (before == current_ ||
        same_direction(current_.x - before.x, current_.y - before.y, to.x - current_.x, to.y - current_.y)) {
      path_.pop_back();
    }
  }
  path_.push_back({true, to});
  current_ = to;
}

void SvgSurface::write_path() {
  // Moves are kept only with a line after them, so a path that is not empty draws.
  if (!path_.empty()) {
    out_ += "<path d=\"";
    for (std::size_t i = 0; i < path_.size(); ++i) {
      if (i > 0) out_ += ' ';
      out_ += path_[i].pen_down ? "L " : "M ";
      append_grid_value(out_, path_[i].to.x);
      out_ += ' ';
      append_grid_value(out_, path_[i].to.y);
    }
    out_ += "\"/>\n";
  }
  path_.clear();
  has_current_ = false;
  move_pending_ = false;
  lines_in_path_ = 0;
}

void SvgSurface::end_page() {
  write_path();
  out_ += "</g>\n</svg>\n";
}

}  // namespace cmnview
