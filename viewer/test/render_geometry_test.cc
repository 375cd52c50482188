// The drawing stands where the commands put it: page inches to SVG points
// (y downward from the top) and to PNG pixels.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"
#include "viewer/test/strip_plot_fixture.h"

namespace cmnview {
namespace {

// A position in points, 72 to the inch, from the upper left corner. On a page 13 inches high the
// plot position (1, 2) becomes x = 72 and y = (13 - 2) * 72 = 792.
struct SvgPoint {
  double x;
  double y;
};
using SvgPolyline = std::vector<SvgPoint>;

// The text between `name="` and the next quote after `from`.
std::string attribute(const std::string& svg, const std::string& name, std::size_t from = 0) {
  // The blank before the name keeps a short name such as "d" from matching the tail of a longer
  // one such as "id". The search runs on past the end of a tag, so `from` has to point at an
  // element that has the attribute.
  const std::size_t at = svg.find(" " + name + "=\"", from);
  if (at == std::string::npos) return "";
  // The 3 covers the leading blank, the equals sign and the opening quote.
  const std::size_t start = at + name.size() + 3;
  return svg.substr(start, svg.find('"', start) - start);
}

// An M starts a new polyline, so one path element with several M operators gives several entries,
// in document order. Operators and numbers have to be separated by blanks for the stream to split
// them.
std::vector<SvgPolyline> polylines(const std::string& svg) {
  std::vector<SvgPolyline> out;
  for (std::size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) {
    std::istringstream d(attribute(svg, "d", at));
    std::string op;
    while (d >> op) {
      SvgPoint p{};
      EXPECT_TRUE(op == "M" || op == "L") << "unexpected path operator " << op;
      d >> p.x >> p.y;
      if (op == "M") out.emplace_back();
      if (!out.empty()) out.back().push_back(p);
    }
  }
  return out;
}

// The run must appear as neighbouring points in the same direction, but may be part of a longer
// polyline.
bool contains_run(const std::vector<SvgPolyline>& lines, const SvgPolyline& run) {
  for (const SvgPolyline& line : lines) {
    // Adding on the left side keeps a line shorter than the run from wrapping an unsigned
    // difference.
    for (std::size_t i = 0; i + run.size() <= line.size(); ++i) {
      bool all = true;
      for (std::size_t k = 0; k < run.size() && all; ++k) {
        all = std::fabs(line[i + k].x - run[k].x) < 0.01 && std::fabs(line[i + k].y - run[k].y) < 0.01;
      }
      if (all) return true;
    }
  }
  return false;
}

std::string render(const std::string& plot, const std::vector<std::string>& options) {
  testkit::TempDir dir;
  std::vector<std::string> args = options;
  args.push_back(dir.write("t.plt", plot).string());
  const testkit::RunResult r = testkit::run_program(CMNVIEW_PATH, args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

TEST(RenderGeometryTest, SvgFrameCurveAndTextStandWhereTheCommandsPutThem) {
  const std::string plot = test::plot_file_text({
      "PLOTS, 11 , 13 ",
      "PLOT, 1 , 2 , 3 ",
      "PLOT, 9 , 2 , 2 ",
      "PLOT, 9 , 12 , 2 ",
      "PLOT, 1 , 12 , 2 ",
      "PLOT, 1 , 2 , 2 ",
      "LINE, 3 , 0 , 0 , .1 ",
      " 1.5 , 12 ",
      " 2.25 , 7.5 ",
      " 3 , 2 ",
      "SYMBOL, 0 , 4 , .5 , .25 , 0 ,HH",
      "PLOT, 0 , 0 , 999 ",
  });
  const std::string svg = render(plot, {"-f", "svg", "-o", "-"});
  EXPECT_EQ(attribute(svg, "width"), "792pt");
  EXPECT_EQ(attribute(svg, "height"), "936pt");
  EXPECT_EQ(attribute(svg, "viewBox"), "0 0 792 936");
  EXPECT_NE(svg.find("stroke-width:0.850394;"), std::string::npos) << "0.3 mm in points";

  const std::vector<SvgPolyline> lines = polylines(svg);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(contains_run(lines, {{72, 792}, {648, 792}, {648, 72}, {72, 72}, {72, 792}})) << "frame";
  EXPECT_TRUE(contains_run(lines, {{108, 72}, {162, 396}, {216, 792}})) << "curve";

  // Everything else is the text: two capitals a quarter inch high from (4, .5).
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  // Counts on the frame and the curve being the first two polylines, in the order of their
  // commands.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    for (SvgPoint p : lines[i]) {
      left = std::min(left, p.x), right = std::max(right, p.x);
      top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
  }
  // This comes to 3 points, so the text spans x from 291 to 321 and y from 882 to 900.
  const double side = 3.5 / 21 * 0.25 * 72;  // the bearing of an H in its cell
  EXPECT_NEAR(left, 4 * 72 + side, 0.01);
  EXPECT_NEAR(right, 4.5 * 72 - side, 0.01);
  EXPECT_NEAR(top, (13 - 0.75) * 72, 0.01);
  EXPECT_NEAR(bottom, (13 - 0.5) * 72, 0.01);
}

// The frame of an 11 by 13 inch page, from (1, 2) to (9, 12), at `dpi`.
void expect_frame_pixels(const std::string& png, double dpi, bool clear_inside) {
  testkit::TempDir dir;
  const std::string path = dir.write("t.png", png).string();
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), static_cast<int>(std::lround(11 * dpi)));
  EXPECT_EQ(cairo_image_surface_get_height(image), static_cast<int>(std::lround(13 * dpi)));
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const auto dark = [&](int x, int y) {
    std::uint32_t pixel = 0;
    // Cairo keeps these pixels as 32-bit values in native byte order, with green in bits 8 to 15;
    // one channel is enough to tell black from white. A fully transparent pixel reads as 0 and
    // would count as dark.
    std::memcpy(&pixel, data + y * stride + x * 4, sizeof pixel);
    return ((pixel >> 8) & 0xff) < 128;
  };
  const auto px = [&](double inches) { return static_cast<int>(std::lround(inches * dpi)); };
  // Gives 4 pixels at 72 dpi, 6 at 100 and 12 at 200.
  const int off = std::max(4, px(0.06));  // beside the line, past the pen's half width
  // Share of dark pixels along a row from x0 to x1, or a column from y0 to y1.
  const auto row_share = [&](int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += dark(x, y);
    return static_cast<double>(n) / (x1 - x0 + 1);
  };
  const auto column_share = [&](int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) n += dark(x, y);
    return static_cast<double>(n) / (y1 - y0 + 1);
  };
  // Rows count from the top, so the frame's upper edge at y = 12 lies 13 - 12 = 1 inch down. At
  // 100 dpi the lines are columns 100 and 900 and rows 100 and 1100.
  const int left = px(1), right = px(9), top = px(13 - 12), bottom = px(13 - 2);
  EXPECT_GT(row_share(top, left, right), 0.97);
  EXPECT_GT(row_share(bottom, left, right), 0.97);
  EXPECT_GT(column_share(left, top, bottom), 0.97);
  EXPECT_GT(column_share(right, top, bottom), 0.97);
  // Just outside the frame lie only the crossings of tick marks.
  EXPECT_LT(row_share(top - off, left, right), 0.05);
  EXPECT_LT(row_share(bottom + off, left, right), 0.05);
  EXPECT_LT(column_share(left - off, top, bottom), 0.05);
  EXPECT_LT(column_share(right + off, top, bottom), 0.05);
  // The curves of strip_plot stop a tenth of a column short of the right side, 0.2 inch for
  // columns 2 inches wide, so the column tested here is clear of them.
  if (clear_inside) {
    EXPECT_LT(row_share(bottom - off, left, right), 0.05);
    EXPECT_LT(column_share(right - off, top, bottom), 0.05);
  }
  cairo_surface_destroy(image);
}

