/*
 * Turns a table of columns measured against depth into a page layout in millimetres: one strip a
 * column, side by side on a shared depth axis, with ticks, labels, group headers, zones and
 * optional age axis and dendrogram. Nothing is drawn; the result is positions, scales, texts and
 * warnings gathered in one Layout. Bad input throws a DiagramError, while flaws that can still be
 * drawn become warnings. Horizontal positions are settled first, because headers and labels hang
 * on the strips, and the height of the texts then decides where the plot begins. Ages can come
 * from a separate age table, interpolated to the depths of the rows beforehand.
 */
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <tuple>

#include "diagram/diagram.h"

namespace diagram {
namespace {

constexpr double kMargin = 8;
constexpr double kPlotHeight = 160;
// On a fixed page the plot gets the height that is left over; below this many millimetres the
// layout is refused.
constexpr double kLeastPlotHeight = 20;
constexpr double kStripGap = 2;
constexpr double kStripWidth = 22;  // range and equal
// A strip running from 0 to 80 percent is therefore 40 mm wide, unless a fixed page forces a finer
// scale.
constexpr double kMillimetresPerPercent = 0.5;
constexpr double kTextGap = 0.8;  // between a tick and its label, and between texts side by side
constexpr double kDendrogramWidth = 30;
// Labels take at most this share of a fixed page's height; longer ones are cut.
constexpr double kLabelShareOfPage = 0.3;
// Counted for each column, so one bad column can't flood the warnings.
constexpr int kMostCellWarnings = 5;

constexpr double kTitlePoints = 10;
constexpr double kLabelPoints = 8;
constexpr double kGroupPoints = 8.5;
constexpr double kTickPoints = 6.5;
constexpr double kAxisTitlePoints = 8;
constexpr double kZonePoints = 7;

// Converts lengths along or across a 45 degree label into horizontal and vertical ones.
const double kSin45 = std::sqrt(0.5);

// Prints numbers for messages without trailing zeros, so 12.50 reads 12.5. Ten significant digits
// with sign, point and exponent stay well within the 32 bytes.
std::string number_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Where a column's values lie, and what they hold that is not drawn.
struct ColumnRange {
  double low = 0, high = 0;
  // False until a finite value is met; low and high then mean nothing and are both 0.
  bool any = false;
};

ColumnRange range_of(const std::vector<double>& values) {
  ColumnRange r;
  for (double v : values) {
    // NaN and both infinities are passed over, so one infinite cell can't stretch a scale without
    // end.
    if (!std::isfinite(v)) continue;
    if (!r.any) {
      r.low = r.high = v;
      r.any = true;
    } else {
      r.low = std::min(r.low, v);
      r.high = std::max(r.high, v);
    }
  }
  return r;
}

// An axis needs two ends apart: one value is drawn at the middle.
std::pair<double, double> spread(double low, double high) {
  if (low < high) return {low, high};
  // Widens by a tenth of the value each way: 50 alone gives 45 to 55, and -20 gives -22 to -18. A
  // tenth of 0 would still be no width, so 0 gives -1 to 1.
  const double d = low != 0 ? std::fabs(low) * 0.1 : 1;
  return {low - d, low + d};
}

struct Interval {
  double from = 0, to = 0;
};

bool overlaps_any(const std::vector<Interval>& placed, Interval i) {
  for (const Interval& p : placed) {
    // Intervals must stand kTextGap apart, not merely be disjoint. Beside one from 0 to 10, a text
    // starting at 10.5 counts as meeting it and one starting at 11 does not. The order of the
    // placed intervals doesn't matter.
    if (i.from < p.to + kTextGap && p.from < i.to + kTextGap) return true;
  }
  return false;
}

// Shortens the text from its end until it fits together with the ellipsis. The ellipsis is added
// in every case, so call this only for a text known to be too wide. If there is room for nothing,
// the ellipsis alone comes back, even where it is wider than the room.
std::string cut_to(const TextMeasure& measure, const std::string& text, double points, double room) {
  static const std::string kEllipsis = "\u2026";
  std::string cut = text;
  while (!cut.empty() && measure.width(cut + kEllipsis, points) > room) {
    // Whole UTF-8 characters only.
    do cut.pop_back();
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
    // The loop above stops at a lead byte once its continuation bytes are gone, and a lead byte
    // left alone would be broken UTF-8. For é, bytes C3 A9, the loop takes A9 and this line takes
    // C3.
    if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0) cut.pop_back();
  }
  return cut + kEllipsis;
}

// The depth at `age` on the piecewise linear age-depth line of the rows.
std::optional<double> depth_at_age(const std::vector<double>& depths, const std::vector<double>& ages, double age) {
  // Index of the last row that had an age. Rows without one are skipped, so the line runs straight
  // across them from one dated row to the next.
  std::optional<std::size_t> before;
  for (std::size_t i = 0; i < depths.size(); ++i) {
    if (!std::isfinite(ages[i])) continue;
    // An exact hit is answered here because the test below leaves out both ends. Where several
    // rows share the age, the first gives the depth.
    if (ages[i] == age) return depths[i];
    if (before) {
      const double a0 = ages[*before], a1 = ages[i];
      // Ages may rise or fall with depth, hence both tests. Being strict, they also guarantee that
      // a0 and a1 differ, so the division is sound. With age 100 at depth 10 and 300 at depth 20,
      // age 150 gives depth 12.5.
      if ((a0 < age && age < a1) || (a1 < age && age < a0)) {
        return depths[*before] + (age - a0) / (a1 - a0) * (depths[i] - depths[*before]);
      }
    }
    before = i;
  }
  // An age outside the dated rows has no depth: the line is not extended beyond its ends.
  return std::nullopt;
}

// The direction of a sequence: +1, -1, or 0 while all are equal; the first
// index where it turns back, if it does.
std::optional<std::size_t> turn_back(const std::vector<double>& values, const std::vector<std::size_t>& order) {
  // Stays inside the function: callers get only the position of the first step against it. Equal
  // neighbours and values that are not finite don't count as steps, so 1, 3, 3, 2 turns back at
  // position 3.
  int direction = 0;
  std::optional<double> last;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const double v = values[order[k]];
    if (!std::isfinite(v)) continue;
    if (last && v != *last) {
      const int d = v > *last ? 1 : -1;
      if (direction == 0) direction = d;
      // The position is one in `order`, not a row number. The first step only sets the direction,
      // so the position returned is at least 2 and callers may look at the one before it.
      if (d != direction) return k;
    }
    last = v;
  }
  return std::nullopt;
}

}  // namespace

