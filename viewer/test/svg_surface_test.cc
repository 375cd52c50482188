/*
 * Tests the SVG surface from three sides. Short lists of pen calls are drawn and the d attributes
 * of the paths compared as exact text, which fixes how points are dropped, merged, rounded and
 * written. A whole plot is then rendered through a surface that logs what the renderer asks for,
 * and the log is compared with the strokes parsed back from the SVG. Last, outside programs read
 * the output; those tests are skipped where the program is not installed. Surfaces take inches
 * with y upward, while the expected values are points with y downward.
 */
#include "viewer/svg_surface.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"
#include "viewer/cairo_surface.h"
#include "viewer/renderer.h"
#include "viewer/test/strip_plot_fixture.h"

namespace cmnview {
namespace {

constexpr double kPageSide = 2;  // inches: 144 points
constexpr double kPenWidthMm = 0.3;

// A call on the surface: a move or a line to a point in points, y downward
// from the top, as the SVG has it.
struct Call {
  bool line;
  double x;
  double y;
};
Call move(double x, double y) { return {false, x, y}; }
Call line(double x, double y) { return {true, x, y}; }

// The d attribute of every path of `svg`, in order.
std::vector<std::string> path_data(const std::string& svg) {
  std::vector<std::string> out;
  const std::string key = "<path d=\"";
  // The search resumes one character past the last hit, so the paths come out in file order. Only
  // a path whose first attribute is d is found.
  for (std::size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    out.push_back(svg.substr(start, svg.find('"', start) - start));
  }
  return out;
}

// Draws the calls on one page and returns the SVG. A call is in points from the top and the
// surface wants inches from the bottom, so (72, 36) goes in as (1, 1.5) on the 2-inch page.
std::string drawn(const std::vector<Call>& calls, double pen_width_mm = kPenWidthMm) {
  SvgSurface surface(pen_width_mm);
  surface.begin_page(kPageSide, kPageSide);
  for (const Call& c : calls) {
    const Point p{c.x / 72, kPageSide - c.y / 72};
    c.line ? surface.line_to(p) : surface.move_to(p);
  }
  surface.end_page();
  return surface.bytes();
}

struct PathCase {
  std::string name;
  std::vector<Call> calls;
  std::vector<std::string> paths;
};

TEST(SvgSurfaceTest, PathsHoldWhatDrawsAndNothingElse) {
  // In the straight run, (1,1) lies on the way to (3,3) and (4,3) on the way to (6,3), so both
  // vanish. Turning back from (2,0) to (1,0) is on one line too, but dropping (2,0) would lose the
  // ink between 1 and 2. A move to where the pen already stands, as (2,1) in the lifted pen case,
  // still starts a new part.
  const std::vector<PathCase> cases = {
      {"nothing drawn, no path", {}, {}},
      {"a move alone draws nothing", {move(1, 1)}, {}},
      {"a line", {move(1, 2), line(3, 4)}, {"M 1 2 L 3 4"}},
      {"a line that does not move is a dot", {move(5, 5), line(5, 5), line(5, 5)}, {"M 5 5 L 5 5"}},
      {"a dot the pen goes on from is part of the line", {move(5, 5), line(5, 5), line(9, 5)}, {"M 5 5 L 9 5"}},
      {"a point repeated is left out", {move(1, 1), line(2, 1), line(2, 1), line(2, 3)}, {"M 1 1 L 2 1 L 2 3"}},
      {"a straight run is one line",
       {move(0, 0), line(1, 1), line(3, 3), line(4, 3), line(6, 3)},
       {"M 0 0 L 3 3 L 6 3"}},
      {"turning back on the same line is kept", {move(0, 0), line(2, 0), line(1, 0)}, {"M 0 0 L 2 0 L 1 0"}},
      {"moves one after another are one move", {move(1, 1), move(2, 2), line(3, 3)}, {"M 2 2 L 3 3"}},
      {"a lifted pen starts a new part",
       {move(1, 1), line(2, 1), move(2, 1), line(2, 2), move(7, 7), line(8, 8)},
       {"M 1 1 L 2 1 M 2 1 L 2 2 M 7 7 L 8 8"}},
      {"a line from nowhere only places the pen", {line(4, 4), line(6, 4)}, {"M 4 4 L 6 4"}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_data(drawn(c.calls)), c.paths);
  }
}

TEST(SvgSurfaceTest, APathEndsAfterSixteenLinesAndTheNextGoesOnFromThere) {
  std::vector<Call> calls = {move(0, 0)};
  // The zigzag between y = 0 and y = 1 keeps any two neighbouring lines from being straight on;
  // otherwise they would merge and the count of sixteen would not be reached.
  for (int i = 1; i <= 33; ++i) calls.push_back(line(i, i % 2));
  const std::vector<std::string> paths = path_data(drawn(calls));
  // Stops the test on failure, as the lines below index three paths. The 33 lines fall into 16, 16
  // and 1, and each later path begins with a move to the point where the one before ended, so that
  // no stroke is lost at the seam.
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0].rfind("M 0 0 L 1 1 ", 0), 0u) << paths[0];
  EXPECT_TRUE(paths[0].ends_with(" L 15 1 L 16 0")) << paths[0];
  EXPECT_EQ(paths[1].rfind("M 16 0 L 17 1 ", 0), 0u) << paths[1];
  EXPECT_EQ(paths[2], "M 32 0 L 33 1");
  // Exactly sixteen: no empty path after them.
  calls.resize(17);
  EXPECT_EQ(path_data(drawn(calls)).size(), 1u);
}

