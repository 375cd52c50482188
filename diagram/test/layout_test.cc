#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "diagram/diagram.h"
#include "diagram/test/recording_surface.h"
#include "viewer/hpgl_surface.h"

namespace diagram {
namespace {

using cmnview::Point;

constexpr double kTolerance = 0.01;  // mm

enum class Special { none, constant, missing, negative, near_float_max, subnormal, infinite, gaps };

// A table of `rows` rows and `columns` columns whose values differ in their
// last bits (a curve drawn from fewer digits lands elsewhere), with columns
// of the special kinds listed first.
DiagramTable generated(std::size_t rows, std::size_t columns, std::vector<Special> specials = {}) {
  DiagramTable t;
  for (std::size_t r = 0; r < rows; ++r) t.depth.push_back(1.25 + static_cast<double>(r) * 0.5);
  for (std::size_t c = 0; c < columns; ++c) {
    const Special kind = c < specials.size() ? specials[c] : Special::none;
    t.names.push_back("Column " + std::to_string(c + 1));
    std::vector<double> v(rows);
    for (std::size_t r = 0; r < rows; ++r) {
      const double wave = std::sin(static_cast<double>(r * (c + 3)) * 0.37) * 0.5 + 0.5;
      switch (kind) {
        case Special::none: v[r] = 7.79 + wave * 0.01 + 1e-7 * static_cast<double>(c); break;
        case Special::constant: v[r] = 42.125; break;
        case Special::missing: v[r] = std::nan(""); break;
        case Special::negative: v[r] = -29.9 + wave * 3.9; break;
        case Special::near_float_max: v[r] = FLT_MAX * (0.9 + 0.1 * wave); break;
        case Special::subnormal: v[r] = 4.9e-324 * std::floor(1 + 1000 * wave); break;
        case Special::infinite: v[r] = r % 5 == 1 ? (r % 2 ? INFINITY : -INFINITY) : wave * 74; break;
        case Special::gaps: v[r] = r % 7 == 3 || r % 7 == 4 ? std::nan("") : wave * 12; break;
      }
    }
    t.columns.push_back(std::move(v));
  }
  return t;
}

// Each strip's curves lie at their values and depths on the strip's value
// axis and the depth axis, both linear between their ends, the values taken
// at full precision; the axes' ticks and labels stand where those scales put
// their values.
void expect_curves_exact(const DiagramTable& table, const Layout& layout, const RecordingSurface& surface) {
  EXPECT_NEAR(surface.width(), layout.page.width, 1e-9);
  EXPECT_NEAR(surface.height(), layout.page.height, 1e-9);
  EXPECT_TRUE(surface.ended());
  const double dlo = layout.depth.value_low, dhi = layout.depth.value_high;
  // Depth ticks point left from the axis, at their depths.
  std::vector<std::pair<double, double>> depth_marks;
  for (const auto& shape : surface.shapes) {
    if (shape.group == "depth axis" && shape.points.size() == 2 && shape.points[0].y == shape.points[1].y) {
      depth_marks.push_back({shape.points[0].x, shape.points[0].y});
      EXPECT_EQ(shape.points[1].x, layout.depth_axis_x);
    }
  }
  ASSERT_EQ(depth_marks.size(), layout.depth_ticks.size());
  for (std::size_t i = 0; i < depth_marks.size(); ++i) {
    EXPECT_LT(depth_marks[i].first, layout.depth_axis_x);
    EXPECT_NEAR(
        depth_marks[i].second,
        layout.plot_top + (layout.depth_ticks[i].value - dlo) / (dhi - dlo) * (layout.plot_bottom - layout.plot_top),
        kTolerance);
  }
  for (const StripLayout& s : layout.strips) {
    const std::string& name = table.names[s.column];
    SCOPED_TRACE("column " + name);
    const double lo = s.value.value_low, hi = s.value.value_high;
    const auto x_of = [&](double v) { return s.left + (v - lo) / (hi - lo) * s.width; };
    const auto y_of = [&](double d) {
      return layout.plot_top + (d - dlo) / (dhi - dlo) * (layout.plot_bottom - layout.plot_top);
    };
    // The runs between gaps, in row order.
    std::vector<std::vector<Point>> expected(1);
    for (std::size_t r : layout.row_order) {
      const double v = table.columns[s.column][r];
      if (!std::isfinite(v)) {
        if (!expected.back().empty()) expected.emplace_back();
        continue;
      }
      EXPECT_LE(lo, v);
      EXPECT_GE(hi, v);
      expected.back().push_back({x_of(v), y_of(table.depth[r])});
    }
    if (expected.back().empty()) expected.pop_back();
    std::vector<const RecordingSurface::Shape*> curves;
    for (const auto& shape : surface.shapes) {
      if (shape.group == name && shape.kind == "curve") curves.push_back(&shape);
    }
    // Silhouettes and their exaggeration stay within the strip, stand on its
    // baseline and reach down one run of rows, a point at each.
    for (const auto& shape : surface.shapes) {
      if (shape.group != name || shape.kind != "fill") continue;
      for (Point p : shape.points) {
        EXPECT_GE(p.x, s.left - kTolerance);
        EXPECT_LE(p.x, s.left + s.width + kTolerance);
      }
      ASSERT_GE(shape.points.size(), 3u);
      EXPECT_NEAR(shape.points.front().x, x_of(s.baseline), kTolerance);
      EXPECT_NEAR(shape.points.back().x, x_of(s.baseline), kTolerance);
      const bool along_a_run = std::any_of(expected.begin(), expected.end(), [&](const std::vector<Point>& run) {
        if (run.size() + 2 != shape.points.size()) return false;
        for (std::size_t i = 0; i < run.size(); ++i) {
          if (std::abs(shape.points[i + 1].y - run[i].y) > kTolerance) return false;
        }
        return std::abs(shape.points.front().y - run.front().y) <= kTolerance &&
               std::abs(shape.points.back().y - run.back().y) <= kTolerance;
      });
      EXPECT_TRUE(along_a_run) << "a fill of " << shape.points.size() << " points follows no run of rows";
    }
    if (s.style == Style::bars || s.style == Style::points) {
      // A shape a row: a bar from the baseline to the value, its middle at
      // the row's depth; a mark centred on the value and depth.
      std::vector<Point> rows;
      for (const auto& run : expected) rows.insert(rows.end(), run.begin(), run.end());
      ASSERT_EQ(curves.size(), rows.size());
      for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& p = curves[k]->points;
        ASSERT_EQ(p.size(), 4u);
        EXPECT_TRUE(curves[k]->closed);
        double x_low = INFINITY, x_high = -INFINITY, y_low = INFINITY, y_high = -INFINITY;
        for (Point q : p) {
          x_low = std::min(x_low, q.x), x_high = std::max(x_high, q.x);
          y_low = std::min(y_low, q.y), y_high = std::max(y_high, q.y);
        }
        EXPECT_NEAR((y_low + y_high) / 2, rows[k].y, kTolerance) << "row " << k;
        EXPECT_GT(y_high - y_low, 0.1) << "row " << k;
        if (s.style == Style::points) {
          EXPECT_NEAR((x_low + x_high) / 2, rows[k].x, kTolerance) << "row " << k;
          continue;
        }
        EXPECT_NEAR(std::min(x_low, x_high), std::min(x_of(s.baseline), rows[k].x), kTolerance) << "row " << k;
        EXPECT_NEAR(std::max(x_low, x_high), std::max(x_of(s.baseline), rows[k].x), kTolerance) << "row " << k;
        // A rectangle: two corners on each of its two levels.
        for (Point q : p) EXPECT_TRUE(std::abs(q.y - y_low) <= 1e-9 || std::abs(q.y - y_high) <= 1e-9);
        EXPECT_EQ(std::count_if(p.begin(), p.end(), [&](Point q) { return std::abs(q.y - y_low) <= 1e-9; }), 2);
      }
    } else {
      ASSERT_EQ(curves.size(), expected.size());
    }
    for (std::size_t k = 0; k < curves.size() && s.style != Style::bars && s.style != Style::points; ++k) {
      std::vector<Point> want = expected[k];
      if (want.size() == 1) want.push_back(want.front());  // a run of one row is a dot
      ASSERT_EQ(curves[k]->points.size(), want.size()) << "run " << k;
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(curves[k]->points[i].x, want[i].x, kTolerance) << "run " << k << " point " << i;
        EXPECT_NEAR(curves[k]->points[i].y, want[i].y, kTolerance) << "run " << k << " point " << i;
        EXPECT_GE(curves[k]->points[i].x, s.left - kTolerance);
        EXPECT_LE(curves[k]->points[i].x, s.left + s.width + kTolerance);
      }
    }
    // Tick marks hang below the plot at the ticks' values; each label stands
    // centred on its tick and says its value.
    std::vector<double> marks;
    for (const auto& shape : surface.shapes) {
      if (shape.group == name && shape.kind == "axis" && shape.points.size() == 2 &&
          shape.points[0].x == shape.points[1].x && shape.points[0].y >= layout.plot_bottom - 1e-9 &&
          shape.points[1].y != shape.points[0].y) {
        EXPECT_GT(shape.points[1].y, layout.plot_bottom);  // hanging below the plot
        marks.push_back(shape.points[0].x);
      }
    }
    ASSERT_EQ(marks.size(), s.ticks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_NEAR(marks[i], x_of(s.ticks[i].value), kTolerance);
    int labels = 0;
    for (const auto& text : surface.texts) {
      if (text.group != name || text.kind != "axis") continue;
      ++labels;
      std::string t = text.text;
      if (t.rfind("\u2212", 0) == 0) t = "-" + t.substr(3);
      EXPECT_NEAR(text.at.x, x_of(std::strtod(t.c_str(), nullptr)), kTolerance) << text.text;
    }
    EXPECT_GE(labels, 1) << "a strip without a labelled tick";
  }
}

struct GeometryCase {
  const char* what;
  std::size_t rows, columns;
  std::vector<Special> specials;
  Widths widths;
  Style style;
};

TEST(DiagramGeometry, EveryPointAtItsValueAndDepth) {
  using enum Special;
  const GeometryCase cases[] = {
      {"one row", 1, 1, {}, Widths::range, Style::line},
      {"two rows", 2, 2, {}, Widths::range, Style::silhouette},
      {"200 rows of every kind of column",
       200,
       9,
       {constant, missing, negative, near_float_max, subnormal, infinite, gaps},
       Widths::range,
       Style::line},
      {"200 rows from zero", 200, 4, {gaps, negative, constant}, Widths::equal, Style::silhouette},
      {"10,000 rows", 10000, 3, {gaps}, Widths::range, Style::line},
      {"100 columns of percentages", 40, 100, {gaps, missing, constant}, Widths::percent, Style::silhouette},
      {"bars, negative values among them", 30, 3, {negative, gaps}, Widths::range, Style::bars},
      {"points", 30, 2, {gaps}, Widths::range, Style::points},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DiagramTable table = generated(c.rows, c.columns, c.specials);
    DiagramOptions options;
    options.widths = c.widths;
    options.styles.assign(c.columns, c.style);
    options.exaggerate = c.style == Style::silhouette ? 5 : 0;
    const Layout layout = lay_out(table, options);
    RecordingSurface surface;
    draw_diagram(table, options, layout, surface);
    expect_curves_exact(table, layout, surface);
  }
}

// The corners of a text's box from the compiled widths, in page millimetres.
std::array<Point, 4> box_of(const RecordingSurface::Text& t, const TextMeasure& measure) {
  const double w = measure.width(t.text, t.style.size_points);
  const double a = measure.ascent(t.style.size_points), d = measure.descent(t.style.size_points);
  const double from = t.style.anchor == cmnview::TextAnchor::start    ? 0
                      : t.style.anchor == cmnview::TextAnchor::middle ? -w / 2
                                                                      : -w;
  const double turn = t.style.angle_degrees * M_PI / 180;
  std::array<Point, 4> corners;
  const std::array<Point, 4> local = {Point{from, -d}, Point{from + w, -d}, Point{from + w, a}, Point{from, a}};
  for (std::size_t i = 0; i < 4; ++i) {
    // Up the page is y downward.
    corners[i] = {t.at.x + local[i].x * std::cos(turn) - local[i].y * std::sin(turn),
                  t.at.y - (local[i].x * std::sin(turn) + local[i].y * std::cos(turn))};
  }
  return corners;
}

bool boxes_meet(const std::array<Point, 4>& a, const std::array<Point, 4>& b) {
  for (const auto* box : {&a, &b}) {
    for (std::size_t i = 0; i < 4; ++i) {
      const Point p = (*box)[i], q = (*box)[(i + 1) % 4];
      const double nx = -(q.y - p.y), ny = q.x - p.x;
      double amin = INFINITY, amax = -INFINITY, bmin = INFINITY, bmax = -INFINITY;
      for (Point c : a) amin = std::min(amin, c.x * nx + c.y * ny), amax = std::max(amax, c.x * nx + c.y * ny);
      for (Point c : b) bmin = std::min(bmin, c.x * nx + c.y * ny), bmax = std::max(bmax, c.x * nx + c.y * ny);
      const double scale = std::hypot(nx, ny);
      if (amax <= bmin + 1e-6 * scale || bmax <= amin + 1e-6 * scale) return false;
    }
  }
  return true;
}

struct TextCase {
  const char* what;
  int angle;
  Widths widths;
  bool page;
  bool right_of_the_strips = true;  // zone names and a dendrogram
};

// On the largest table, with every kind of text there is: no text meets
// another, none leaves the page.
TEST(DiagramText, NoTextMeetsAnotherOrLeavesThePage) {
  const TextCase cases[] = {
      {"90 degrees, percentages", 90, Widths::percent, false},
      {"45 degrees, ranges", 45, Widths::range, false},
      {"45 degrees on a fixed page", 45, Widths::percent, true},
      {"45 degrees, the last label the rightmost text", 45, Widths::range, false, false},
  };
  DiagramTable table = generated(10000, 100, {Special::gaps, Special::missing, Special::negative});
  for (std::size_t c = 0; c < table.names.size(); ++c) {
    table.names[c] = std::string(c % 3 == 0 ? "Pinus sylvestris type " : "Alnus ") + std::to_string(c + 1);
    // Units lengthen the labels they follow.
    table.units.push_back(c % 4 == 1 ? "%" : c % 4 == 2 ? "grains cm⁻² yr⁻¹" : "");
  }
  // A label that, turned, reaches far beyond its strip.
  table.names.back() = "Sphagnum magellanicum and the other peat mosses";
  for (std::size_t r = 0; r < table.depth.size(); ++r) table.age.push_back(1800 + 3.5 * static_cast<double>(r));
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    DiagramOptions options;
    options.widths = c.widths;
    options.label_angle = c.angle;
    options.title = "A core of a hundred columns";
    options.depth_label = "Depth (cm)";
    options.groups = {{"Trees and shrubs of the wet woodland", 0, 1}, {"Herbs", 2, 3}, {"Aquatics", 4, 99}};
    if (c.right_of_the_strips) {
      options.zones = {
          {"LPAZ 1", 1.25, 1000}, {"LPAZ 2", 1000, 1000.5}, {"LPAZ 3", 1000.5, 1001}, {"LPAZ 4", 1001, 5000}};
    }
    if (c.page) options.page = PageSize{700, 297};
    // A dendrogram of the rows joined one after another, its heights rising.
    Dendrogram tree;
    const std::size_t rows = table.depth.size();
    for (std::size_t m = 0; m + 1 < rows; ++m) tree.merges.push_back({m == 0 ? 0 : rows + m - 1, m + 1, 0.5 * m});
    if (c.right_of_the_strips) options.dendrogram = tree;
    const Layout layout = lay_out(table, options);
    RecordingSurface surface;
    draw_diagram(table, options, layout, surface);
    const TextMeasure measure(Face::sans);
    std::vector<std::array<Point, 4>> boxes;
    for (const auto& t : surface.texts) boxes.push_back(box_of(t, measure));
    ASSERT_GT(boxes.size(), 200u);
    // Nothing within a few millimetres of the page's edges, where a printer cannot reach.
    constexpr double kEdge = 3;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // The depth and age axes' texts stand left of the depth axis, clear of the strips.
      if (surface.texts[i].group == "depth axis") {
        for (Point p : boxes[i]) EXPECT_LE(p.x, layout.depth_axis_x) << surface.texts[i].text;
      }
      for (Point p : boxes[i]) {
        EXPECT_GE(p.x, kEdge) << surface.texts[i].text;
        EXPECT_LE(p.x, surface.width() - kEdge) << surface.texts[i].text;
        EXPECT_GE(p.y, kEdge) << surface.texts[i].text;
        EXPECT_LE(p.y, surface.height() - kEdge) << surface.texts[i].text;
      }
      // Zone names go with the zones; the title and the group headers with no strip.
      const auto& t = surface.texts[i];
      // A column's label stands over its own strip, from its left edge.
      if (t.kind == "label" && t.group != "CONISS") {
        const auto strip = std::find_if(layout.strips.begin(), layout.strips.end(),
                                        [&](const StripLayout& st) { return table.names[st.column] == t.group; });
        ASSERT_NE(strip, layout.strips.end()) << t.group;
        double left = INFINITY;
        for (Point p : boxes[i]) left = std::min(left, p.x);
        EXPECT_NEAR(left, strip->left, 0.5) << t.text;
      }
      // A value axis's labels stand below the plot.
      if (t.kind == "axis" && t.group != "depth axis") {
        for (Point p : boxes[i]) EXPECT_GT(p.y, layout.plot_bottom) << t.text;
      }
      const char* group = t.kind == "zone" ? "zones" : t.kind == "title" || t.kind == "group" ? "" : nullptr;
      if (group != nullptr) {
        EXPECT_EQ(t.group, group) << t.text;
      }
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        EXPECT_FALSE(boxes_meet(boxes[i], boxes[j])) << surface.texts[i].text << " meets " << surface.texts[j].text;
      }
    }
  }
}