// Gives one age for each depth, in the order of `depths`, which need not be sorted. The table is
// checked in full first, since the interpolation relies on depths that differ from row to row and
// run one way.
std::vector<double> ages_at(const std::vector<double>& depths, const std::vector<double>& table_depths,
                            const std::vector<double>& table_ages) {
  if (table_depths.size() != table_ages.size() || table_depths.size() < 2) {
    throw DiagramError("an age table needs at least two rows of a depth and an age");
  }
  // Table rows are walked as they stand, so positions from turn_back are row indices here.
  std::vector<std::size_t> order(table_depths.size());
  std::iota(order.begin(), order.end(), 0);
  for (std::size_t i = 0; i < table_depths.size(); ++i) {
    if (!std::isfinite(table_depths[i]) || !std::isfinite(table_ages[i])) {
      throw DiagramError("row " + std::to_string(i + 1) + " of the age table has no depth or no age");
    }
    // turn_back lets equal neighbours pass, but two equal depths would make the divisor below
    // zero. Comparing neighbours is enough, as a repeat further apart must turn back somewhere
    // between. Equal ages are allowed.
    if (i > 0 && table_depths[i] == table_depths[i - 1]) {
      throw DiagramError("the age table gives depth " + number_text(table_depths[i]) + " twice (rows " +
                         std::to_string(i) + " and " + std::to_string(i + 1) + ")");
    }
  }
  if (const auto k = turn_back(table_depths, order)) {
    throw DiagramError("the depths of the age table turn back at its row " + std::to_string(*k + 1) +
                       ": they must rise or fall throughout");
  }
  if (const auto k = turn_back(table_ages, order)) {
    throw DiagramError("the ages of the age table turn back at its row " + std::to_string(*k + 1) + " (" +
                       number_text(table_ages[*k]) + " after " + number_text(table_ages[*k - 1]) +
                       "): an age-depth line must rise or fall throughout");
  }
  // NaN stays for a depth outside the table, and for a depth that is itself NaN, as it fails every
  // comparison below.
  std::vector<double> ages(depths.size(), std::nan(""));
  for (std::size_t r = 0; r < depths.size(); ++r) {
    for (std::size_t i = 0; i + 1 < table_depths.size(); ++i) {
      const double d0 = table_depths[i], d1 = table_depths[i + 1];
      // Covers tables that rise and tables that fall. Both ends belong to the segment, so a depth
      // on an inner row fits two segments; they agree there, and the first is taken.
      if ((d0 <= depths[r] && depths[r] <= d1) || (d1 <= depths[r] && depths[r] <= d0)) {
        // With rows of depth 0, age 100 and depth 10, age 300, the depth 2.5 gives 100 + 0.25 *
        // 200 = 150.
        ages[r] = table_ages[i] + (depths[r] - d0) / (d1 - d0) * (table_ages[i + 1] - table_ages[i]);
        break;
      }
    }
  }
  return ages;
}