struct NumberCase {
  double inches;     // x of a dot
  std::string text;  // as the SVG has it
};

TEST(SvgSurfaceTest, PointsAreOnA256thOfAPointAndWrittenToSixDecimalsOrSixDigits) {
  constexpr double kStep = 1.0 / 256 / 72;  // inches
  // From 0.1 upward the text has at most six decimals, below that at most six significant digits:
  // 25 steps are 0.09765625 and give 0.0976562, seven decimals, while 26 steps are 0.1015625 and
  // give 0.101562. Both are exact ties and go to the even last digit. Rounding to the grid comes
  // first: 1/4096 inch is 72/4096 point, which is 4.5 steps, held as 4 steps or 0.015625.
  const std::vector<NumberCase> cases = {
      {0, "0"},
      {1, "72"},
      {kStep, "0.00390625"},  // the step below 0.01: exact
      {2 * kStep, "0.0078125"},
      {3 * kStep, "0.0117188"},        // 0.01171875: seven decimals, the tie to even
      {25 * kStep, "0.0976562"},       // 0.09765625
      {26 * kStep, "0.101562"},        // 0.1015625: six decimals from 0.1
      {30 * kStep, "0.117188"},        // 0.1171875
      {1 + 110 * kStep, "72.429688"},  // 72.4296875
      {0.4 * kStep, "0"},              // less than half a step
      {0.6 * kStep, "0.00390625"},
      {1.0 / 4096, "0.015625"},    // 4.5 steps exactly: to the even 4
      {3.0 / 4096, "0.0546875"},   // 13.5 steps: to 14
      {-1.0 / 4096, "-0.015625"},  // off the page to the left
      {-1e-9, "0"},                // no sign on a zero
      {kLargestPageInches, "720000"},
      {std::numeric_limits<double>::quiet_NaN(), "-4194304"},  // held at the grid's end
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    SvgSurface surface(kPenWidthMm);
    surface.begin_page(kPageSide, kPageSide);
    // This y is the top edge, which the SVG counts as 0, so only the text of x varies. A line to
    // the same point leaves a dot, the shortest path that shows x.
    surface.move_to({c.inches, kPageSide});
    surface.line_to({c.inches, kPageSide});
    surface.end_page();
    EXPECT_EQ(path_data(surface.bytes()), std::vector<std::string>{"M " + c.text + " 0 L " + c.text + " 0"});
  }
}

// The text between `name="` and the next quote.
std::string attribute(const std::string& svg, const std::string& name) {
  // The leading space keeps a name from matching the tail of a longer one, such as width inside
  // stroke-width. The first match wins, which for width is the root element's and not the rect's.
  const std::size_t at = svg.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  // Skips the space, the equals sign and the opening quote around the name, three characters.
  const std::size_t start = at + name.size() + 3;
  return svg.substr(start, svg.find('"', start) - start);
}

