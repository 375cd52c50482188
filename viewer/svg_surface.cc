#include "viewer/svg_surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace cmnview {
namespace {

constexpr double kPointsPerInch = 72;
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

constexpr std::array<std::uint64_t, 20> kPowersOfTen = {1ULL,
                                                        10ULL,
                                                        100ULL,
                                                        1000ULL,
                                                        10000ULL,
                                                        100000ULL,
                                                        1000000ULL,
                                                        10000000ULL,
                                                        100000000ULL,
                                                        1000000000ULL,
                                                        10000000000ULL,
                                                        100000000000ULL,
                                                        1000000000000ULL,
                                                        10000000000000ULL,
                                                        100000000000000ULL,
                                                        1000000000000000ULL,
                                                        10000000000000000ULL,
                                                        100000000000000000ULL,
                                                        1000000000000000000ULL,
                                                        10000000000000000000ULL};

// Six places; below 0.1 as many more as the number starts with zeros after
// the point, so that it keeps six significant digits.
constexpr int kPlaces = 6;
constexpr int kMostPlaces = 18;
constexpr std::array<double, kMostPlaces - kPlaces> kSmallBounds = {0.1,  0.01, 1e-3, 1e-4,  1e-5,  1e-6,
                                                                    1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12};

struct NumberText {
  std::array<char, 24> chars{};
  std::size_t size = 0;
  std::string_view view() const { return {chars.data(), size}; }
};

// `scaled` / 10^places, without trailing zeros after the point.
constexpr NumberText fixed_text(bool negative, std::uint64_t scaled, int places) {
  NumberText t;
  const auto put = [&t](std::uint64_t digit_or_char) { t.chars[t.size++] = static_cast<char>(digit_or_char); };
  const std::uint64_t whole = scaled / kPowersOfTen[places];
  std::uint64_t fraction = scaled % kPowersOfTen[places];
  if (negative && scaled != 0) put('-');
  std::uint64_t unit = 1;
  while (unit <= whole / 10) unit *= 10;
  for (; unit > 0; unit /= 10) put('0' + whole / unit % 10);
  if (fraction != 0) put('.');
  for (int place = places - 1; fraction != 0; --place) {
    put('0' + fraction / kPowersOfTen[place]);
    fraction %= kPowersOfTen[place];
  }
  return t;
}

constexpr std::uint64_t divided_half_even(std::uint64_t n, std::uint64_t divisor) {
  const std::uint64_t q = n / divisor;
  const std::uint64_t twice_rest = 2 * (n % divisor);
  return twice_rest > divisor || (twice_rest == divisor && q % 2 == 1) ? q + 1 : q;
}

// A grid value is whole points and one of 256 steps below the next point,
// whose texts are made here once: a step is exactly 390625 hundred-millionths.
constexpr int kStepsPerPoint = 256;
constexpr int kExactPlaces = 8;
constexpr std::uint64_t kHundredMillionthsPerStep = kPowersOfTen[kExactPlaces] / kStepsPerPoint;
constexpr std::uint64_t kFirstStepOfATenth =
    (kPowersOfTen[kExactPlaces - 1] + kHundredMillionthsPerStep - 1) / kHundredMillionthsPerStep;

// "0" to "0.996094": the steps to six places.
constexpr std::array<NumberText, kStepsPerPoint> kSixPlaces = [] {
  std::array<NumberText, kStepsPerPoint> texts;
  for (std::uint64_t k = 0; k < kStepsPerPoint; ++k) {
    texts[k] = fixed_text(false, divided_half_even(k * kHundredMillionthsPerStep, 100), kPlaces);
  }
  return texts;
}();

// The steps below 0.1 on their own, to six significant digits: "0.0117188".
constexpr std::array<NumberText, kFirstStepOfATenth> kBelowATenth = [] {
  std::array<NumberText, kFirstStepOfATenth> texts;
  for (std::uint64_t k = 0; k < kFirstStepOfATenth; ++k) {
    const std::uint64_t exact = k * kHundredMillionthsPerStep;
    texts[k] = exact >= kPowersOfTen[kExactPlaces - 2] ? fixed_text(false, divided_half_even(exact, 10), kPlaces + 1)
                                                       : fixed_text(false, exact, kExactPlaces);
  }
  return texts;
}();

void append_grid_value(std::string& out, std::int64_t steps) {
  if (steps < 0) out += '-';
  const std::uint64_t magnitude = steps < 0 ? 0 - static_cast<std::uint64_t>(steps) : static_cast<std::uint64_t>(steps);
  std::uint64_t whole = magnitude / kStepsPerPoint;
  const std::uint64_t step = magnitude % kStepsPerPoint;
  if (whole == 0) {
    out += step < kFirstStepOfATenth ? kBelowATenth[step].view() : kSixPlaces[step].view();
    return;
  }
  char digits[24];
  char* const end = digits + sizeof digits;
  char* p = end;
  for (; whole != 0; whole /= 10) *--p = static_cast<char>('0' + whole % 10);
  out.append(p, end);
  out += kSixPlaces[step].view().substr(1);  // the fraction without its "0"
}

// Any other number (a page side, the pen's width), to the same digits.
void append_number(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  int places = kPlaces;
  for (double bound : kSmallBounds) {
    if (magnitude >= bound) break;
    ++places;
  }
  out += fixed_text(value < 0, static_cast<std::uint64_t>(std::nearbyint(magnitude * kPowersOfTen[places])), places)
             .view();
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

namespace {

void append_grey(std::string& out, double grey) {
  static constexpr char kHex[] = "0123456789abcdef";
  const long level = std::lround(std::clamp(grey, 0.0, 1.0) * 255);
  out += '#';
  for (int i = 0; i < 3; ++i) {
    out += kHex[level / 16];
    out += kHex[level % 16];
  }
}

void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters are not allowed in XML at all.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
}

}  // namespace

void SvgSurface::draw_shape(std::span<const Point> points, bool closed, const ShapeStyle& style,
                            std::string_view kind) {
  write_path();
  if (points.empty()) return;
  out_ += "<path class=\"";
  append_escaped(out_, kind);
  out_ += "\" d=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    const GridPoint g = on_grid(points[i]);
    out_ += i == 0 ? "M " : " L ";
    append_grid_value(out_, g.x);
    out_ += ' ';
    append_grid_value(out_, g.y);
  }
  if (closed) out_ += " Z";
  out_ += "\" fill=\"";
  if (style.fill_grey) {
    append_grey(out_, *style.fill_grey);
  } else {
    out_ += "none";
  }
  out_ += "\" stroke=\"";
  if (style.stroke_grey) {
    append_grey(out_, *style.stroke_grey);
    out_ += "\" stroke-width=\"";
    append_number(out_, style.stroke_width_mm / kMillimetresPerInch * kPointsPerInch);
  } else {
    out_ += "none";
  }
  out_ += "\"/>\n";
}