// Validates everything first, then works from left to right and from top to bottom. The steps lean
// on each other: value scales give strip widths, widths give positions, positions place headers
// and labels, and those give the top of the plot. Vertical positions grow downwards.
Layout lay_out(const DiagramTable& table, const DiagramOptions& options) {
  Layout layout;
  const std::size_t rows = table.depth.size();
  const std::size_t columns = table.columns.size();
  if (columns == 0) throw DiagramError("the table has no column to draw");
  if (rows == 0) throw DiagramError("the table has no row");
  if (table.names.size() != columns) throw DiagramError("the table has not one name for each column");
  for (std::size_t c = 0; c < columns; ++c) {
    if (table.columns[c].size() != rows) throw DiagramError("column " + table.names[c] + " has not a value a row");
  }
  if (!table.age.empty() && table.age.size() != rows) throw DiagramError("the ages are not one a row");
  if (!options.styles.empty() && options.styles.size() != columns) {
    throw DiagramError("the styles are not one a column");
  }
  // Later code tests only for 90 and takes the geometry of 45 degrees otherwise, so another angle
  // must not get past here.
  if (options.label_angle != 90 && options.label_angle != 45) {
    throw DiagramError("labels stand at 90 or 45 degrees");
  }
  // 0 means no exaggeration. NaN fails both comparisons and is refused too.
  if (!(options.exaggerate == 0 || (options.exaggerate > 1 && std::isfinite(options.exaggerate)))) {
    throw DiagramError("an exaggeration is a factor above 1");
  }
  const TextMeasure measure(options.face);

  // Rows: every one needs its depth, and the depths go one way.
  for (std::size_t r = 0; r < rows; ++r) {
    // Must come before the sort: a NaN depth would break the ordering that std::stable_sort
    // requires.
    if (!std::isfinite(table.depth[r])) {
      throw DiagramError("row " + std::to_string(r + 1) + " has no depth");
    }
  }
  layout.row_order.resize(rows);
  std::iota(layout.row_order.begin(), layout.row_order.end(), 0);
  // Rows of equal depth keep the order they have in the table.
  if (options.sort) {
    std::stable_sort(layout.row_order.begin(), layout.row_order.end(),
                     [&](std::size_t a, std::size_t b) { return table.depth[a] < table.depth[b]; });
  } else if (const auto k = turn_back(table.depth, layout.row_order)) {
    // row_order is still the identity on this branch, so the position is the row itself. In the
    // age check below the rows may be sorted, and the position has to go through row_order.
    throw DiagramError("the depths turn back at row " + std::to_string(*k + 1) + " (" + number_text(table.depth[*k]) +
                       " after " + number_text(table.depth[*k - 1]) +
                       "): the curves would run back over themselves; --sort draws the rows in depth order");
  }
  if (!table.age.empty()) {
    if (const auto k = turn_back(table.age, layout.row_order)) {
      const std::size_t r = layout.row_order[*k];
      throw DiagramError("the ages turn back at row " + std::to_string(r + 1) + " (depth " +
                         number_text(table.depth[r]) + ", age " + number_text(table.age[r]) +
                         "): an age axis needs ages that rise or fall with depth");
    }
  }
  // Two ranges are kept: depth_range is what the data covers and decides which zones are visible,
  // while depth_low and depth_high are the axis, widened if there is a single depth.
  const ColumnRange depth_range = range_of(table.depth);
  const auto [depth_low, depth_high] = spread(depth_range.low, depth_range.high);

  // Strips: each column's scale and width.
  std::vector<ColumnRange> ranges(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    ranges[c] = range_of(table.columns[c]);
    int infinite = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      const double v = table.columns[c][r];
      // A NaN cell passes without a warning; only infinities are reported.
      if (!std::isinf(v)) continue;
      if (++infinite <= kMostCellWarnings) {
        layout.warnings.push_back("column " + table.names[c] + ", row " + std::to_string(r + 1) + ": " +
                                  (v > 0 ? "+" : "-") + "infinity is drawn as a gap");
      }
    }
    // With 12 infinite cells a column gets five single warnings and then one for 7 more.
    if (infinite > kMostCellWarnings) {
      layout.warnings.push_back("column " + table.names[c] + ": " + std::to_string(infinite - kMostCellWarnings) +
                                " more infinite cells are drawn as gaps");
    }
    if (!ranges[c].any) layout.warnings.push_back("column " + table.names[c] + " has no value: its strip is empty");
  }
  layout.strips.resize(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    StripLayout& s = layout.strips[c];
    s.column = c;
    s.style = options.styles.empty() ? Style::line : options.styles[c];
    s.empty = !ranges[c].any;
    double low = ranges[c].low, high = ranges[c].high;
    // An empty strip still needs a scale with two ends, so it gets 0 to 1.
    if (s.empty) {
      low = 0;
      high = 1;
    } else if (options.widths != Widths::range) {
      // Unless strips show their own range, the scale must include zero: 3 to 8 becomes 0 to 8,
      // and -4 to -1 becomes -4 to 0. A column of zeros would still have no width and gets 0 to 1.
      low = std::min(low, 0.0);
      high = std::max(high, 0.0);
      if (!(low < high)) high = 1;
    }
    std::tie(low, high) = spread(low, high);
    s.value.value_low = low;
    s.value.value_high = high;
    // Zero where the scale holds it, otherwise the end nearest to zero: 3 on a scale from 3 to 8.
    s.baseline = std::clamp(0.0, low, high);
  }

  // The shared scale of percentages: the finest that fits, and ticks every 10
  // or 20 where their labels have room.
  double per_unit = kMillimetresPerPercent;
  const double label_thickness = measure.ascent(kLabelPoints) + measure.descent(kLabelPoints);
  // The least distance between the left edges of neighbours that keeps their labels apart. A label
  // slanted at 45 degrees takes up about 1.41 times its thickness along the horizontal.
  const double least_pitch = (options.label_angle == 90 ? label_thickness : label_thickness / kSin45) + kTextGap;
  const double first_width = options.widths == Widths::percent ? 0 : kStripWidth;
  // Percent strips use only `unit`, the others only `fixed_width`; callers pass 0 for the one that
  // doesn't apply. No percent strip falls below the least width, however small its range.
  auto widths_at = [&](double unit, double fixed_width) {
    std::vector<double> w(columns);
    for (std::size_t c = 0; c < columns; ++c) {
      const StripLayout& s = layout.strips[c];
      w[c] = options.widths == Widths::percent
                 ? std::max(options.min_strip_width, (s.value.value_high - s.value.value_low) * unit)
                 : fixed_width;
    }
    return w;
  };
  auto total_of = [&](const std::vector<double>& w) {
    double total = 0;
    // Must count the same pitch as the loop that places the strips, or a page judged to fit would
    // overflow.
    for (double x : w) total += std::max(x + kStripGap, least_pitch);
    return total;
  };
  std::vector<double> widths = widths_at(per_unit, first_width);

  // Horizontal room: the depth axis and the age axis at the left.
  auto widest = [&](const std::vector<Tick>& ticks, double points) {
    double w = 0;
    for (const Tick& t : ticks) w = std::max(w, measure.width(t.label, points));
    return w;
  };
  layout.depth_ticks = round_ticks(depth_low, depth_high);
  // Moves right as each axis at the left takes its title, its widest tick label and its tick
  // marks.
  double left = kMargin;
  const double axis_title_thickness = measure.ascent(kAxisTitlePoints) + measure.descent(kAxisTitlePoints);
  std::vector<Tick> age_ticks;
  if (!table.age.empty()) {
    const ColumnRange age_range = range_of(table.age);
    if (age_range.any) {
      std::vector<double> depths_in_order, ages_in_order;
      // depth_at_age joins neighbouring rows, so the pairs must be in the order in which the curve
      // runs.
      for (std::size_t r : layout.row_order) {
        depths_in_order.push_back(table.depth[r]);
        ages_in_order.push_back(table.age[r]);
      }
      const auto [age_low, age_high] = spread(age_range.low, age_range.high);
      for (const Tick& t : round_ticks(age_low, age_high)) {
        // Ticks without a depth are dropped. If all ages are 100, spread gives 90 to 110, but only
        // a tick at 100 can be placed.
        if (const auto d = depth_at_age(depths_in_order, ages_in_order, t.value)) {
          layout.age_ticks.push_back({*d, t});
          age_ticks.push_back(t);
        }
      }
      left += axis_title_thickness + kTextGap + widest(age_ticks, kTickPoints) + kTextGap + kTickLength;
      layout.age_axis_x = left;
      left += 2 * kTextGap;
    }
  }
  left += axis_title_thickness + kTextGap + widest(layout.depth_ticks, kTickPoints) + kTextGap + kTickLength;
  layout.depth_axis_x = left;
  // Fixed from here on: narrowing the strips for a page doesn't move the axes.
  const double first_strip = left + kStripGap;

  // The right: the dendrogram, then the zone names.
  double zone_names = 0;
  for (const Zone& z : options.zones) zone_names = std::max(zone_names, measure.width(z.name, kZonePoints));
  // Sets aside the width of the dendrogram and the widest zone name, so that the strips are fitted
  // to what remains.
  const double after_strips =
      (options.dendrogram ? kStripGap * 2 + kDendrogramWidth : 0) + (zone_names > 0 ? kTextGap * 2 + zone_names : 0);

  // A fixed page narrows the strips, down to the least width.
  if (options.page) {
    const double room = options.page->width - first_strip - after_strips - kMargin;
    // Strips that fit keep their natural widths: a page narrows them but never stretches them.
    if (total_of(widths) > room) {
      const double least_pitch_of_all = std::max(options.min_strip_width + kStripGap, least_pitch);
      const auto fit = static_cast<long long>(std::floor(std::max(room, 0.0) / least_pitch_of_all));
      // Checked before the searches below, which need the narrowest strips to fit as their
      // starting point.
      if (static_cast<double>(columns) * least_pitch_of_all > room) {
        throw DiagramError("a page " + number_text(options.page->width) + " mm wide fits " + std::to_string(fit) +
                           " of the " + std::to_string(columns) + " columns at the least strip width of " +
                           number_text(options.min_strip_width) + " mm");
      }
      if (options.widths == Widths::percent) {
        // Bisection: lo always fits and hi does not. Strips stop shrinking at the least width, so
        // the total is not simply proportional to the unit. Sixty halvings exhaust the precision
        // of a double, and lo is taken so that the result stays within the room. One unit serves
        // all columns, which keeps percentages comparable.
        double lo = 0, hi = per_unit;
        for (int i = 0; i < 60; ++i) {
          const double mid = (lo + hi) / 2;
          (total_of(widths_at(mid, 0)) <= room ? lo : hi) = mid;
        }
        per_unit = lo;
        widths = widths_at(per_unit, 0);
      } else {
        // The same search on the one width shared by all strips, between the least width and the
        // normal one.
        double lo = options.min_strip_width, hi = kStripWidth;
        for (int i = 0; i < 60; ++i) {
          const double mid = (lo + hi) / 2;
          (total_of(widths_at(0, mid)) <= room ? lo : hi) = mid;
        }
        widths = widths_at(0, lo);
      }
    }
  }

  // Strips side by side; each far enough from the next for their labels.
  double x = first_strip;
  for (std::size_t c = 0; c < columns; ++c) {
    StripLayout& s = layout.strips[c];
    s.left = x;
    s.width = widths[c];
    s.value.at_low = x;
    s.value.at_high = x + widths[c];
    // Narrow strips are spread out to the label pitch; the extra space lies at their right.
    x += std::max(widths[c] + kStripGap, least_pitch);
  }
  // Ends at the last strip itself, without the gap that the pitch adds.
  layout.right_edge = layout.strips.back().left + layout.strips.back().width;
  double right = layout.right_edge;
  if (options.dendrogram) {
    layout.dendrogram_left = right + kStripGap * 2;
    layout.dendrogram_width = kDendrogramWidth;
    right = *layout.dendrogram_left + kDendrogramWidth;
  }
  // What stands beside the plot reaches this far: the texts above it (labels,
  // headers, the title) do not push the zone names out.
  double plot_right = right;

  // Labels above the strips, at most a share of a fixed page high.
  const double label_room = options.page ? options.page->height * kLabelShareOfPage : 1e9;
  std::vector<std::string> labels(columns);
  double label_height = 0;
  // Height a label takes above the strips. Upright it is the length of the text; at 45 degrees the
  // thickness of the line adds to it as well.
  auto label_reach = [&](double text_width) {
    return options.label_angle == 90
               ? text_width
               : (text_width + measure.descent(kLabelPoints)) * kSin45 + measure.ascent(kLabelPoints) * kSin45;
  };
  for (std::size_t c = 0; c < columns; ++c) {
    std::string text = table.names[c];
    // The units may be fewer than the columns, or missing altogether.
    if (c < table.units.size() && !table.units[c].empty()) text += " (" + table.units[c] + ")";
    if (label_reach(measure.width(text, kLabelPoints)) > label_room) {
      const double room_along =
          options.label_angle == 90 ? label_room : label_room / kSin45 - measure.ascent(kLabelPoints);
      text = cut_to(measure, text, kLabelPoints, room_along);
      layout.warnings.push_back("column " + table.names[c] + ": its label is cut to fit the page (\"" + text + "\")");
    }
    labels[c] = text;
    label_height = std::max(label_height, label_reach(measure.width(text, kLabelPoints)));
  }
  if (options.dendrogram) {
    label_height = std::max(label_height, label_reach(measure.width(options.dendrogram_label, kLabelPoints)));
  }

  // Group headers: rows of them, each row taking the names that do not meet.
  struct Header {
    std::string name;
    double from, to;  // the strips it spans
    double text_x;
    int row;
  };
  std::vector<Header> headers;
  std::vector<std::vector<Interval>> header_rows;
  for (const ColumnGroup& g : options.groups) {
    // The strips are indexed with both ends just below, so an inverted group or one past the last
    // column must stop here.
    if (g.first > g.last || g.last >= columns) throw DiagramError("group " + g.name + " is not within the columns");
    Header h{g.name, layout.strips[g.first].left, layout.strips[g.last].left + layout.strips[g.last].width, 0, 0};
    const double w = measure.width(g.name, kGroupPoints);
    // Centred over its strips; a name wider than they are starts at their left edge and runs over
    // to the right.
    h.text_x = std::max(h.from, (h.from + h.to - w) / 2);
    // Covers the strips as well as the name, so that two headers in a row share neither strips nor
    // text.
    const Interval span{std::min(h.from, h.text_x), std::max(h.to, h.text_x + w)};
    std::size_t row = 0;
    while (row < header_rows.size() && overlaps_any(header_rows[row], span)) ++row;
    // First fit: the header goes into the highest row with room, and a new row opens only when all
    // are taken. Row 0 is at the top.
    if (row == header_rows.size()) header_rows.emplace_back();
    header_rows[row].push_back(span);
    h.row = static_cast<int>(row);
    headers.push_back(h);
    right = std::max(right, span.to);
  }
  const double header_line = measure.ascent(kGroupPoints) + measure.descent(kGroupPoints) + kTextGap * 2;

  // Heights, top to bottom.
  double y = kMargin;
  if (!options.title.empty()) {
    layout.texts.push_back({options.title, kMargin, y + measure.ascent(kTitlePoints), kTitlePoints, 0,
                            cmnview::TextAnchor::start, false, "title"});
    // A title longer than the diagram widens a page whose size is not fixed.
    right = std::max(right, kMargin + measure.width(options.title, kTitlePoints));
    y += measure.ascent(kTitlePoints) + measure.descent(kTitlePoints) + kTextGap * 2;
  }
  const double headers_top = y;
  y += header_line * static_cast<double>(header_rows.size());
  const double labels_bottom = y + label_height + kTextGap;
  layout.plot_top = labels_bottom + kTextGap;
  // Room under the plot for ticks, their labels and the margin; also used for the height of a free
  // page.
  const double below = kTickLength + kTextGap + measure.ascent(kTickPoints) + measure.descent(kTickPoints) + kMargin;
  double plot_height = kPlotHeight;
  if (options.page) {
    plot_height = options.page->height - layout.plot_top - below;
    if (plot_height < kLeastPlotHeight) {
      throw DiagramError("a page " + number_text(options.page->height) +
                         " mm high leaves the strips no room under their labels: it needs at least " +
                         number_text(std::ceil(layout.plot_top + below + kLeastPlotHeight)) + " mm");
    }
  }
  layout.plot_bottom = layout.plot_top + plot_height;
  // The smaller depth is at the top, so depth increases down the page.
  layout.depth = {depth_low, depth_high, layout.plot_top, layout.plot_bottom};

  for (const Header& h : headers) {
    const double base = headers_top + header_line * h.row + measure.ascent(kGroupPoints);
    layout.texts.push_back({h.name, h.text_x, base, kGroupPoints, 0, cmnview::TextAnchor::start, false, "group"});
  }

  // Column labels.
  const double label_base = labels_bottom;
  auto place_label = [&](const std::string& text, double strip_left, bool italic) {
    PlacedText t{text,   0,      0, kLabelPoints, static_cast<double>(options.label_angle), cmnview::TextAnchor::start,
                 italic, "label"};
    if (options.label_angle == 90) {
      // The baseline of upright text is a vertical line with the letters to its left, so moving it
      // by the ascent puts their edge on the edge of the strip.
      t.x = strip_left + measure.ascent(kLabelPoints);
      t.y = label_base;
    } else {
      t.x = strip_left + measure.ascent(kLabelPoints) * kSin45;
      t.y = label_base - measure.descent(kLabelPoints) * kSin45;
      // Slanted labels lean to the right, and the last one can reach past everything else on the
      // page.
      right = std::max(right, t.x + (measure.width(text, kLabelPoints) + measure.descent(kLabelPoints)) * kSin45);
    }
    layout.texts.push_back(t);
  };
  for (std::size_t c = 0; c < columns; ++c) place_label(labels[c], layout.strips[c].left, options.italic_labels);
  if (options.dendrogram) place_label(options.dendrogram_label, *layout.dendrogram_left, false);

  // Value axes: every strip's first tick label, then the others where they fit.
  const double tick_base = layout.plot_bottom + kTickLength + kTextGap + measure.ascent(kTickPoints);
  std::vector<Interval> placed;
  // One list for each strip, plus a last one that stays empty without a dendrogram.
  std::vector<std::vector<std::pair<Tick, Interval>>> candidates(columns + 1);
  // At 0.5 mm a percent, a step of 10 is 5 mm. If "100" and its gaps need more, all percent strips
  // go to steps of 20 together.
  const double percent_step = 10 * per_unit >= measure.width("100", kTickPoints) + kTextGap * 2 ? 10 : 20;
  for (std::size_t c = 0; c < columns; ++c) {
    StripLayout& s = layout.strips[c];
    s.ticks = options.widths == Widths::percent && !s.empty
                  ? ticks_every(percent_step, s.value.value_low, s.value.value_high)
                  : round_ticks(s.value.value_low, s.value.value_high);
    for (const Tick& t : s.ticks) {
      const double at = s.value(t.value);
      const double w = measure.width(t.label, kTickPoints);
      // Labels are centred on their ticks, so the outer ones reach over the edge of the strip into
      // the space of its neighbour.
      candidates[c].push_back({t, {at - w / 2, at + w / 2}});
    }
  }
  if (options.dendrogram) {
    double top_height = 0;
    for (const Dendrogram::Merge& m : options.dendrogram->merges) top_height = std::max(top_height, m.height);
    const auto [low, high] = spread(0, top_height);
    layout.dendrogram_scale = {low, high, *layout.dendrogram_left, *layout.dendrogram_left + kDendrogramWidth};
    layout.dendrogram_ticks = round_ticks(low, high);
    for (const Tick& t : layout.dendrogram_ticks) {
      const double at = layout.dendrogram_scale(t.value);
      const double w = measure.width(t.label, kTickPoints);
      candidates[columns].push_back({t, {at - w / 2, at + w / 2}});
    }
  }
  // A first pass reserves room for the first label of each strip. Otherwise the later labels of
  // one strip could take the place of the first label of the next.
  for (auto& strip : candidates) {
    if (!strip.empty() && !overlaps_any(placed, strip.front().second)) placed.push_back(strip.front().second);
  }
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    for (std::size_t k = 0; k < candidates[c].size(); ++k) {
      const Tick& tick = candidates[c][k].first;
      const Interval span = candidates[c][k].second;
      const bool first = k == 0;
      bool keep = false;
      if (first) {
        // Finds out whether the first pass placed this label. The interval was copied unchanged,
        // so comparing the doubles exactly is reliable.
        keep = std::find_if(placed.begin(), placed.end(),
                            [&](const Interval& p) { return p.from == span.from && p.to == span.to; }) != placed.end();
      } else if (!overlaps_any(placed, span)) {
        placed.push_back(span);
        keep = true;
      }
      if (keep) {
        layout.texts.push_back({tick.label, (span.from + span.to) / 2, tick_base, kTickPoints, 0,
                                cmnview::TextAnchor::middle, false, "axis"});
        right = std::max(right, span.to);
        // Tick labels stand beside the plot, so unlike headers they do push the zone names to the
        // right.
        plot_right = std::max(plot_right, span.to);
      }
    }
  }

  // The depth axis and the age axis: labels that would meet are left out.
  const double cap = measure.cap_height(kTickPoints);
  const double line_height = measure.ascent(kTickPoints) + measure.descent(kTickPoints);
  auto vertical_labels = [&](const std::vector<std::pair<double, Tick>>& ticks, double axis_x) {
    std::vector<Interval> taken;
    for (const auto& [depth, tick] : ticks) {
      const double at = layout.depth(depth);
      const Interval span{at - line_height / 2, at + line_height / 2};
      // Earlier ticks win: a label that would meet one already placed is left out, but its tick
      // stays in the layout.
      if (overlaps_any(taken, span)) continue;
      taken.push_back(span);
      // Half the height of a capital below the tick puts the middle of the digits level with it.
      layout.texts.push_back({tick.label, axis_x - kTickLength - kTextGap, at + cap / 2, kTickPoints, 0,
                              cmnview::TextAnchor::end, false, "axis"});
    }
  };
  std::vector<std::pair<double, Tick>> depth_ticks;
  // Pairs each tick with its depth, here its own value, so that the same function serves the age
  // ticks, whose depth was interpolated.
  for (const Tick& t : layout.depth_ticks) depth_ticks.push_back({t.value, t});
  vertical_labels(depth_ticks, layout.depth_axis_x);
  const double mid = (layout.plot_top + layout.plot_bottom) / 2;
  auto axis_title = [&](const std::string& text, double axis_x, const std::vector<Tick>& ticks) {
    // Steps back from the axis by the same amounts that were set aside for it at the left, so the
    // two must change together.
    const double x =
        axis_x - kTickLength - kTextGap - widest(ticks, kTickPoints) - kTextGap - measure.descent(kAxisTitlePoints);
    layout.texts.push_back({text, x, mid, kAxisTitlePoints, 90, cmnview::TextAnchor::middle, false, "axis"});
  };
  axis_title(options.depth_label, layout.depth_axis_x, layout.depth_ticks);
  // Set only if at least one age is finite; a table of ages that are all missing gets no age axis.
  if (layout.age_axis_x) {
    vertical_labels(layout.age_ticks, *layout.age_axis_x);
    axis_title(options.age_label, *layout.age_axis_x, age_ticks);
  }

  // Zones: their lines where they fall within the depths; their names at the
  // right, moved down where two would meet.
  auto within = [&](double d) { return d >= depth_range.low && d <= depth_range.high; };
  std::vector<Interval> zone_taken;
  for (std::size_t k = 0; k < options.zones.size(); ++k) {
    const Zone& z = options.zones[k];
    if (!within(z.start) || !within(z.end)) {
      layout.warnings.push_back("zone " + z.name + " (" + number_text(z.start) + " to " + number_text(z.end) +
                                ") lies beyond the depths " + number_text(depth_range.low) + " to " +
                                number_text(depth_range.high));
    }
    if (within(z.start)) layout.zone_lines.push_back({layout.depth(z.start), z});
    // Each zone draws only its start, and the last one its end too, so a shared boundary is drawn
    // once: zones 0 to 10 and 10 to 25 give lines at 0, 10 and 25.
    if (k + 1 == options.zones.size() && within(z.end)) layout.zone_lines.push_back({layout.depth(z.end), z});
    // The name is centred on the visible part. A zone from 10 to 60 over depths 0 to 40 gets its
    // name at 25. A zone with no visible part gets none.
    const double lo = std::max(std::min(z.start, z.end), depth_range.low);
    const double hi = std::min(std::max(z.start, z.end), depth_range.high);
    if (lo > hi) continue;
    const double zone_line = measure.ascent(kZonePoints) + measure.descent(kZonePoints);
    double at = layout.depth((lo + hi) / 2);
    for (const Interval& t : zone_taken) {
      if (at - zone_line / 2 < t.to + kTextGap && t.from < at + zone_line / 2 + kTextGap) {
        // Moves the name to just below the one it meets; the names still to be compared are then
        // tested against the new place.
        at = t.to + kTextGap + zone_line / 2;
      }
    }
    zone_taken.push_back({at - zone_line / 2, at + zone_line / 2});
    const double name_x = plot_right + kTextGap * 2;
    layout.texts.push_back({z.name, name_x, at + measure.cap_height(kZonePoints) / 2, kZonePoints, 0,
                            cmnview::TextAnchor::start, false, "zone"});
  }
  double page_width = right + kMargin;
  double zone_bottom = 0;
  for (const PlacedText& t : layout.texts) {
    if (t.kind == "zone") {
      page_width = std::max(page_width, t.x + measure.width(t.text, kZonePoints) + kMargin);
      // Names moved down can end below the tick labels, so they count towards the height of a free
      // page.
      zone_bottom = std::max(zone_bottom, t.y + measure.descent(kZonePoints) + kMargin);
    }
  }
  // A fixed page keeps its size whatever the texts reach; only a free page takes the extents
  // gathered above.
  layout.page.width = options.page ? options.page->width : page_width;
  layout.page.height = options.page ? options.page->height : std::max(layout.plot_bottom + below, zone_bottom);
  return layout;
}

}  // namespace diagram
