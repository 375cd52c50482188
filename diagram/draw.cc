/*
 * Turns a finished Layout into shapes, texts and named groups on a DrawingSurface. Positions are
 * worked out in millimetres with y downward, and Pen converts them to inches with y upward as the
 * last step. draw_diagram first sorts the texts by the part they belong to, then draws the depth
 * and age axes, the strips, the dendrogram and the zones, each in its own group. The table and
 * options must be those the layout was made from, because strips and row order are indexes into
 * that table.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include "common/code_page.h"
#include "common/utf8.h"
#include "diagram/diagram.h"
#include "viewer/stroke_font.h"

namespace diagram {
namespace {

using cmnview::kMillimetresPerInch;
using cmnview::Point;
using cmnview::ShapeStyle;

constexpr double kCurveWidth = 0.3;
constexpr double kAxisWidth = 0.2;
constexpr double kZoneWidth = 0.25;
constexpr double kSilhouetteGrey = 0.45;
// The lighter of the two greys, so that the exaggerated shape stays apart from a plain silhouette
// drawn over it.
constexpr double kExaggerationGrey = 0.85;
constexpr double kBarThickness = 0.5;  // mm
constexpr double kPointRadius = 0.5;
// The shift to the right per unit of height: a point 3 mm above the base line moves 0.6 mm.
constexpr double kItalicSlant = 0.2;

// Keeps a reference to the surface, which must outlive it. Text is drawn as strokes when that face
// is asked for or when the surface cannot draw text itself.
class Pen {
 public:
  Pen(cmnview::DrawingSurface& surface, double page_height, Face face)
      : surface_(surface),
        page_height_(page_height),
        measure_(face),
        stroke_text_(face == Face::stroke || !surface.draws_text()) {}

  // Flips y about the page height. On a page 254 mm high, y = 25.4 becomes (254 - 25.4) / 25.4 = 9
  // inches from the bottom.
  Point at(double x, double y) const { return {x / kMillimetresPerInch, (page_height_ - y) / kMillimetresPerInch}; }

  // Converts the points only; the widths in the style go to the surface as they are.
  void shape(const std::vector<std::pair<double, double>>& mm, bool closed, const ShapeStyle& style,
             std::string_view kind) {
    points_.clear();
    for (const auto& [x, y] : mm) points_.push_back(at(x, y));
    surface_.draw_shape(points_, closed, style, kind);
  }

  void line(double x0, double y0, double x1, double y1, double width, std::string_view kind) {
    shape({{x0, y0}, {x1, y1}}, false, {0.0, width, std::nullopt}, kind);
  }

  void text(const PlacedText& t) {
    if (!stroke_text_) {
      surface_.draw_text(at(t.x, t.y), t.text, {t.points, t.angle, t.anchor, t.italic}, t.kind);
      return;
    }
    // The stroke font has no characters beyond Latin-1.
    std::string bytes;
    // next_utf8 moves i on, so the loop has no step of its own. Each character becomes one byte:
    // the minus sign U+2212 turns into a hyphen, and control characters or those past U+00FF into
    // a question mark.
    for (std::size_t i = 0; i < t.text.size();) {
      const char32_t c = cmn::next_utf8(t.text, i);
      bytes += c == 0x2212 ? '-' : c < 0x100 && c >= 0x20 ? static_cast<char>(c) : '?';
    }
    const double width = measure_.width(t.text, t.points);
    // The strokes are laid out from the start of the text, so the anchor becomes a shift along the
    // base line, made before turning. A middle anchor on a text 10 mm wide shifts it by -5.
    const double shift = t.anchor == cmnview::TextAnchor::start    ? 0
                         : t.anchor == cmnview::TextAnchor::middle ? -width / 2
                                                                   : -width;
    const double turn = t.angle * M_PI / 180;
    const double cos_a = std::cos(turn), sin_a = std::sin(turn);
    for (const cmnview::Stroke& s : font_.layout(bytes, measure_.cap_height(t.points))) {
      std::vector<std::pair<double, double>> mm;
      for (const Point p : s) {
        // Slant comes before the turn, so italics lean relative to their own base line. At 90
        // degrees a point with u = 4 and v = 1 lands 1 mm left of the anchor and 4 mm above it,
        // and the text climbs the page.
        const double u = p.x + shift + (t.italic ? p.y * kItalicSlant : 0), v = p.y;
        // Up the page is y downward.
        mm.push_back({t.x + u * cos_a - v * sin_a, t.y - (u * sin_a + v * cos_a)});
      }
      shape(mm, false, {0.0, kAxisWidth, std::nullopt}, t.kind);
    }
  }

  cmnview::DrawingSurface& surface() { return surface_; }

 private:
  cmnview::DrawingSurface& surface_;
  double page_height_;
  TextMeasure measure_;
  bool stroke_text_;
  cmnview::StrokeFont font_{cmn::CodePage::latin1};
  // Reused by each call of shape, which clears it first.
  std::vector<Point> points_;
};

// The runs of rows between gaps, each as (value, depth) pairs in row order.
std::vector<std::vector<std::pair<double, double>>> runs_of(const std::vector<double>& values,
                                                            const std::vector<double>& depths,
                                                            const std::vector<std::size_t>& order) {
  // Only the last run can be empty. A gap opens a new run only after a filled one, so 1, NaN, NaN,
  // 2 gives two runs, and a column of gaps gives none once the empty tail is dropped. draw_strip
  // relies on this when it takes a run's front and back.
  std::vector<std::vector<std::pair<double, double>>> runs(1);
  for (std::size_t r : order) {
    if (!std::isfinite(values[r])) {
      if (!runs.back().empty()) runs.emplace_back();
      continue;
    }
    runs.back().push_back({values[r], depths[r]});
  }
  if (runs.back().empty()) runs.pop_back();
  return runs;
}

void draw_strip(Pen& pen, const StripLayout& s, const Layout& layout, const DiagramTable& table,
                const DiagramOptions& options) {
  const auto runs = runs_of(table.columns[s.column], table.depth, layout.row_order);
  const double base_x = s.value(s.baseline);
  // Closes the curve against the baseline at the depths of its first and last row. The factor
  // stretches the distance from the baseline: with baseline 0, a value of 3 and factor 5 is drawn
  // at 15.
  auto silhouette = [&](const std::vector<std::pair<double, double>>& run, double factor, double grey) {
    std::vector<std::pair<double, double>> mm;
    mm.push_back({base_x, layout.depth(run.front().second)});
    for (const auto& [v, d] : run) {
      double x = s.value(s.baseline + (v - s.baseline) * factor);
      // Stretched values can leave the value scale, so they are held at the strip's edges to keep
      // them out of the neighbouring strips.
      if (factor != 1) x = std::clamp(x, s.left, s.left + s.width);
      mm.push_back({x, layout.depth(d)});
    }
    mm.push_back({base_x, layout.depth(run.back().second)});
    pen.shape(mm, true, {std::nullopt, 0, grey}, "fill");
  };
  // A pass of its own over all runs, so that the exaggerated shapes are drawn before any curve.
  if (options.exaggerate > 0) {
    for (const auto& run : runs) silhouette(run, options.exaggerate, kExaggerationGrey);
  }
  for (const auto& run : runs) {
    std::vector<std::pair<double, double>> mm;
    for (const auto& [v, d] : run) mm.push_back({s.value(v), layout.depth(d)});
    switch (s.style) {
      // Fills the shape, then falls into the line case, which draws the curve along its edge.
      case Style::silhouette: silhouette(run, 1, kSilhouetteGrey); [[fallthrough]];
      case Style::line:
        // A run of one row is a dot.
        if (mm.size() == 1) mm.push_back(mm.front());
        pen.shape(mm, false, {0.0, kCurveWidth, std::nullopt}, "curve");
        break;
      case Style::bars:
        // The bar is centred on the row's depth: at y = 20 it reaches from 19.75 to 20.25. It runs
        // from the baseline to the value, on whichever side that lies.
        for (const auto& [x, y] : mm) {
          pen.shape({{base_x, y - kBarThickness / 2},
                     {x, y - kBarThickness / 2},
                     {x, y + kBarThickness / 2},
                     {base_x, y + kBarThickness / 2}},
                    true, {std::nullopt, 0, 0.0}, "curve");
        }
        break;
      case Style::points:
        for (const auto& [x, y] : mm) {
          pen.shape({{x - kPointRadius, y}, {x, y - kPointRadius}, {x + kPointRadius, y}, {x, y + kPointRadius}}, true,
                    {std::nullopt, 0, 0.0}, "curve");
        }
        break;
    }
  }
  // The strip's own axes: the baseline down the strip, the value axis below.
  pen.line(base_x, layout.plot_top, base_x, layout.plot_bottom, kAxisWidth, "axis");
  pen.line(s.left, layout.plot_bottom, s.left + s.width, layout.plot_bottom, kAxisWidth, "axis");
  for (const Tick& t : s.ticks) {
    const double x = s.value(t.value);
    pen.line(x, layout.plot_bottom, x, layout.plot_bottom + kTickLength, kAxisWidth, "axis");
  }
}

void draw_dendrogram(Pen& pen, const Layout& layout, const DiagramTable& table, const DiagramOptions& options) {
  const Dendrogram& tree = *options.dendrogram;
  const std::size_t rows = layout.row_order.size();
  // Each cluster's depth (the middle of its two) and height.
  std::vector<std::pair<double, double>> at(rows + tree.merges.size());
  // Leaf k is the k-th row in drawing order, not row k of the table. With row_order 2, 0, 1, leaf
  // 0 stands at the depth of table row 2.
  for (std::size_t k = 0; k < rows; ++k) at[k] = {table.depth[layout.row_order[k]], 0};
  const double left = *layout.dendrogram_left;
  for (std::size_t m = 0; m < tree.merges.size(); ++m) {
    const auto& merge = tree.merges[m];
    // A merge may join only rows and clusters made before it. With 4 rows, merge 1 can name 0 to
    // 4; anything higher is skipped, which also keeps the lookups inside the vector.
    if (merge.left >= rows + m || merge.right >= rows + m) continue;
    const auto [d0, h0] = at[merge.left];
    const auto [d1, h1] = at[merge.right];
    const double x = layout.dendrogram_scale(merge.height);
    // A bracket from the first cluster's height out to the merge height, across to the other depth
    // and back. Clusters at depths 10 and 20 then continue as one at 15.
    pen.shape({{layout.dendrogram_scale(h0), layout.depth(d0)},
               {x, layout.depth(d0)},
               {x, layout.depth(d1)},
               {layout.dendrogram_scale(h1), layout.depth(d1)}},
              false, {0.0, kAxisWidth, std::nullopt}, "curve");
    at[rows + m] = {(d0 + d1) / 2, merge.height};
  }
  pen.line(left, layout.plot_bottom, left + layout.dendrogram_width, layout.plot_bottom, kAxisWidth, "axis");
  for (const Tick& t : layout.dendrogram_ticks) {
    const double x = layout.dendrogram_scale(t.value);
    pen.line(x, layout.plot_bottom, x, layout.plot_bottom + kTickLength, kAxisWidth, "axis");
  }
}

}  // namespace

void draw_diagram(const DiagramTable& table, const DiagramOptions& options, const Layout& layout,
                  cmnview::DrawingSurface& surface) {
  surface.begin_page(layout.page.width / kMillimetresPerInch, layout.page.height / kMillimetresPerInch);
  Pen pen(surface, layout.page.height, options.face);
  // Texts go with what they belong to: a strip's label and tick labels
  // into its group.
  std::vector<const PlacedText*> axis_texts, zone_texts, other_texts;
  // The extra last slot holds the dendrogram's texts.
  std::vector<std::vector<const PlacedText*>> strip_texts(layout.strips.size() + 1);
  // Each strip takes x from 1 mm left of its edge to 1 mm left of the next one, so a centred label
  // on the first tick is not lost to its neighbour. With strips at 30 and 50, x = 49.5 belongs to
  // the second. The last strip ends at right_edge, and an x outside them all gives the extra slot.
  auto strip_of = [&](double x) -> std::size_t {
    for (std::size_t c = 0; c < layout.strips.size(); ++c) {
      const StripLayout& s = layout.strips[c];
      const double next = c + 1 < layout.strips.size() ? layout.strips[c + 1].left : layout.right_edge + 1;
      if (x >= s.left - 1 && x < next - 1) return c;
    }
    return layout.strips.size();
  };
  for (const PlacedText& t : layout.texts) {
    // A value axis's labels stand under the tick marks; a depth label at
    // the deepest tick reaches only half its height below the plot.
    const bool below = t.kind == "axis" && t.y > layout.plot_bottom + kTickLength;
    if (t.kind == "label" || below) {
      // Labels are looked up 2 mm left of their anchor: one at 51.5 is sought at 49.5 and still
      // falls to a strip that begins at 50.
      const double x = t.kind == "label" ? t.x - 2 : t.x;
      std::size_t c = strip_of(x);
      // Overrides the strip found, since strip_of knows nothing of the dendrogram.
      if (layout.dendrogram_left && x >= *layout.dendrogram_left - 1) c = layout.strips.size();
      strip_texts[c].push_back(&t);
    } else if (t.kind == "axis") {
      axis_texts.push_back(&t);
    } else if (t.kind == "zone") {
      zone_texts.push_back(&t);
    } else {
      other_texts.push_back(&t);
    }
  }
  // Texts of other kinds are drawn first and stand outside any group.
  for (const PlacedText* t : other_texts) pen.text(*t);

  surface.open_group("depth axis", "axis");
  pen.line(layout.depth_axis_x, layout.plot_top, layout.depth_axis_x, layout.plot_bottom, kAxisWidth, "axis");
  for (const Tick& t : layout.depth_ticks) {
    const double y = layout.depth(t.value);
    pen.line(layout.depth_axis_x - kTickLength, y, layout.depth_axis_x, y, kAxisWidth, "axis");
  }
  if (layout.age_axis_x) {
    pen.line(*layout.age_axis_x, layout.plot_top, *layout.age_axis_x, layout.plot_bottom, kAxisWidth, "axis");
    for (const auto& [depth, tick] : layout.age_ticks) {
      const double y = layout.depth(depth);
      pen.line(*layout.age_axis_x - kTickLength, y, *layout.age_axis_x, y, kAxisWidth, "axis");
    }
  }
  for (const PlacedText* t : axis_texts) pen.text(*t);
  surface.close_group();

  for (std::size_t c = 0; c < layout.strips.size(); ++c) {
    // c counts strips, while the name comes from the table column the strip shows, so the two
    // indexes must not be mixed.
    surface.open_group(table.names[layout.strips[c].column], "strip");
    draw_strip(pen, layout.strips[c], layout, table, options);
    for (const PlacedText* t : strip_texts[c]) pen.text(*t);
    surface.close_group();
  }
  if (options.dendrogram) {
    surface.open_group(options.dendrogram_label, "strip");
    draw_dendrogram(pen, layout, table, options);
    for (const PlacedText* t : strip_texts.back()) pen.text(*t);
    surface.close_group();
  }
  if (!layout.zone_lines.empty() || !zone_texts.empty()) {
    surface.open_group("zones", "zone");
    // Zone lines run across the dendrogram too when there is one. They start at the first strip,
    // so a layout with zone lines must have at least one strip.
    const double right = layout.dendrogram_left ? *layout.dendrogram_left + layout.dendrogram_width : layout.right_edge;
    for (const auto& [y, zone] : layout.zone_lines) {
      pen.line(layout.strips.front().left, y, right, y, kZoneWidth, "zone");
    }
    for (const PlacedText* t : zone_texts) pen.text(*t);
    surface.close_group();
  }
  surface.end_page();
}

}  // namespace diagram