struct PngCase {
  double dpi;
  std::string pen_width_mm;
};

TEST(RenderGeometryTest, PngFrameLinesAreDarkPixelsAtTheirRowsAndColumns) {
  const std::string plot = test::strip_plot({});  // page 11 by 13
  // At 72 dpi a 0.3 mm pen is only 0.85 pixel wide, so that case takes 0.5 mm, about 1.42 pixels.
  for (const PngCase& c : std::vector<PngCase>{{100, "0.3"}, {200, "0.3"}, {72, "0.5"}}) {
    SCOPED_TRACE(c.dpi);
    expect_frame_pixels(
        render(plot, {"--dpi", std::to_string(c.dpi), "--pen-width", c.pen_width_mm, "-f", "png", "-o", "-"}), c.dpi,
        true);
  }
}

#if defined(CMNMAKE_PATH) && defined(CMNPLOT_PATH)
// The bundled sample through the whole pipeline, with the answers a script pipes in.
TEST(RenderGeometryTest, SamplePipelinePngHasItsFrameWhereThePageSizePutsIt) {
  testkit::TempDir dir;
  for (const char* name : {"CORE.SET", "CORE.STR"}) {
    dir.write(name, testkit::read_file(std::filesystem::path(SAMPLES_DIR) / name));
  }
  testkit::RunOptions options;
  // The three programs run in the temporary directory, so the bare file names resolve there and
  // each finds what the one before it wrote.
  options.cwd = dir.path();
  options.input = "CORE.SET\nCORE.CMN\n";
  const testkit::RunResult made = testkit::run_program(CMNMAKE_PATH, {}, options);
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  // The 8 by 10 is the frame; the page that expect_frame_pixels measures is 3 inches larger each
  // way.
  options.input = "CORE.CMN\nCORE.STR\nCORE.PLT\n8,10\n";
  const testkit::RunResult plotted = testkit::run_program(CMNPLOT_PATH, {}, options);
  ASSERT_EQ(plotted.exit_code, 0) << plotted.out << plotted.err;
  options.input.clear();
  const testkit::RunResult viewed = testkit::run_program(CMNVIEW_PATH, {"-o", "CORE.png", "CORE.PLT"}, options);
  ASSERT_EQ(viewed.exit_code, 0) << viewed.err;
  EXPECT_EQ(viewed.err, "");
  // No --dpi was given, so this also holds the viewer's default at 100.
  expect_frame_pixels(testkit::read_file(dir.file("CORE.png")), 100, false);
}
#endif

}  // namespace
}  // namespace cmnview
