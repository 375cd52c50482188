/*
 * Feeds plot commands to render_plot with a surface that records line segments instead of drawing
 * them, then compares the segments with expected ones in page inches, y upward. Most tests go
 * through render(), which wraps a few command lines into a complete plot file on a 4 by 4 page and
 * parses it. Number labels and marker strokes are also checked by direct calls. The last test
 * raises a real signal, whose process-wide request has to be cleared before anything else is
 * drawn.
 */
#include "viewer/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <csignal>

#include "common/stop_signals.h"
#include "viewer/marker_symbols.h"
#include "viewer/run_stopped.h"
#include "viewer/test/strip_plot_fixture.h"

namespace cmnview {
namespace {

struct Segment {
  Point from;
  Point to;
};

// Keeps the pen position in `at`, so a chain of line_to calls after one move_to is recorded as
// joined segments. What it holds is what the renderer passed on, after scaling, turning and
// clipping.
class RecordingSurface : public DrawingSurface {
 public:
  void begin_page(double w, double h) override { page = {w, h}; }
  void move_to(Point p) override { at = p; }
  void line_to(Point p) override {
    segments.push_back({at, p});
    at = p;
  }
  void end_page() override { ended = true; }

  Point page;
  Point at;
  std::vector<Segment> segments;
  bool ended = false;
};

// Built on first use and shared by the tests, so the font is set up once.
const StrokeFont& font() {
  static const StrokeFont f;
  return f;
}

// Callers give only the commands between the opening PLOTS and the closing PLOT 999. Anything
// beyond 0 to 4 inches is off the page and is clipped.
RecordingSurface render(const std::vector<std::string>& lines) {
  std::vector<std::string> all = {"PLOTS, 4 , 4 "};
  all.insert(all.end(), lines.begin(), lines.end());
  all.push_back("PLOT, 0 , 0 , 999 ");
  RecordingSurface surface;
  render_plot(parse_plot_file(test::plot_file_text(all), "t.plt"), font(), surface);
  return surface;
}

bool near(Point a, Point b) { return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9; }

std::string shown(const std::vector<Segment>& segments) {
  std::string s;
  for (const Segment& g : segments) {
    s += "(" + std::to_string(g.from.x) + "," + std::to_string(g.from.y) + ")-(" + std::to_string(g.to.x) + "," +
         std::to_string(g.to.y) + ") ";
  }
  return s;
}

struct PenCase {
  std::string name;
  std::vector<std::string> lines;
  std::vector<Segment> expected;
};

TEST(RendererTest, MovesTheOriginScalesAndClipsAsThePenWould) {
  // Expected segments are in page inches, in drawing order and direction. With the origin moved to
  // (1, 0) and FACTOR 2, the LINE point (.5, .5) lands at 1 + .5 * 2 = 2 and .5 * 2 = 1. Marker 13
  // is an upright bar: at size .2 it runs .1 below and above its point, and markers come after the
  // curve. Turned by 90 degrees at size .4, its lower end (0, -.2) goes to (.2, 0), hence (2.2, 2)
  // first. Two blanks of height .5 carry the pen from x = 1 to 2.
  const std::vector<PenCase> cases = {
      {"pen 3 moves, pen 2 draws", {"PLOT,1,1,3", "PLOT,2,1,2", "PLOT,2,3,2"}, {{{1, 1}, {2, 1}}, {{2, 1}, {2, 3}}}},
      {"pen -3 moves and takes a new origin", {"PLOT,1,1,-3", "PLOT,1,0,2"}, {{{1, 1}, {2, 1}}}},
      {"pen -2 draws and takes a new origin",
       {"PLOT,1,1,3", "PLOT,2,1,-2", "PLOT,0,1,2"},
       {{{1, 1}, {2, 1}}, {{2, 1}, {2, 2}}}},
      {"FACTOR scales what follows", {"FACTOR,2", "PLOT,.5,.5,3", "PLOT,1,.5,2"}, {{{1, 1}, {2, 1}}}},
      {"FACTOR scales from the moved origin", {"PLOT,1,1,-3", "FACTOR,.5", "PLOT,2,2,2"}, {{{1, 1}, {2, 2}}}},
      {"a stroke leaving the page is cut at its edge",
       {"PLOT,-1,1,3", "PLOT,2,1,2", "PLOT,2,6,2"},
       {{{0, 1}, {2, 1}}, {{2, 1}, {2, 4}}}},
      {"a stroke beside the page is not drawn", {"PLOT,5,5,3", "PLOT,6,1,2"}, {}},
      {"LINE joins its points", {"LINE,3,0,0,.1", "1,1", "2,1", "2,2"}, {{{1, 1}, {2, 1}}, {{2, 1}, {2, 2}}}},
      {"LINE option 2 adds a marker every second point",
       {"LINE,3,2,13,.2", "1,1", "2,1", "3,1"},
       {{{1, 1}, {2, 1}}, {{2, 1}, {3, 1}}, {{1, .9}, {1, 1.1}}, {{3, .9}, {3, 1.1}}}},
      {"LINE option -1 draws markers only",
       {"LINE,2,-1,13,.2", "1,1", "2,1"},
       {{{1, .9}, {1, 1.1}}, {{2, .9}, {2, 1.1}}}},
      {"a PLOT after a LINE draws on from the LINE's last point",
       {"PLOT,3,3,3", "LINE,2,0,0,.1", "1,1", "2,1", "PLOT,2,2,2"},
       {{{1, 1}, {2, 1}}, {{2, 1}, {2, 2}}}},
      {"that last point is a page point, moved and scaled",
       {"PLOT,3,3,3", "PLOT,1,0,-3", "FACTOR,2", "LINE,2,0,0,.1", "0,.5", ".5,.5", "PLOT,.5,1,2"},
       {{{1, 1}, {2, 1}}, {{2, 1}, {2, 2}}}},
      {"a LINE of markers only leaves the pen at its last point",
       {"PLOT,3,3,3", "LINE,2,-1,13,.2", "1,1", "2,1", "PLOT,2,2,2"},
       {{{1, .9}, {1, 1.1}}, {{2, .9}, {2, 1.1}}, {{2, 1}, {2, 2}}}},
      {"SYMBOL code form centres and turns its marker", {"SYMBOL,-1,2,2,.4,13,90"}, {{{2.2, 2}, {1.8, 2}}}},
      {"the pen stops after a text where a next character would start",
       {"SYMBOL,0,1,1,.5,0,  ", "PLOT,1,3,2"},
       {{{2, 1}, {1, 3}}}},
      {"a text of negative height draws nothing and leaves the pen at its start",
       {"SYMBOL,0,1,1,-.5,0,AB", "PLOT,1,3,2"},
       {{{1, 1}, {1, 3}}}},
      {"so does a turned one", {"SYMBOL,0,1,1,-.5,90,AB", "PLOT,3,1,2"}, {{{1, 1}, {3, 1}}}},
  };
  for (const PenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordingSurface s = render(c.lines);
    EXPECT_TRUE(s.ended);
    // Has to stop the test on a mismatch, because the loop below indexes the recorded segments by
    // the expected count.
    ASSERT_EQ(s.segments.size(), c.expected.size()) << shown(s.segments);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_TRUE(near(s.segments[i].from, c.expected[i].from) && near(s.segments[i].to, c.expected[i].to))
          << "segment " << i << ": " << shown(s.segments);
    }
  }
}

// Starts inside out, so the first point sets all four sides. Without segments it stays that way
// and matches no expected box.
struct Box {
  double left = std::numeric_limits<double>::max();
  double bottom = std::numeric_limits<double>::max();
  double right = std::numeric_limits<double>::lowest();
  double top = std::numeric_limits<double>::lowest();
};

Box box_of(const std::vector<Segment>& segments) {
  Box b;
  for (const Segment& g : segments) {
    for (Point p : {g.from, g.to}) {
      b.left = std::min(b.left, p.x), b.right = std::max(b.right, p.x);
      b.bottom = std::min(b.bottom, p.y), b.top = std::max(b.top, p.y);
    }
  }
  return b;
}

struct TextCase {
  std::string symbol;
  Box expected;
};

TEST(RendererTest, TextIsCapitalHighAtOneHeightPerCharacter) {
  // "H" is 14 of 21 font units wide and centred in its cell: 3.5 units each side.
  const double h = 0.42;
  const double side = 3.5 / 21 * h;
  // With h = .42 the side bearing is .07, so HH from x = 1 spans 1.07 to 1.77. Turned by 90
  // degrees, the letters' height extends to the left of the start, from .58 to 1. The byte 01
  // still takes a whole cell, which moves the right edge to 2.19. The blank after the last comma
  // belongs to the text, so that H starts one cell later, with its left edge at 1.49.
  const std::vector<TextCase> cases = {
      {"SYMBOL, 0 , 1 , 2 , .42 , 0 ,HH", {1 + side, 2, 1 + 2 * h - side, 2 + h}},
      {"SYMBOL, 0 , 1 , 2 , .42 , 90 ,HH", {1 - h, 2 + side, 1, 2 + 2 * h - side}},
      {"SYMBOL, 0 , 1 , 2 , .42 , 0 ,H\x01H", {1 + side, 2, 1 + 3 * h - side, 2 + h}},
      {"SYMBOL, 0 , 1 , 2 , .42 , 0 , H", {1 + h + side, 2, 1 + 2 * h - side, 2 + h}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.symbol);
    const Box b = box_of(render({c.symbol}).segments);
    EXPECT_NEAR(b.left, c.expected.left, 1e-9);
    EXPECT_NEAR(b.bottom, c.expected.bottom, 1e-9);
    EXPECT_NEAR(b.right, c.expected.right, 1e-9);
    EXPECT_NEAR(b.top, c.expected.top, 1e-9);
  }
}

TEST(RendererTest, NumberDrawsItsLabelAsText) {
  const RecordingSurface number = render({"NUMBER, 1 , 1 , .2 , 3.14159 , 0 , 2 "});
  const RecordingSurface text = render({"SYMBOL, 0 , 1 , 1 , .2 , 0 ,3.14"});
  // Two empty drawings would be equal and prove nothing.
  ASSERT_FALSE(text.segments.empty());
  ASSERT_EQ(number.segments.size(), text.segments.size());
  for (std::size_t i = 0; i < text.segments.size(); ++i) {
    EXPECT_TRUE(near(number.segments[i].from, text.segments[i].from) &&
                near(number.segments[i].to, text.segments[i].to));
  }
}

TEST(RendererTest, TextRunningOffThePageKeepsWhatIsOnIt) {
  // The eleventh character starts 0.1 left of the page: its right part is on the page.
  const RecordingSurface long_text = render({"SYMBOL, 0 ,-4.3 , 1 , .42 , 0 ,HHHHHHHHHHHH"});
  const RecordingSurface tail = render({"SYMBOL, 0 ,-.1 , 1 , .42 , 0 ,HH"});
  ASSERT_FALSE(tail.segments.empty());
  // The second H starts at -.1 + .42 = .32, so ink left of .1 can only come from the first one.
  // This shows that a character crossing the edge is cut there and not dropped whole.
  EXPECT_LT(box_of(tail.segments).left, 0.1);
  ASSERT_EQ(long_text.segments.size(), tail.segments.size()) << shown(long_text.segments);
  for (std::size_t i = 0; i < tail.segments.size(); ++i) {
    EXPECT_TRUE(near(long_text.segments[i].from, tail.segments[i].from) &&
                near(long_text.segments[i].to, tail.segments[i].to));
  }
}

struct LabelCase {
  double value;
  int decimals;
  std::string expected;
};

TEST(RendererTest, NumberLabelFollowsTheDecimals) {
  // Zero decimals keep the point, and negative ones drop it: -1 rounds to whole units and -3 to
  // hundreds, so -1250.1 becomes -1300. A value that rounds to zero loses its minus sign. The
  // label of 1e30 spells out the exact digits of the stored double, so its length grows with the
  // value.
  const std::vector<LabelCase> cases = {
      {3.14159, 2, "3.14"},    {12, 3, "12.000"},
      {-0.004, 2, "0.00"},     {2.7, 0, "3."},
      {-0.3, 0, "0."},         {-2.7, 0, "-3."},
      {1234.5678, -1, "1235"}, {1234.5678, -3, "1200"},
      {-1250.1, -3, "-1300"},  {1e30, 1, "1000000000000000019884624838656.0"},
  };
  for (const LabelCase& c : cases) {
    EXPECT_EQ(number_label(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
  }
}

TEST(RendererTest, MarkersAreDistinctAndFitTheirSize) {
  const double size = 2;
  std::vector<std::vector<Stroke>> seen;
  for (int code = kFirstSymbolCode; code <= kLastSymbolCode; ++code) {
    SCOPED_TRACE(code);
    const std::vector<Stroke> strokes = marker_strokes(code, size);
    ASSERT_FALSE(strokes.empty());
    double reach = 0;
    for (const Stroke& s : strokes) {
      EXPECT_GE(s.size(), 2u);
      for (Point p : s) reach = std::max({reach, std::fabs(p.x), std::fabs(p.y)});
    }
    // Together the two bounds pin the farthest coordinate to half the size: a marker may neither
    // stick out nor fall short.
    EXPECT_LE(reach, size / 2 + 1e-12);
    EXPECT_GE(reach, size / 2 - 1e-12);
    for (const auto& other : seen) EXPECT_FALSE(other == strokes);
    seen.push_back(strokes);
  }
  EXPECT_TRUE(marker_strokes(kLastSymbolCode + 1, size).empty());
  EXPECT_TRUE(marker_strokes(kFirstSymbolCode - 1, size).empty());
}

// Ignores direction, so a marker may draw an edge from either end.
bool same_segment(Point a, Point b, Point c, Point d) {
  return (near(a, c) && near(b, d)) || (near(a, d) && near(b, c));
}

// What each marker must show: outlines closed all round, the tip of the
// arrow at the top with its barbs below it.
TEST(RendererTest, MarkersAreTheShapesTheyAreNamed) {
  const double h = 1;  // half the size
  struct Case {
    int code;
    const char* name;
    std::size_t segments;
    bool closed;                    // every stroke ends where it starts
    std::vector<Segment> includes;  // drawn either way round
  };
  const std::vector<Case> cases = {
      {0, "square", 4, true, {{{-h, -h}, {h, -h}}, {{h, h}, {-h, h}}}},
      {1, "circle", 24, true, {}},
      {2, "triangle pointing up", 3, true, {{{-h, -h}, {0, h}}, {{0, h}, {h, -h}}}},
      {5, "diamond", 4, true, {{{0, -h}, {h, 0}}, {{-h, 0}, {0, h}}}},
      {6, "arrow up", 3, false, {{{0, -h}, {0, h}}, {{-h, 0}, {0, h}}, {{0, h}, {h, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Stroke> strokes = marker_strokes(c.code, 2 * h);
    std::vector<Segment> drawn;
    for (const Stroke& s : strokes) {
      // A stroke of n points gives n - 1 segments; the count expected below is the sum over the
      // marker's strokes.
      for (std::size_t i = 1; i < s.size(); ++i) drawn.push_back({s[i - 1], s[i]});
      if (c.closed) {
        EXPECT_TRUE(near(s.front(), s.back())) << shown(drawn);
      }
    }
    EXPECT_EQ(drawn.size(), c.segments) << shown(drawn);
    for (const Segment& want : c.includes) {
      EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                              [&](const Segment& g) { return same_segment(g.from, g.to, want.from, want.to); }))
          << "(" << want.from.x << "," << want.from.y << ")-(" << want.to.x << "," << want.to.y << ") in "
          << shown(drawn);
    }
  }
}

// The limit counts the strokes that reach the surface: a drawing of exactly
// the limit is drawn, one more stroke is refused at its command's line.
TEST(RendererTest, StrokesUpToTheLimitAreDrawn) {
  for (const std::size_t strokes : {kMostStrokes, kMostStrokes + 1}) {
    SCOPED_TRACE(strokes);
    LineCommand zigzag;
    // One point more than strokes, since the first only places the pen. The points alternate
    // between (1, 1) and (1, 2), inside the page, so clipping removes none and each step counts.
    for (std::size_t i = 0; i <= strokes; ++i) zigzag.points.push_back({1, i % 2 ? 2.0 : 1.0});
    PlotFile plot;
    plot.file_name = "t.plt";
    // The numbers 1 and 2 are the commands' file lines; the 2 comes back in the error text as
    // "t.plt:2".
    plot.commands = {{1, PlotsCommand{4, 4}}, {2, zigzag}};
    RecordingSurface surface;
    if (strokes == kMostStrokes) {
      render_plot(plot, font(), surface);
      EXPECT_EQ(surface.segments.size(), strokes);
      EXPECT_TRUE(surface.ended);
    } else {
      try {
        render_plot(plot, font(), surface);
        ADD_FAILURE() << "drawn";
      } catch (const PlotFileError& e) {
        EXPECT_EQ(std::string(e.what()), "t.plt:2: the drawing passes 1000000 strokes here, more than cmnview draws");
      }
      // The refusal comes after the permitted strokes have been passed on, so the surface is left
      // with a partial drawing.
      EXPECT_EQ(surface.segments.size(), kMostStrokes);
    }
  }
}

TEST(RendererTest, AStopRequestEndsTheDrawing) {
  // Must come before the raise: without a handler SIGTERM would end the test process.
  cmn::install_stop_handlers();
  std::raise(SIGTERM);
  EXPECT_THROW(render({"PLOT, 1 , 1 , 3 ", "PLOT, 2 , 2 , 2 "}), RunStopped);
  // The request outlives the exception, and a drawing made while it stands is stopped too. The
  // render below shows that clearing it is enough to draw again.
  cmn::clear_stop_request();
  EXPECT_EQ(render({"PLOT, 1 , 1 , 3 ", "PLOT, 2 , 2 , 2 "}).segments.size(), 1u);
}

}  // namespace
}  // namespace cmnview