struct RefusalCase {
  const char* what;
  void (*change)(DiagramTable&, DiagramOptions&);
  const char* refusal;  // nothing: drawn, with the warning
  const char* warning;
};

TEST(DiagramRefusals, WhatWouldMisleadIsRefusedOrSaid) {
  const RefusalCase cases[] = {
      {"depths that turn back", [](DiagramTable& t, DiagramOptions&) { t.depth[3] = 0; },
       "the depths turn back at row 4 (0 after 2.25)", nullptr},
      {"depths that turn back, sorted", [](DiagramTable& t, DiagramOptions& o) { t.depth[3] = 0, o.sort = true; },
       nullptr, nullptr},
      {"a row without depth", [](DiagramTable& t, DiagramOptions&) { t.depth[1] = std::nan(""); }, "row 2 has no depth",
       nullptr},
      {"ages that turn back", [](DiagramTable& t, DiagramOptions&) { t.age = {1, 2, 3, 2.5, 5, 6, 7, 8}; },
       "the ages turn back at row 4", nullptr},
      {"no column", [](DiagramTable& t, DiagramOptions&) { t.columns.clear(), t.names.clear(); }, "no column to draw",
       nullptr},
      {"no row",
       [](DiagramTable& t, DiagramOptions&) {
         t.depth.clear();
         for (auto& c : t.columns) c.clear();
       },
       "has no row", nullptr},
      {"a page too narrow",
       [](DiagramTable&, DiagramOptions& o) {
         o.page = PageSize{40, 200};
       },
       "a page 40 mm wide fits 2 of the 5 columns at the least strip width of 3 mm", nullptr},
      {"a page too low",
       [](DiagramTable&, DiagramOptions& o) {
         o.page = PageSize{200, 40};
       },
       "a page 40 mm high leaves the strips no room", nullptr},
      {"a column with no value",
       [](DiagramTable& t, DiagramOptions&) { t.columns[2].assign(t.depth.size(), std::nan("")); }, nullptr,
       "column Column 3 has no value"},
      {"an infinite cell", [](DiagramTable& t, DiagramOptions&) { t.columns[1][4] = -INFINITY; }, nullptr,
       "column Column 2, row 5: -infinity is drawn as a gap"},
      {"a zone beyond the depths",
       [](DiagramTable&, DiagramOptions& o) {
         o.zones = {{"Z9", 2, 40}};
       },
       nullptr, "zone Z9 (2 to 40) lies beyond the depths 1.25 to 4.75"},
      {"a group of one column",
       [](DiagramTable&, DiagramOptions& o) {
         o.groups = {{"Trees", 1, 1}};
       },
       nullptr, nullptr},
      {"a group beyond the columns",
       [](DiagramTable&, DiagramOptions& o) {
         o.groups = {{"Herbs", 3, 5}};
       },
       "group Herbs is not within the columns", nullptr},
      {"a label cut by the page",
       [](DiagramTable& t, DiagramOptions& o) {
         t.names[0] = std::string(300, 'x');
         o.page = PageSize{200, 200};
       },
       nullptr, "its label is cut to fit the page"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    DiagramTable table = generated(8, 5);
    DiagramOptions options;
    c.change(table, options);
    if (c.refusal) {
      try {
        lay_out(table, options);
        ADD_FAILURE() << "drawn";
      } catch (const DiagramError& e) {
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
      }
      continue;
    }
    const Layout layout = lay_out(table, options);
    if (!c.warning) {
      EXPECT_TRUE(layout.warnings.empty());
      continue;
    }
    ASSERT_EQ(layout.warnings.size(), 1u);
    EXPECT_NE(layout.warnings[0].find(c.warning), std::string::npos) << layout.warnings[0];
  }
}

TEST(AgesAt, LinearBetweenTheRowsAndRefusedWhereTheyTurnBack) {
  const std::vector<double> ages = ages_at({0, 5, 10, 15, 30}, {0, 10, 20}, {100, 200, 400});
  EXPECT_EQ(ages[0], 100);
  EXPECT_EQ(ages[1], 150);
  EXPECT_EQ(ages[2], 200);
  EXPECT_EQ(ages[3], 300);
  EXPECT_TRUE(std::isnan(ages[4]));
  EXPECT_THROW(ages_at({1}, {0, 10, 20}, {100, 300, 200}), DiagramError);
  EXPECT_THROW(ages_at({1}, {0, 10, 5}, {100, 200, 300}), DiagramError);
  EXPECT_THROW(ages_at({1}, {0, 10, 20}, {100, std::nan(""), 300}), DiagramError);
  EXPECT_THROW(ages_at({1}, {std::nan(""), 10, 20}, {100, 200, 300}), DiagramError);
  EXPECT_THROW(ages_at({1}, {0, 10, 10}, {100, 200, 300}), DiagramError);
}

// The age axis: a tick at every round age within the rows' ages, each at
// the depth where the rows' age-depth line reaches it, for ages rising and
// falling with depth.
TEST(DiagramAgeAxis, EachRoundAgeWhereTheRowsReachIt) {
  for (const double direction : {1.0, -1.0}) {
    SCOPED_TRACE(direction > 0 ? "rising" : "falling");
    DiagramTable table = generated(50, 2);
    // Ages a whole 10 apart, some rows' ages a tick's own value, bent in the middle.
    for (std::size_t r = 0; r < 50; ++r) {
      table.age.push_back(5000 + direction * (r < 25 ? 10.0 * r : 250 + 40.0 * (r - 25)));
    }
    const Layout layout = lay_out(table, DiagramOptions{});
    RecordingSurface surface;
    draw_diagram(table, DiagramOptions{}, layout, surface);
    const double low = std::min(table.age.front(), table.age.back());
    const double high = std::max(table.age.front(), table.age.back());
    EXPECT_EQ(layout.age_ticks.size(), round_ticks(low, high).size());
    for (const auto& [depth, tick] : layout.age_ticks) {
      // The age on the line at that depth.
      std::size_t r = 0;
      while (r + 2 < table.depth.size() && table.depth[r + 1] < depth) ++r;
      const double f = (depth - table.depth[r]) / (table.depth[r + 1] - table.depth[r]);
      EXPECT_NEAR(table.age[r] + f * (table.age[r + 1] - table.age[r]), tick.value, 1e-6);
    }
    ASSERT_TRUE(layout.age_axis_x);
    int marks = 0;
    for (const auto& shape : surface.shapes) {
      if (shape.group != "depth axis" || shape.points.size() != 2 || shape.points[1].x != *layout.age_axis_x) continue;
      if (shape.points[0].y != shape.points[1].y) continue;
      EXPECT_NEAR(shape.points[0].y, layout.depth(layout.age_ticks[marks].first), kTolerance);
      ++marks;
    }
    EXPECT_EQ(marks, static_cast<int>(layout.age_ticks.size()));
  }
}

// A fixed page narrower than the table needs narrows the strips on their
// shared scale: still as wide as their maxima, the page filled.
TEST(DiagramPage, AFixedPageNarrowsPercentStripsInProportion) {
  DiagramTable table = generated(20, 12);
  for (std::size_t c = 0; c < 12; ++c) {
    for (double& v : table.columns[c]) v = v / 7.8 * (10.0 + 10.0 * static_cast<double>(c));
  }
  DiagramOptions options;
  options.widths = Widths::percent;
  const Layout natural = lay_out(table, options);
  options.page = PageSize{natural.page.width * 0.6, 200};
  const Layout narrow = lay_out(table, options);
  EXPECT_LE(narrow.right_edge, options.page->width - 7);
  EXPECT_GT(narrow.right_edge, options.page->width * 0.8);
  const double per_unit =
      narrow.strips.back().width / (narrow.strips.back().value.value_high - narrow.strips.back().value.value_low);
  for (const StripLayout& s : narrow.strips) {
    if (s.width <= options.min_strip_width) continue;
    EXPECT_NEAR(s.width, (s.value.value_high - s.value.value_low) * per_unit, 1e-9);
  }
}

// Where a surface has no text, the stroke font draws it where its box is:
// labels above the strips, depth labels left of their axis.
TEST(DiagramStrokeText, StrokesStayWhereTheTextsBoxesAre) {
  const DiagramTable table = generated(30, 4);
  DiagramOptions options;
  options.title = "Stroked";
  const Layout layout = lay_out(table, options);
  RecordingSurface surface(false);
  draw_diagram(table, options, layout, surface);
  EXPECT_TRUE(surface.texts.empty());
  int label_strokes = 0, depth_strokes = 0;
  for (const auto& shape : surface.shapes) {
    for (Point p : shape.points) {
      if (shape.kind == "label") {
        ++label_strokes;
        EXPECT_LT(p.y, layout.plot_top);
      }
      if (shape.kind == "axis" && shape.group == "depth axis" && shape.points.size() > 2) {
        ++depth_strokes;
        EXPECT_LT(p.x, layout.depth_axis_x);
      }
    }
  }
  EXPECT_GT(label_strokes, 0);
  EXPECT_GT(depth_strokes, 0);
}

// A pen plotter has no text: it is given every text as strokes.
TEST(DiagramStrokeText, APenSurfaceGetsTheTextAsStrokes) {
  const DiagramTable table = generated(10, 2);
  std::string bytes[2];
  for (int titled = 0; titled < 2; ++titled) {
    DiagramOptions options;
    if (titled) options.title = "A title";
    const Layout layout = lay_out(table, options);
    cmnview::HpglSurface surface;
    draw_diagram(table, options, layout, surface);
    bytes[titled] = surface.bytes();
  }
  // The title's seven characters are some twenty strokes more.
  EXPECT_GT(bytes[1].size(), bytes[0].size() + 200);
}

}  // namespace
}  // namespace diagram
