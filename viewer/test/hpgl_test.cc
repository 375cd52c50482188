/*
 * Renders short plot files to HPGL and compares the plotter program, as text or by its pen-down
 * coordinates. The command lines pass through parse_plot_file and render_plot into an HpglSurface,
 * whose bytes are the program. Coordinates come out as whole units, 1016 to the inch, so inches in
 * the commands can be checked against the numbers by hand. Where a full text would be too long to
 * spell out, the coordinate pairs are counted and held to the page instead.
 */
#include "viewer/hpgl_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/renderer.h"
#include "viewer/test/strip_plot_fixture.h"

namespace cmnview {
namespace {

// The font is built on the first call and shared by later ones, while each call gets a new
// surface, as the surface gathers the whole program. The name t.plt is only passed along with the
// text.
std::string hpgl_of(const std::vector<std::string>& lines) {
  static const StrokeFont font;
  HpglSurface surface;
  render_plot(parse_plot_file(test::plot_file_text(lines), "t.plt"), font, surface);
  return surface.bytes();
}

// Draws that follow one another share one PD, and each move with the pen up begins a new PU. 11 by
// 13 inches is 11176 by 13208 units, and the curve's last y, 2.0001 inches or 2032.1 units, rounds
// to 2032.
TEST(HpglTest, FrameAndCurveInPlotterUnits) {
  const std::string hpgl = hpgl_of({
      "PLOTS, 11 , 13 ",
      "PLOT, 0 , 0 , 3 ",
      "PLOT, 11 , 0 , 2 ",
      "PLOT, 11 , 13 , 2 ",
      "PLOT, 0 , 13 , 2 ",
      "PLOT, 0 , 0 , 2 ",
      "PLOT, 1 , 2 , 3 ",
      "PLOT, 9 , 2 , 2 ",
      "PLOT, 9 , 12 , 2 ",
      "PLOT, 1 , 12 , 2 ",
      "PLOT, 1 , 2 , 2 ",
      "LINE, 3 , 0 , 0 , .1 ",
      " 1.5 , 12 ",
      " 2.25 , 7.5 ",
      " 3 , 2.0001 ",
      "PLOT, 0 , 0 , 999 ",
  });
  EXPECT_EQ(hpgl,
            "IN;SP1;\n"
            "PU0,0;\n"
            "PD11176,0,11176,13208,0,13208,0,0;\n"
            "PU1016,2032;\n"
            "PD9144,2032,9144,12192,1016,12192,1016,2032;\n"
            "PU1524,12192;\n"
            "PD2286,7620,3048,2032;\n"
            "PU;SP0;\n");
}

TEST(HpglTest, LongStrokesAreSplitAndDotsKept) {
  std::vector<std::string> lines = {"PLOTS, 11 , 13 ", "LINE, 20 , 0 , 0 , .1 "};
  // A zigzag of 20 points: x grows by a quarter inch, 254 units, and y changes between 2 and 3
  // inches.
  for (int i = 0; i < 20; ++i) lines.push_back(test::printed_field(1 + i * 0.25) + "," + (i % 2 ? " 3 " : " 2 "));
  // A draw to the point where the pen already is makes a dot. It must survive although repeated
  // pairs are dropped elsewhere.
  lines.insert(lines.end(), {"PLOT, 5 , 5 , 3 ", "PLOT, 5 , 5 , 2 ", "PLOT, 0 , 0 , 999 "});
  const std::string hpgl = hpgl_of(lines);

  // The first PD holds 16 pairs, points 1 to 16, the last at 1016 + 16 * 254 = 5080. The stroke
  // then goes on in a second PD with no PU between, so the pen does not lift at the split.
  std::string first = "PU1016,2032;\nPD";
  for (int i = 1; i < 16; ++i)
    first += (i > 1 ? "," : "") + std::to_string(1016 + i * 254) + (i % 2 ? ",3048" : ",2032");
  first += "," + std::to_string(1016 + 16 * 254) + ",2032;\nPD";
  EXPECT_NE(hpgl.find(first), std::string::npos) << hpgl;
  EXPECT_NE(hpgl.find(";\nPU5080,5080;\nPD5080,5080;\nPU;SP0;\n"), std::string::npos) << hpgl;
}

// Pen-down pairs of a program, each checked to lie on the 11 by 13 inch page.
std::size_t pen_down_pairs_on_page(const std::string& hpgl) {
  std::size_t pairs = 0;
  std::size_t pos = 0;
  while (pos < hpgl.size()) {
    std::size_t end = hpgl.find(';', pos);
    if (end == std::string::npos) end = hpgl.size();
    std::string statement = hpgl.substr(pos, end - pos);
    pos = end + 1;
    // If only line breaks are left, the search finds nothing and the erase empties the statement,
    // which the next line then skips.
    statement.erase(0, statement.find_first_not_of('\n'));
    // Only PU and PD with coordinates go on; the closing PU, which has none, is passed over.
    if (statement.size() <= 2 || (statement.rfind("PU", 0) != 0 && statement.rfind("PD", 0) != 0)) continue;
    std::vector<long> numbers;
    for (std::size_t at = 2; at < statement.size();) {
      // After the last number there is no comma, so the end of the statement stands in for it, and
      // the step past it ends the loop.
      const std::size_t comma = std::min(statement.find(',', at), statement.size());
      numbers.push_back(std::stol(statement.substr(at, comma - at)));
      at = comma + 1;
    }
    EXPECT_EQ(numbers.size() % 2, 0u) << statement;
    // Even places are x, up to 11176, and odd ones y, up to 13208. Pen-up moves are checked too,
    // though only pen-down pairs are counted.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_GE(numbers[i], 0) << statement;
      EXPECT_LE(numbers[i], i % 2 ? 13208 : 11176) << statement;
    }
    if (statement[1] == 'D') pairs += numbers.size() / 2;
  }
  return pairs;
}

TEST(HpglTest, TextsAreStrokesOnThePage) {
  const std::string plot = test::strip_plot({});
  std::string without_texts;
  for (std::size_t pos = 0; pos < plot.size();) {
    // A last line without a line break gives the end of the text here, so it is kept whole and the
    // loop still ends.
    const std::size_t end = std::min(plot.find('\n', pos), plot.size() - 1) + 1;
    if (plot.compare(pos, 7, "SYMBOL,") != 0) without_texts += plot.substr(pos, end - pos);
    pos = end;
  }
  const auto program = [](const std::string& text) {
    static const StrokeFont font;
    HpglSurface surface;
    render_plot(parse_plot_file(text, "t.plt"), font, surface);
    return surface.bytes();
  };
  const std::size_t with = pen_down_pairs_on_page(program(plot));
  const std::size_t without = pen_down_pairs_on_page(program(without_texts));
  EXPECT_GT(without, 4u * 60u);  // the curves are there without the texts
  // Title, labels, ranges, ticks and names: some 70 characters of several strokes each.
  EXPECT_GT(with, without + 500);
}

// A new stroke is joined to the last by its rounded distance. 2.0002 inches is still unit 2032, so
// nothing is added; 2.0005 is unit 2033, next door, and the pen draws over to it; 2.002 is unit
// 2034, two away, and the pen lifts.
TEST(HpglTest, RoundsToTheNearestUnitAndRepeatsNoPair) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;  // between PLOTS and the closing PLOT
    std::string program;                // between IN;SP1; and PU;SP0;
  };
  const std::vector<Case> cases = {
      // 1.0005 inches are 1016.508 units.
      {"a half unit and more rounds up",
       {"PLOT, 1.0005 , 1 , 3 ", "PLOT, 2 , 1.0004 , 2 "},
       "PU1017,1016;\nPD2032,1016;\n"},
      {"and so in y", {"PLOT, 1 , 1.0005 , 3 ", "PLOT, 2 , 1.0009 , 2 "}, "PU1016,1017;\nPD2032,1017;\n"},
      {"a second draw within the same unit",
       {"PLOT, 1 , 1 , 3 ", "PLOT, 2 , 1 , 2 ", "PLOT, 2.0002 , 1.0002 , 2 "},
       "PU1016,1016;\nPD2032,1016;\n"},
      // Where two strokes meet within a unit the pen stays down.
      {"a stroke from within the unit where the last one ended",
       {"PLOT, 1 , 1 , 3 ", "PLOT, 2 , 1 , 2 ", "PLOT, 2.0002 , 1.0002 , 3 ", "PLOT, 3 , 1 , 2 "},
       "PU1016,1016;\nPD2032,1016;\nPD3048,1016;\n"},
      // 2.00049 inches are 2032.498 units, 2.0005 are 2032.508.
      {"a stroke from a hundredth of a unit away, in the next unit",
       {"PLOT, 1 , 1 , 3 ", "PLOT, 2.00049 , 1 , 2 ", "PLOT, 2.0005 , 1 , 3 ", "PLOT, 2.0005 , 3 , 2 "},
       "PU1016,1016;\nPD2032,1016;\nPD2033,1016,2033,3048;\n"},
      {"a stroke from two units away lifts the pen",
       {"PLOT, 1 , 1 , 3 ", "PLOT, 2 , 1 , 2 ", "PLOT, 2.002 , 1 , 3 ", "PLOT, 2.002 , 3 , 2 "},
       "PU1016,1016;\nPD2032,1016;\nPU2034,1016;\nPD2034,3048;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"PLOTS, 11 , 13 "};
    lines.insert(lines.end(), c.commands.begin(), c.commands.end());
    lines.push_back("PLOT, 0 , 0 , 999 ");
    EXPECT_EQ(hpgl_of(lines), "IN;SP1;\n" + c.program + "PU;SP0;\n");
  }
}

// A text turned up the page stands to the left of its start point, so one
// starting just past the right edge, by less than its height, is partly on
// the page and must not be passed over as wholly off it.
TEST(HpglTest, ATurnedTextJustPastTheEdgeIsDrawnOnThePage) {
  // The text starts at x = 11.05 with a height of 0.1, so turned by 90 degrees it covers 10.95 to
  // 11.05 and the page edge at 11 cuts it in half. The count also checks that what is drawn stops
  // at the edge.
  const std::string hpgl = hpgl_of({"PLOTS, 11 , 13 ", "SYMBOL, 0 , 11.05 , 5 , .1 , 90 ,HH", "PLOT, 0 , 0 , 999 "});
  EXPECT_GT(pen_down_pairs_on_page(hpgl), 2u) << hpgl;
}

}  // namespace
}  // namespace cmnview