void SvgSurface::draw_text(Point at, std::string_view utf8, const TextStyle& style, std::string_view kind) {
  write_path();
  const GridPoint g = on_grid(at);
  std::string x, y;
  append_grid_value(x, g.x);
  append_grid_value(y, g.y);
  out_ += "<text class=\"";
  append_escaped(out_, kind);
  out_ += "\" x=\"" + x + "\" y=\"" + y + "\"";
  if (style.angle_degrees != 0) {
    // SVG turns clockwise, y being downward.
    out_ += " transform=\"rotate(";
    append_number(out_, -style.angle_degrees);
    out_ += " " + x + " " + y + ")\"";
  }
  out_ += " font-family=\"DejaVu Sans, sans-serif\" font-size=\"";
  append_number(out_, style.size_points);
  out_ += "\"";
  if (style.italic) out_ += " font-style=\"italic\"";
  if (style.anchor == TextAnchor::middle) out_ += " text-anchor=\"middle\"";
  if (style.anchor == TextAnchor::end) out_ += " text-anchor=\"end\"";
  out_ += " fill=\"#000\" stroke=\"none\" style=\"font-kerning:none\">";
  append_escaped(out_, utf8);
  out_ += "</text>\n";
}

void SvgSurface::open_group(std::string_view name, std::string_view kind) {
  write_path();
  // An XML id is a name: letters, digits, '_', '-', '.', not led by a digit,
  // '-' or '.'.
  std::string id;
  for (char c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    id += plain ? c : '_';
  }
  if (id.empty() || !((id[0] >= 'a' && id[0] <= 'z') || (id[0] >= 'A' && id[0] <= 'Z') || id[0] == '_')) {
    id.insert(0, "_");
  }
  std::string unique = id;
  for (int n = 2; !group_ids_.insert(unique).second; ++n) unique = id + "-" + std::to_string(n);
  out_ += "<g id=\"" + unique + "\" class=\"";
  append_escaped(out_, kind);
  out_ += "\">\n";
  if (unique != name) {
    // The name itself, where the id could not be it, as editors show it.
    out_ += "<title>";
    append_escaped(out_, name);
    out_ += "</title>\n";
  }
}

void SvgSurface::close_group() {
  write_path();
  out_ += "</g>\n";
}

void SvgSurface::end_page() {
  write_path();
  out_ += "</g>\n</svg>\n";
}

}  // namespace cmnview
