// What a figure asks of the surfaces beyond the pen: shapes in grey, text,
// and groups; a pen surface's hatching.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "viewer/drawing_surface.h"
#include "viewer/hpgl_surface.h"
#include "viewer/svg_surface.h"

namespace cmnview {
namespace {

// Returns what lies between the drawing's opening group and its end, so the cases need not repeat
// the header. The 8 is the length of the marker searched for, its line break included. The end is
// searched from the back and together with the closing svg tag, so that a group closed inside the
// drawing does not cut it short.
std::string body_of(const std::string& svg) {
  const std::size_t start = svg.find("round\">\n") + 8;
  return svg.substr(start, svg.rfind("</g>\n</svg>") - start);
}

TEST(SvgFigure, ShapesTextAndGroupsCarryTheirKindAndName) {
  // draw is a plain function pointer, so the lambdas in the table can capture nothing.
  struct Case {
    const char* what;
    void (*draw)(SvgSurface&);
    const char* expected;
  };
  const Case cases[] = {
      {"a grey fill outlined in black",
       [](SvgSurface& s) {
         const Point square[] = {{0, 0}, {1, 0}, {1, 1}};
         s.draw_shape(square, true, {0.0, 0.254, 0.5}, "fill");
       },
       "<path class=\"fill\" d=\"M 0 72 L 72 72 L 72 0 Z\" fill=\"#808080\" stroke=\"#000000\" "
       "stroke-width=\"0.72\"/>\n"},
      {"a line, not filled",
       [](SvgSurface& s) {
         const Point line[] = {{0, 1}, {0.5, 1}};
         s.draw_shape(line, false, {0.25, 0.254, std::nullopt}, "curve");
       },
       "<path class=\"curve\" d=\"M 0 0 L 36 0\" fill=\"none\" stroke=\"#404040\" stroke-width=\"0.72\"/>\n"},
      {"a fill without outline",
       [](SvgSurface& s) {
         const Point line[] = {{0, 1}, {0.5, 1}, {0, 0}};
         s.draw_shape(line, true, {std::nullopt, 0, 1.0}, "fill");
       },
       "<path class=\"fill\" d=\"M 0 0 L 36 0 L 0 72 Z\" fill=\"#ffffff\" stroke=\"none\"/>\n"},
      {"text turned, centred, italic, its markup escaped",
       [](SvgSurface& s) {
         // Angles count anticlockwise in the drawing, but SVG's y axis points down and its
         // rotation runs clockwise, so 90 degrees is written as -90.
         s.draw_text({0.5, 0.5}, "a<b & \"c\"", {8, 90, TextAnchor::middle, true}, "label");
       },
       "<text class=\"label\" x=\"36\" y=\"36\" transform=\"rotate(-90 36 36)\" font-family=\"DejaVu Sans, "
       "sans-serif\" font-size=\"8\" font-style=\"italic\" text-anchor=\"middle\" fill=\"#000\" stroke=\"none\" "
       "style=\"font-kerning:none\">a&lt;b &amp; &quot;c&quot;</text>\n"},
      {"text at the end, upright",
       [](SvgSurface& s) {
         s.draw_text({1, 1}, "20", {6.5, 0, TextAnchor::end, false}, "axis");
       },
       "<text class=\"axis\" x=\"72\" y=\"0\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"6.5\" "
       "text-anchor=\"end\" fill=\"#000\" stroke=\"none\" style=\"font-kerning:none\">20</text>\n"},
      {"groups named as ids, unique, with the name kept",
       [](SvgSurface& s) {
         // An id keeps letters, digits, and the signs _ - and . as they are. A space becomes _, a
         // leading digit gets _ before it, an empty name becomes _, and a repeated id gets a
         // number, as in Pinus_sy-2. The title is written only where the id differs from the name,
         // so that the name is not lost.
         for (const char* name : {"Betula", "Pinus sy", "Pinus sy", "1st", "", "Zone_10-a.b"}) {
           s.open_group(name, "strip");
           s.close_group();
         }
       },
       "<g id=\"Betula\" class=\"strip\">\n</g>\n"
       "<g id=\"Pinus_sy\" class=\"strip\">\n<title>Pinus sy</title>\n</g>\n"
       "<g id=\"Pinus_sy-2\" class=\"strip\">\n<title>Pinus sy</title>\n</g>\n"
       "<g id=\"_1st\" class=\"strip\">\n<title>1st</title>\n</g>\n"
       "<g id=\"_\" class=\"strip\">\n<title></title>\n</g>\n"
       "<g id=\"Zone_10-a.b\" class=\"strip\">\n</g>\n"},
      {"the pen's path ends inside its group",
       [](SvgSurface& s) {
         // The pen's strokes are gathered into one path, and it must be written before the group's
         // closing tag or the stroke would land outside its group.
         s.open_group("g", "strip");
         s.move_to({0, 1});
         s.line_to({1, 1});
         s.close_group();
       },
       "<g id=\"g\" class=\"strip\">\n<path d=\"M 0 0 L 72 0\"/>\n</g>\n"},
      {"the pen's path ends before a shape",
       [](SvgSurface& s) {
         // The gathered path has to come out before the shape, since SVG paints in document order
         // and a later path would cover the shape.
         s.move_to({0, 1});
         s.line_to({1, 1});
         const Point dot[] = {{0, 0}};
         s.draw_shape(dot, false, {0.0, 0.254, std::nullopt}, "curve");
       },
       "<path d=\"M 0 0 L 72 0\"/>\n"
       "<path class=\"curve\" d=\"M 0 72\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.72\"/>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new surface for each case, because ids are unique within a drawing and the names of one
    // case must not number those of another.
    SvgSurface surface(0.3);
    surface.begin_page(1, 1);
    c.draw(surface);
    surface.end_page();
    EXPECT_EQ(body_of(surface.bytes()), c.expected);
  }
}

// Hatch lines lie inside the shape, from edge to edge, closer for darker greys.
TEST(Hatching, LinesAcrossTheShapeCloserForDarkerGreys) {
  // The first line lies half a spacing up. In black that is 0.15 mm, then every 0.3 mm, and 85
  // lines fit below 25.4 mm; at half grey it is 0.3 mm, then every 0.6 mm, and 42 fit.
  const Point square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<Point> black = hatch_lines(square, 0);
  const std::vector<Point> grey = hatch_lines(square, 0.5);
  // One line every 0.3 mm in black, every 0.6 mm at half grey.
  EXPECT_EQ(black.size() / 2, 85u);
  EXPECT_EQ(grey.size() / 2, 42u);
  // The points come in pairs, the two ends of one hatch line, so the list is walked in steps of
  // two.
  for (std::size_t i = 0; i + 1 < black.size(); i += 2) {
    EXPECT_EQ(black[i].x, 0);
    EXPECT_EQ(black[i + 1].x, 1);
    EXPECT_EQ(black[i].y, black[i + 1].y);
    EXPECT_GT(black[i].y, 0);
    EXPECT_LT(black[i].y, 1);
  }
  EXPECT_TRUE(hatch_lines(square, 0.95).empty());  // as light as paper
  // Together with the line above this pins the limit: hatching stops somewhere above 0.94 and no
  // later than 0.95.
  EXPECT_FALSE(hatch_lines(square, 0.94).empty());
  // A triangle's lines shorten towards its apex; a crossed outline is filled even-odd.
  const Point triangle[] = {{0, 0}, {1, 0}, {0, 1}};
  const std::vector<Point> t = hatch_lines(triangle, 0);
  // The loop below would pass on an empty list, so there must be at least two lines.
  ASSERT_GE(t.size(), 4u);
  for (std::size_t i = 0; i + 1 < t.size(); i += 2) EXPECT_NEAR(t[i + 1].x - t[i].x, 1 - t[i].y, 1e-12);
  // The outline crosses itself at (0.5, 0.5). At height y the filled part runs between x = y and x
  // = 1 - y, so at 0.25 a line is 0.5 long, and at the crossing its length falls to nothing.
  const Point hourglass[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const std::vector<Point> h = hatch_lines(hourglass, 0);
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    EXPECT_NEAR(std::fabs(h[i + 1].x - h[i].x), std::fabs(1 - 2 * h[i].y), 1e-12);
  }
}

// A pen plotter draws a filled shape as its hatching, then its outline.
TEST(Hatching, APenSurfaceHatchesThenOutlines) {
  HpglSurface surface;
  surface.begin_page(1, 1);
  // The strip is 0.01 inch or 0.254 mm high, so the line at 0.15 mm fits and the next at 0.45 mm
  // does not. At 40 units to the mm the line lies at 6, and the top edge, 10.16 units, rounds to
  // 10.
  const Point thin[] = {{0, 0}, {1, 0}, {1, 0.01}, {0, 0.01}};
  surface.draw_shape(thin, true, {0.0, 0.25, 0.0}, "fill");
  surface.end_page();
  // One hatch line, half a spacing (0.15 mm) up, then the outline in one stroke.
  EXPECT_EQ(surface.bytes(), "IN;SP1;\nPU0,6;\nPD1016,6;\nPU0,0;\nPD1016,0,1016,10,0,10,0,0;\nPU;SP0;\n");
  // A fill without outline is its hatching alone.
  HpglSurface fill_only;
  fill_only.begin_page(1, 1);
  fill_only.draw_shape(thin, true, {std::nullopt, 0.25, 0.0}, "fill");
  fill_only.end_page();
  EXPECT_EQ(fill_only.bytes(), "IN;SP1;\nPU0,6;\nPD1016,6;\nPU;SP0;\n");
  // An open line is not closed; a closed triangle is.
  HpglSurface lines;
  lines.begin_page(1, 1);
  const Point corner[] = {{0, 0}, {1, 0}, {1, 1}};
  // The span takes the first two points only. Though marked closed, two points give one stroke
  // with no way back over it, which would only draw the same line twice.
  lines.draw_shape(std::span(corner, 2), true, {0.0, 0.25, std::nullopt}, "axis");
  lines.draw_shape(corner, false, {0.0, 0.25, std::nullopt}, "curve");
  lines.draw_shape(corner, true, {0.0, 0.25, std::nullopt}, "curve");
  lines.end_page();
  EXPECT_EQ(lines.bytes(),
            "IN;SP1;\nPU0,0;\nPD1016,0;\nPU0,0;\nPD1016,0,1016,1016;\nPU0,0;\nPD1016,0,1016,1016,0,0;\nPU;SP0;\n");
}

}  // namespace
}  // namespace cmnview