struct PageCase {
  double width;
  double height;
  double pen_width_mm;
  std::string width_text;
  std::string height_text;
  std::string pen_text;
};

TEST(SvgSurfaceTest, PageAndPenAreInPoints) {
  // The pen is given in millimetres and written in points: 0.3 * 72 / 25.4 = 0.850394. The pen of
  // 0.01 mm falls below 0.1 point and so shows six significant digits, 0.0283465, by the same rule
  // as the coordinates.
  const std::vector<PageCase> cases = {
      {8.5, 11, 0.3, "612", "792", "0.850394"},
      {10.3, 0.001, 0.01, "741.6", "0.072", "0.0283465"},
      {kLargestPageInches, 1.0 / 3, 10, "720000", "24", "28.346457"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.width_text);
    SvgSurface surface(c.pen_width_mm);
    surface.begin_page(c.width, c.height);
    surface.end_page();
    const std::string& svg = surface.bytes();
    EXPECT_EQ(attribute(svg, "width"), c.width_text + "pt");
    EXPECT_EQ(attribute(svg, "height"), c.height_text + "pt");
    EXPECT_EQ(attribute(svg, "viewBox"), "0 0 " + c.width_text + " " + c.height_text);
    EXPECT_NE(svg.find("<rect width=\"" + c.width_text + "\" height=\"" + c.height_text + "\" style=\"fill:#fff\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("stroke-width:" + c.pen_text + ";"), std::string::npos) << svg;
  }
  // Each bad side is tried as width and as height, since a check could cover one and miss the
  // other. NaN is among them because it compares false with everything: a test for side <= 0 or
  // side > limit alone would let it through.
  for (double side : {0.0, -1.0, kLargestPageInches * 1.01, std::numeric_limits<double>::quiet_NaN()}) {
    SvgSurface surface(kPenWidthMm);
    EXPECT_THROW(surface.begin_page(side, 1), std::invalid_argument) << side;
    EXPECT_THROW(surface.begin_page(1, side), std::invalid_argument) << side;
  }
  EXPECT_THROW(SvgSurface(0), std::invalid_argument);
  // Infinity is greater than 0, so a check for a positive width alone would accept it.
  EXPECT_THROW(SvgSurface{std::numeric_limits<double>::infinity()}, std::invalid_argument);
}

// What the renderer asks for, passed on to an SVG surface.
class TeeSurface : public DrawingSurface {
 public:
  // Keeps a reference only; the surface passed in must outlive this one.
  explicit TeeSurface(DrawingSurface& to) : to_(to) {}
  void begin_page(double w, double h) override {
    // Needed by line_to to turn y over, so a page has to begin before lines are logged.
    page_height = h;
    to_.begin_page(w, h);
  }
  void move_to(Point p) override {
    at = p;
    to_.move_to(p);
  }
  void line_to(Point p) override {
    // Logs each line as asked for, before any rounding or merging, with y turned to run downward
    // as in the SVG. A line before any move would be logged from the default Point, while the SVG
    // surface only places the pen there, so the comparison counts on the renderer moving first.
    segments.push_back({{at.x * 72, (page_height - at.y) * 72}, {p.x * 72, (page_height - p.y) * 72}});
    at = p;
    to_.line_to(p);
  }
  void end_page() override { to_.end_page(); }

  struct Segment {
    Point from;
    Point to;
  };
  std::vector<Segment> segments;  // in the SVG's points

 private:
  DrawingSurface& to_;
  double page_height = 0;
  Point at;
};

// The segments of the paths, read strictly: "M x y" and then " L x y" or
// " M x y", every number plain decimal digits.
std::vector<TeeSurface::Segment> svg_segments(const std::string& svg) {
  std::vector<TeeSurface::Segment> out;
  for (const std::string& d : path_data(svg)) {
    std::istringstream in(d);
    std::string op;
    std::string x;
    std::string y;
    Point at;
    bool first = true;
    while (in >> op >> x >> y) {
      // std::stod would also accept an exponent such as 1e-05, so the characters are checked
      // before the conversion.
      for (const std::string& number : {x, y}) {
        EXPECT_EQ(number.find_first_not_of("-0123456789."), std::string::npos) << number;
      }
      const Point p{std::stod(x), std::stod(y)};
      // An L at the very start has no point to come from; it falls to the other branch, where the
      // check for M fails.
      if (op == "L" && !first) {
        out.push_back({at, p});
      } else {
        EXPECT_EQ(op, "M") << d;
      }
      at = p;
      first = false;
    }
    EXPECT_TRUE(in.eof()) << d;
  }
  return out;
}

// Distance from a point to the nearest place on a segment, not on the endless line through it: t
// is the foot of the perpendicular, held between the ends. For (3,1) and the segment (0,0) to
// (2,0), t is 6/4, held at 1, which gives the distance to (2,0), about 1.414. A dot has length 0
// and takes t = 0 instead of dividing by it.
double distance(Point p, const TeeSurface::Segment& s) {
  const double dx = s.to.x - s.from.x;
  const double dy = s.to.y - s.from.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.x - s.from.x) * dx + (p.y - s.from.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (s.from.x + t * dx), p.y - (s.from.y + t * dy));
}

// Points of `from` (ends and middles) that lie farther than `tolerance` from every segment of `to`.
int points_off(const std::vector<TeeSurface::Segment>& from, const std::vector<TeeSurface::Segment>& to,
               double tolerance) {
  int off = 0;
  for (const TeeSurface::Segment& s : from) {
    // The middle catches a segment that joins two points which both carry ink but have none
    // between them; its ends alone would look right.
    const Point middle{(s.from.x + s.to.x) / 2, (s.from.y + s.to.y) / 2};
    for (Point p : {s.from, middle, s.to}) {
      bool near = false;
      for (const TeeSurface::Segment& t : to) {
        if (distance(p, t) <= tolerance) {
          near = true;
          break;
        }
      }
      off += !near;
    }
  }
  return off;
}

const StrokeFont& font() {
  // Built on the first call and then shared by the tests that render.
  static const StrokeFont f(cmn::CodePage::cp850);
  return f;
}

// Text of every kind, markers and rotated text beside the strip plot's own.
std::string whole_plot() {
  std::string plot = test::strip_plot({});
  // Cuts the plot at its last PLOT record so that more records can follow; the text added below
  // ends with a PLOT record of its own. Without such a record in the fixture, erase would throw
  // std::out_of_range.
  plot.erase(plot.rfind("PLOT,"));
  return plot + test::plot_file_text({"SYMBOL, 0 , 1 , 1 , .3 , 30 ,\x84 \x9b\xc9 ~|{}", "LINE, 3 , 1 , 4 , .2 ",
                                      " 2 , 2 ", " 3 , 2.5 ", " 9 , .5 ", "PLOT, 0 , 0 , 999 "});
}

TEST(SvgSurfaceTest, TheStrokesStandWhereTheRendererPutThem) {
  const PlotFile plot = parse_plot_file(whole_plot(), "t.plt");
  SvgSurface svg(kPenWidthMm);
  TeeSurface tee(svg);
  render_plot(plot, font(), tee);
  const std::vector<TeeSurface::Segment> drawn = svg_segments(svg.bytes());
  // Without enough strokes the comparisons below would pass on an empty or nearly empty drawing.
  ASSERT_GT(tee.segments.size(), 1000u);
  // An end moves by at most half a step each way onto the grid.
  constexpr double kTolerance = 0.71 / 256 + 1e-6;
  // Half a step in x and in y together is 0.7071 of a step along the diagonal, hence 0.71, and the
  // 1e-6 leaves room for the rounding of the written decimals. Merged runs mean that strokes and
  // segments cannot be paired one to one, so the comparison goes by distance and has to run both
  // ways.
  EXPECT_EQ(points_off(tee.segments, drawn, kTolerance), 0) << "strokes asked for and not drawn";
  EXPECT_EQ(points_off(drawn, tee.segments, kTolerance), 0) << "strokes drawn and not asked for";

  // The same drawing again in the same process: the same bytes.
  SvgSurface again(kPenWidthMm);
  // Drawn without the tee this time, so equal bytes also show that logging changes nothing.
  render_plot(plot, font(), again);
  EXPECT_EQ(again.bytes(), svg.bytes());
}

TEST(SvgSurfaceTest, AnXmlParserReadsItAsSvg) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  SvgSurface svg(kPenWidthMm);
  render_plot(parse_plot_file(whole_plot(), "t.plt"), font(), svg);
  const std::string& bytes = svg.bytes();
  std::size_t paths = 0;
  // Counted in the raw text, to be held against what the parser finds.
  for (std::size_t at = bytes.find("<path "); at != std::string::npos; at = bytes.find("<path ", at + 1)) ++paths;
  testkit::TempDir dir;
  const testkit::RunResult r = testkit::run_program(
      "/usr/bin/python3", {"-c",
                           "import sys, xml.etree.ElementTree as E\n"
                           "n = '{http://www.w3.org/2000/svg}'\n"
                           "root = E.parse(sys.argv[1]).getroot()\n"
                           "g = root.find(n + 'g')\n"
                           "print(root.tag == n + 'svg', root.get('width'), root.find(n + 'rect') is not None,\n"
                           "      len(g.findall(n + 'path')), len(list(root.iter(n + 'path'))))\n",
                           dir.write("t.svg", bytes).string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The two equal counts mean that all paths are direct children of the g. The names are looked up
  // with the SVG namespace, so a missing xmlns would fail as well: root.find gives None for the g
  // and the script ends with an error status.
  EXPECT_EQ(r.out, "True 792pt True " + std::to_string(paths) + " " + std::to_string(paths) + "\n");
}

// The pixels of a PNG file, four bytes each.
std::vector<unsigned char> pixels(const std::filesystem::path& png, int& width, int& height) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  // Cairo hands back a surface in an error state rather than a null pointer, so failure shows only
  // in the status, and that surface is destroyed too.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    throw std::runtime_error("cannot read " + png.string());
  }
  width = cairo_image_surface_get_width(image);
  height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  std::vector<unsigned char> out;
  // Copies row by row, because a stride may be longer than width * 4 and the bytes past the row's
  // end are not pixels. The copy has to be made before the surface is destroyed, as the data
  // belongs to it.
  for (int y = 0; y < height; ++y) out.insert(out.end(), data + y * stride, data + y * stride + width * 4);
  cairo_surface_destroy(image);
  return out;
}

