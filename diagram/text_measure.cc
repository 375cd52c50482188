/*
 * Turns text and a size in points into millimetres. Each measure first scales the points to an em,
 * then goes by the face: the sans face takes figures in font units from a table and divides by the
 * units per em, while the stroke face takes fixed multiples of its cap height.
 */
#include "diagram/text_measure.h"

#include <algorithm>

#include "common/utf8.h"
#include "diagram/sans_metrics.h"

namespace diagram {
namespace {

// DejaVu Sans's capitals stand 0.729 em high.
constexpr double kSansCapPerEm = 0.729;

// A character without an entry still takes room, so a text's width counts it.
double advance_units(char32_t c) { return sans_advance(c).value_or(kSansMetrics.missing_advance); }

}  // namespace

std::optional<std::uint16_t> sans_advance(char32_t c) {
  const auto& table = kSansMetrics.advances;
  // The search needs the table sorted by code point. It finds the first entry not below c, which
  // may be a later character or the end, hence both tests that follow.
  const auto found = std::lower_bound(table.begin(), table.end(), c,
                                      [](const SansAdvance& a, char32_t wanted) { return a.code_point < wanted; });
  if (found == table.end() || found->code_point != c) return std::nullopt;
  return found->advance;
}

double TextMeasure::width(std::string_view utf8, double points) const {
  const double em = points * kMillimetresPerPoint;
  double units = 0;
  std::size_t characters = 0;
  // The loop has no step of its own; next_utf8 moves `at` past each character.
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = cmn::next_utf8(utf8, at);
    units += face_ == Face::sans ? advance_units(c) : 0;
    ++characters;
  }
  // Three characters at 10 points: 3 * 3.528 mm * 0.7 = 7.41 mm.
  if (face_ == Face::stroke) return static_cast<double>(characters) * em * kStrokeCapPerEm;
  return units / kSansMetrics.units_per_em * em;
}

double TextMeasure::ascent(double points) const {
  const double em = points * kMillimetresPerPoint;
  if (face_ == Face::stroke) return em * kStrokeCapPerEm * 1.25;
  return static_cast<double>(kSansMetrics.ascent) / kSansMetrics.units_per_em * em;
}

double TextMeasure::descent(double points) const {
  const double em = points * kMillimetresPerPoint;
  if (face_ == Face::stroke) return em * kStrokeCapPerEm * 0.4;
  // The table holds the descent as a negative number; the sign is turned to return a positive
  // distance.
  return -static_cast<double>(kSansMetrics.descent) / kSansMetrics.units_per_em * em;
}

double TextMeasure::cap_height(double points) const {
  const double em = points * kMillimetresPerPoint;
  return em * (face_ == Face::stroke ? kStrokeCapPerEm : kSansCapPerEm);
}

}  // namespace diagram