TEST(SvgSurfaceTest, ARasteriserDrawsTheSamePixelsAsFromCairosSvg) {
  const std::filesystem::path rasteriser = "/usr/bin/rsvg-convert";
  if (!std::filesystem::exists(rasteriser)) GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
  const PlotFile plot = parse_plot_file(whole_plot(), "t.plt");
  SvgSurface own(kPenWidthMm);
  render_plot(plot, font(), own);
  CairoSurface cairo({CairoFormat::kSvg, 100, kPenWidthMm});
  render_plot(plot, font(), cairo);

  testkit::TempDir dir;
  for (const char* dpi : {"72", "150"}) {
    SCOPED_TRACE(dpi);
    for (const char* name : {"own", "cairo"}) {
      const std::string svg = dir.write(std::string(name) + ".svg", name[0] == 'o' ? own.bytes() : cairo.bytes());
      const testkit::RunResult r =
          testkit::run_program(rasteriser, {"-d", dpi, "-p", dpi, "-o", dir.file(std::string(name) + ".png"), svg});
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    int own_width = 0, own_height = 0, cairo_width = 0, cairo_height = 0;
    const std::vector<unsigned char> a = pixels(dir.file("own.png"), own_width, own_height);
    const std::vector<unsigned char> b = pixels(dir.file("cairo.png"), cairo_width, cairo_height);
    // Equal sizes have to be settled first: the loop below indexes both pictures with one counter.
    ASSERT_EQ(own_width, cairo_width);
    ASSERT_EQ(own_height, cairo_height);
    ASSERT_EQ(a.size(), b.size());
    std::size_t differing = 0;
    std::size_t ink = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
      // Compares a whole pixel at once, so one that differs in several channels counts once.
      differing += std::memcmp(&a[i], &b[i], 4) != 0;
      // Looks at the first byte of the pixel alone; on the white page it is 0xff. Two blank
      // pictures would match perfectly, and this count rules that out.
      ink += a[i] != 0xff;
    }
    EXPECT_GT(ink, 1000u) << "the picture is not blank";
    EXPECT_EQ(differing, 0u) << "of " << a.size() / 4 << " pixels";
  }
}

}  // namespace
}  // namespace cmnview
