/*
 * Makes the pen strokes for a character outside ASCII, in font units with the base line at y = 0
 * and y upwards. make_glyph looks the code up in turn among accented letters, Greek keys, designed
 * glyphs, box rules, blocks and shades, and last among glyphs composed from ASCII ones. A code
 * found nowhere, or one whose needed font glyph is absent, gets an upright rectangle, and the
 * result also tells which way the glyph was made. The helpers copy the font's glyphs before
 * changing them, so the caller's tables stay untouched.
 */
#include "viewer/code_page_glyphs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace cmnview {
namespace {

constexpr double kSmallTop = 14;  // top of a small letter without ascender
// A character cell in font units. The font's '|' runs from -7 to 25 and its
// '-' sits at 9: box drawing and blocks use the same, so they meet their
// neighbours in the row and line up with the font's own rules.
constexpr double kCellWidth = 21;
// The cell is 32 units high, and its middle at 9 is halfway between -7 and 25.
constexpr double kCellBottom = -7;
constexpr double kCellTop = 25;
constexpr double kCellMiddle = 9;
// The lines of a horizontal double rule thus lie at y = 7 and y = 11.
constexpr double kDoubleGap = 2;  // half the distance between the lines of a double rule

// Starts inside out, so that the first vertex sets all four sides. With no vertex taken in, left
// stays greater than right.
struct Bounds {
  double left = std::numeric_limits<double>::max();
  double right = std::numeric_limits<double>::lowest();
  double bottom = std::numeric_limits<double>::max();
  double top = std::numeric_limits<double>::lowest();
  bool empty() const { return left > right; }
};

// The bounds of the vertices with y in [low, high].
Bounds bounds_of(const std::vector<Stroke>& strokes, double low = std::numeric_limits<double>::lowest(),
                 double high = std::numeric_limits<double>::max()) {
  Bounds b;
  for (const Stroke& s : strokes) {
    for (Point p : s) {
      // Only vertices count: a stroke that crosses the band without a vertex inside it adds
      // nothing to the bounds.
      if (p.y < low || p.y > high) continue;
      b.left = std::min(b.left, p.x), b.right = std::max(b.right, p.x);
      b.bottom = std::min(b.bottom, p.y), b.top = std::max(b.top, p.y);
    }
  }
  return b;
}

// `g` scaled about the origin, then moved.
Glyph transformed(const Glyph& g, double sx, double sy, double dx, double dy) {
  Glyph out;
  // The width is scaled but not moved by dx, and a negative sx makes it negative, so callers that
  // shift or mirror a glyph set the width themselves.
  out.width = g.width * sx;
  for (const Stroke& s : g.strokes) {
    Stroke t;
    for (Point p : s) t.push_back({p.x * sx + dx, p.y * sy + dy});
    out.strokes.push_back(std::move(t));
  }
  return out;
}

// Keeps the width of `to`; a caller that needs room for the added strokes must widen it.
void append(Glyph& to, const Glyph& from) {
  to.strokes.insert(to.strokes.end(), from.strokes.begin(), from.strokes.end());
}

Stroke ellipse(double cx, double cy, double rx, double ry) {
  constexpr int kSides = 16;
  Stroke s;
  // Runs to kSides inclusive, giving 17 points, because a stroke closes only if its last point
  // repeats its first.
  for (int i = 0; i <= kSides; ++i) {
    const double a = 2 * std::numbers::pi * i / kSides;
    s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return s;
}

Stroke circle(double cx, double cy, double r) { return ellipse(cx, cy, r, r); }

// The font's own dot: a diamond one unit from its centre.
Stroke dot(double x, double y) { return {{x, y + 1}, {x - 1, y}, {x, y - 1}, {x + 1, y}, {x, y + 1}}; }

// One period of a sine from x0 to x1 about y: up first, like the font's '~'.
Stroke wave(double x0, double x1, double y, double amplitude) {
  constexpr int kSteps = 12;
  Stroke s;
  // Thirteen points, both ends on y. Twelve steps put points 3 and 9 exactly on the crest and the
  // trough.
  for (int i = 0; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    s.push_back({x0 + (x1 - x0) * t, y + amplitude * std::sin(2 * std::numbers::pi * t)});
  }
  return s;
}

enum class Accent { grave, acute, circumflex, tilde, diaeresis, ring, cedilla };

// The accent's strokes centred on cx in the band from y0, h high.
std::vector<Stroke> accent_strokes(Accent accent, double cx, double y0, double h) {
  // Each accent but the cedilla fits the band from y0 to y0 + h. The cedilla ignores both and
  // always runs from 0 down to -6, which is why add_accent passes zeros for it.
  switch (accent) {
    case Accent::grave: return {{{cx + 1.75, y0}, {cx - 1.75, y0 + h}}};
    case Accent::acute: return {{{cx - 1.75, y0}, {cx + 1.75, y0 + h}}};
    case Accent::circumflex: return {{{cx - 4, y0}, {cx, y0 + h}, {cx + 4, y0}}};
    // The wave swings 0.4 * h about the band's middle: with h = 5 it runs from y0 + 0.5 to y0 +
    // 4.5.
    case Accent::tilde: return {wave(cx - 5, cx + 5, y0 + h / 2, h * 0.4)};
    case Accent::diaeresis: return {dot(cx - 3.5, y0 + h / 2), dot(cx + 3.5, y0 + h / 2)};
    case Accent::ring: return {circle(cx, y0 + h / 2, h / 2)};
    case Accent::cedilla:
      // Hangs from the base line.
      return {{{cx, 0},
               {cx, -2},
               {cx + 1.5, -2.5},
               {cx + 2.5, -3.5},
               {cx + 2.5, -4.5},
               {cx + 1.5, -5.5},
               {cx, -6},
               {cx - 2, -6}}};
  }
  return {};
}

// The accent placed on `base`: centred over the letter's upper half (or
// under its foot), above a small letter's x-height or a capital's top.
void add_accent(Glyph& base, Accent accent) {
  // The base must have strokes, or the bounds are meaningless; make_glyph tests this first. The
  // letter's width is left as it is, so an accent does not change the spacing.
  const Bounds all = bounds_of(base.strokes);
  if (accent == Accent::cedilla) {
    // Centred on the vertices in the lowest 3 units, where the cedilla touches, not on the whole
    // letter.
    const Bounds foot = bounds_of(base.strokes, all.bottom, all.bottom + 3);
    for (Stroke& s : accent_strokes(accent, (foot.left + foot.right) / 2, 0, 0)) base.strokes.push_back(std::move(s));
    return;
  }
  // Vertices below half the letter's height are left out, so a descender such as that of 'y' does
  // not pull the accent to one side.
  const Bounds upper = bounds_of(base.strokes, all.top / 2);
  // Decided by height, not by the character. A top of 21 counts as a capital and gets the band 23
  // to 27; a top of 14 gets 16.5 to 21.5.
  const bool capital = all.top > kSmallTop + 1;
  const double y0 = capital ? all.top + 2 : all.top + 2.5;
  const double h = capital ? 4 : 5;
  for (Stroke& s : accent_strokes(accent, (upper.left + upper.right) / 2, y0, h)) base.strokes.push_back(std::move(s));
}

// A standalone accent, as a spacing character of its own.
Glyph spacing_accent(Accent accent, double width) {
  // Sets the accent at the height it has over a small letter, from 16.5 to 21.5, so both forms
  // look alike. The cedilla's 0 is not used.
  const double y0 = accent == Accent::cedilla ? 0 : kSmallTop + 2.5;
  return {width, accent_strokes(accent, width / 2, y0, 5)};
}

// Base of the accented small i's, whose accent takes the place of the dot. It is not ASCII, so
// make_glyph gets it from the designed glyphs.
constexpr char32_t kDotlessI = 0x0131;

// `base` is an ASCII letter, used as an index into the Latin glyphs, or kDotlessI, which must
// never be used as one.
struct Accented {
  char32_t c;
  char32_t base;
  Accent accent;
};
constexpr Accented kAccented[] = {
    {0xC0, 'A', Accent::grave},           {0xC1, 'A', Accent::acute},
    {0xC2, 'A', Accent::circumflex},      {0xC3, 'A', Accent::tilde},
    {0xC4, 'A', Accent::diaeresis},       {0xC5, 'A', Accent::ring},
    {0xC7, 'C', Accent::cedilla},         {0xC8, 'E', Accent::grave},
    {0xC9, 'E', Accent::acute},           {0xCA, 'E', Accent::circumflex},
    {0xCB, 'E', Accent::diaeresis},       {0xCC, 'I', Accent::grave},
    {0xCD, 'I', Accent::acute},           {0xCE, 'I', Accent::circumflex},
    {0xCF, 'I', Accent::diaeresis},       {0xD1, 'N', Accent::tilde},
    {0xD2, 'O', Accent::grave},           {0xD3, 'O', Accent::acute},
    {0xD4, 'O', Accent::circumflex},      {0xD5, 'O', Accent::tilde},
    {0xD6, 'O', Accent::diaeresis},       {0xD9, 'U', Accent::grave},
    {0xDA, 'U', Accent::acute},           {0xDB, 'U', Accent::circumflex},
    {0xDC, 'U', Accent::diaeresis},       {0xDD, 'Y', Accent::acute},
    {0xE0, 'a', Accent::grave},           {0xE1, 'a', Accent::acute},
    {0xE2, 'a', Accent::circumflex},      {0xE3, 'a', Accent::tilde},
    {0xE4, 'a', Accent::diaeresis},       {0xE5, 'a', Accent::ring},
    {0xE7, 'c', Accent::cedilla},         {0xE8, 'e', Accent::grave},
    {0xE9, 'e', Accent::acute},           {0xEA, 'e', Accent::circumflex},
    {0xEB, 'e', Accent::diaeresis},       {0xEC, kDotlessI, Accent::grave},
    {0xED, kDotlessI, Accent::acute},     {0xEE, kDotlessI, Accent::circumflex},
    {0xEF, kDotlessI, Accent::diaeresis}, {0xF1, 'n', Accent::tilde},
    {0xF2, 'o', Accent::grave},           {0xF3, 'o', Accent::acute},
    {0xF4, 'o', Accent::circumflex},      {0xF5, 'o', Accent::tilde},
    {0xF6, 'o', Accent::diaeresis},       {0xF9, 'u', Accent::grave},
    {0xFA, 'u', Accent::acute},           {0xFB, 'u', Accent::circumflex},
    {0xFC, 'u', Accent::diaeresis},       {0xFD, 'y', Accent::acute},
    {0xFF, 'y', Accent::diaeresis},
};

// The Greek font puts its letters on the Latin keys.
struct GreekKey {
  char32_t c;
  char key;
};
constexpr GreekKey kGreek[] = {
    {0x0393, 'G'}, {0x0398, 'Q'}, {0x03A3, 'S'}, {0x03A6, 'F'}, {0x03A9, 'W'}, {0x03B1, 'a'},
    {0x03B4, 'd'}, {0x03B5, 'e'}, {0x03C0, 'p'}, {0x03C3, 's'}, {0x03C4, 't'}, {0x03C6, 'f'},
};

// Box drawing: the weight of the rule towards each side, 0 none, 1 single, 2 double.
enum Side { kLeft, kRight, kUp, kDown, kSides };
// Indexed by Side, so the four numbers must keep the order of that enum.
struct BoxRule {
  char32_t c;
  std::array<int, kSides> weight;  // left, right, up, down
};
// For example 0x2552 with {0, 2, 0, 1} is a corner with a double rule to the right and a single
// one downwards.
constexpr BoxRule kBoxRules[] = {
    {0x2500, {1, 1, 0, 0}}, {0x2502, {0, 0, 1, 1}}, {0x250C, {0, 1, 0, 1}}, {0x2510, {1, 0, 0, 1}},
    {0x2514, {0, 1, 1, 0}}, {0x2518, {1, 0, 1, 0}}, {0x251C, {0, 1, 1, 1}}, {0x2524, {1, 0, 1, 1}},
    {0x252C, {1, 1, 0, 1}}, {0x2534, {1, 1, 1, 0}}, {0x253C, {1, 1, 1, 1}}, {0x2550, {2, 2, 0, 0}},
    {0x2551, {0, 0, 2, 2}}, {0x2552, {0, 2, 0, 1}}, {0x2553, {0, 1, 0, 2}}, {0x2554, {0, 2, 0, 2}},
    {0x2555, {2, 0, 0, 1}}, {0x2556, {1, 0, 0, 2}}, {0x2557, {2, 0, 0, 2}}, {0x2558, {0, 2, 1, 0}},
    {0x2559, {0, 1, 2, 0}}, {0x255A, {0, 2, 2, 0}}, {0x255B, {2, 0, 1, 0}}, {0x255C, {1, 0, 2, 0}},
    {0x255D, {2, 0, 2, 0}}, {0x255E, {0, 2, 1, 1}}, {0x255F, {0, 1, 2, 2}}, {0x2560, {0, 2, 2, 2}},
    {0x2561, {2, 0, 1, 1}}, {0x2562, {1, 0, 2, 2}}, {0x2563, {2, 0, 2, 2}}, {0x2564, {2, 2, 0, 1}},
    {0x2565, {1, 1, 0, 2}}, {0x2566, {2, 2, 0, 2}}, {0x2567, {2, 2, 1, 0}}, {0x2568, {1, 1, 2, 0}},
    {0x2569, {2, 2, 2, 0}}, {0x256A, {2, 2, 1, 1}}, {0x256B, {1, 1, 2, 2}}, {0x256C, {2, 2, 2, 2}},
};

// Where a rule arriving from `side`, at `offset` across it, stops, as an
// offset from the cell's centre along it. Double rules close their corners and
// leave a gap where a rule crosses them, as a drawn frame does.
double rule_end(const std::array<int, kSides>& w, Side side, double offset) {
  const bool across = side == kLeft || side == kRight;
  const Side low = across ? kDown : kLeft;  // the perpendicular sides
  const Side high = across ? kUp : kRight;
  // Flips the lowest bit, which works because the enum pairs its sides: left 0 with right 1, up 2
  // with down 3.
  const Side opposite = static_cast<Side>(side ^ 1);
  // Arriving from the low end the nearer line of a double rule across is the lower one.
  const double toward = (side == kLeft || side == kDown) ? -1 : 1;
  // A rule from the left meets the crossing double rule first at -2 and then at +2; from the right
  // it is the other way round.
  const double near_line = toward * kDoubleGap;
  const double far_line = -near_line;
  if (offset == 0) {
    // A single rule that goes on beyond the centre, or meets no double rule, ends at the centre,
    // where its other half begins.
    if (w[opposite] > 0 || std::max(w[low], w[high]) < 2) return 0;
    // Otherwise it meets a double rule. If that one passes straight through, the single rule stops
    // at its near line: 0x2562 from the left ends at 10.5 - 2 = 8.5. If the double rule turns off
    // to one side only, the single rule runs on to the far line, 12.5 in 0x2556, and closes the
    // corner.
    return w[low] > 0 && w[high] > 0 ? near_line : far_line;
  }
  // One line of a double rule: `own` is the perpendicular side that this line lies towards,
  // `other` the one beyond its twin.
  const Side own = offset > 0 ? high : low;
  const Side other = offset > 0 ? low : high;
  // A double rule leaves on this line's own side, so the line turns at the near line and forms the
  // inner corner. In 0x2554 the lower line from the right stops at x = 12.5, where the right-hand
  // line from below ends too.
  if (w[own] == 2) return near_line;
  if (w[own] == 1) return 0;
  // Nothing leaves on this line's side but a double rule leaves on the other, so this is the outer
  // line and reaches the far one. In 0x2554 the upper line from the right runs to x = 8.5 and
  // meets the left-hand line from below at y = 11.
  if (w[other] == 2) return far_line;
  return 0;
}

Glyph box_rule(const std::array<int, kSides>& w) {
  Glyph g{kCellWidth, {}};
  const double cx = kCellWidth / 2;
  // Each side is drawn on its own from the cell's edge inwards, so a plain 0x2500 is two strokes
  // that meet at x = 10.5.
  for (Side side : {kLeft, kRight, kUp, kDown}) {
    if (w[side] == 0) continue;
    const std::vector<double> offsets =
        w[side] == 1 ? std::vector<double>{0} : std::vector<double>{-kDoubleGap, kDoubleGap};
    for (double o : offsets) {
      const double end = rule_end(w, side, o);
      switch (side) {
        case kLeft: g.strokes.push_back({{0, kCellMiddle + o}, {cx + end, kCellMiddle + o}}); break;
        case kRight: g.strokes.push_back({{kCellWidth, kCellMiddle + o}, {cx + end, kCellMiddle + o}}); break;
        case kUp: g.strokes.push_back({{cx + o, kCellTop}, {cx + o, kCellMiddle + end}}); break;
        default: g.strokes.push_back({{cx + o, kCellBottom}, {cx + o, kCellMiddle + end}}); break;
      }
    }
  }
  return g;
}

// A solid area as a pen fills it: close parallel strokes.
void fill(Glyph& g, double left, double bottom, double right, double top) {
  constexpr double kPitch = 1;
  // Both edges get a stroke: a full block from -7 to 25 has 33. The small tolerance keeps the last
  // one if the additions round upwards.
  for (double y = bottom; y <= top + 1e-9; y += kPitch) g.strokes.push_back({{left, y}, {right, y}});
}

// Shading: diagonals at `pitch` along x, rising (+1) or falling (-1), cut to
// the cell. A pitch dividing the cell's width runs them on across a row.
void hatch(Glyph& g, double pitch, int slope) {
  const double left = 0;
  const double right = kCellWidth;
  // c is the line's height at x = 0. Rising lines touch the cell for c from -28 to 25 and falling
  // ones from -7 to 46, so one range serves both slopes.
  for (double c = kCellBottom - kCellWidth; c <= kCellTop + kCellWidth + 1e-9; c += pitch) {
    // y = slope * x + c
    const double x_at_bottom = (kCellBottom - c) / slope;
    const double x_at_top = (kCellTop - c) / slope;
    // A falling line reaches the top at the smaller x, a rising one the bottom, hence the inner
    // min and max before cutting to the sides.
    const double x0 = std::max(left, std::min(x_at_bottom, x_at_top));
    const double x1 = std::min(right, std::max(x_at_bottom, x_at_top));
    // Drops lines that miss the cell, whose difference is negative, and slivers in its corners.
    if (x1 - x0 < 0.5) continue;
    g.strokes.push_back({{x0, slope * x0 + c}, {x1, slope * x1 + c}});
  }
}

// Crossing adds the falling diagonals over the rising ones at the same pitch, for the darkest
// shade.
Glyph shade(double pitch, bool crossed) {
  Glyph g{kCellWidth, {}};
  hatch(g, pitch, 1);
  if (crossed) hatch(g, pitch, -1);
  return g;
}

// The glyph is a whole cell wide whatever part is filled, so half blocks keep their neighbours in
// step.
Glyph block(double left, double bottom, double right, double top) {
  Glyph g{kCellWidth, {}};
  fill(g, left, bottom, right, top);
  return g;
}

struct Designed {
  char32_t c;
  double width;
  std::vector<Stroke> strokes;
};

// Letters and signs the font has no base for, in its own units and style.
const std::vector<Designed>& designed_glyphs() {
  // Built on the first call and kept, so the returned reference stays valid. The two halves of the
  // integral, 0x2320 and 0x2321, meet the cell's bottom and top at x = 10.5 so that they join when
  // stacked.
  static const std::vector<Designed> glyphs = {
      {0x00A0, 18, {{{3, 4}, {3, 0}, {15, 0}, {15, 4}}}},  // a no-break space, shown as one
      {0x00A3,
       18,
       {{{14, 18}, {13, 20}, {11, 21}, {9, 21}, {7, 20}, {6, 18}, {6, 4}, {5, 2}, {3, 0}, {15, 0}},
        {{3, 11}, {11, 11}}}},
      {0x00A4,
       20,
       {circle(10, 9, 5),
        {{13.5, 12.5}, {16, 15}},
        {{6.5, 12.5}, {4, 15}},
        {{6.5, 5.5}, {4, 3}},
        {{13.5, 5.5}, {16, 3}}}},
      {0x00A6, 8, {{{4, 25}, {4, 12}}, {{4, 6}, {4, -7}}}},
      {0x00A7,
       19,
       {{{14, 18},
         {13, 20},
         {11, 21},
         {8, 21},
         {6, 20},
         {5, 18},
         {6, 16},
         {8, 15},
         {12, 13},
         {14, 11},
         {14, 9},
         {12, 7}},
        {{5, 3}, {6, 1}, {8, 0}, {11, 0}, {13, 1}, {14, 3}, {13, 5}, {11, 6}, {7, 8}, {5, 10}, {5, 12}, {7, 14}}}},
      {0x00AB, 20, {{{9, 12}, {4, 7}, {9, 2}}, {{16, 12}, {11, 7}, {16, 2}}}},
      {0x00AC, 22, {{{4, 10}, {18, 10}, {18, 5}}}},
      {0x00AF, 16, {{{3, 20}, {13, 20}}}},
      {0x00B0, 14, {circle(7, 18, 3)}},
      {0x00B1, 26, {{{13, 18}, {13, 4}}, {{4, 11}, {22, 11}}, {{4, 0}, {22, 0}}}},
      {0x00B6,
       20,
       {{{10, 21}, {10, 0}},
        {{15, 21}, {15, 0}},
        {{17, 21}, {8, 21}, {6, 20}, {5, 19}, {4, 17}, {4, 15}, {5, 13}, {6, 12}, {8, 11}, {10, 11}}}},
      {0x00B7, 10, {dot(5, kCellMiddle)}},
      {0x00BB, 20, {{{4, 12}, {9, 7}, {4, 2}}, {{11, 12}, {16, 7}, {11, 2}}}},
      {0x00C6,
       21,
       {{{1, 0}, {11, 21}, {19, 21}},
        {{11, 21}, {11, 0}, {19, 0}},
        {{11, 11}, {17, 11}},
        {{1 + 10.0 * 7 / 21, 7}, {11, 7}}}},
      {0x00D7, 26, {{{6.5, 15.5}, {19.5, 2.5}}, {{19.5, 15.5}, {6.5, 2.5}}}},
      {0x00DE,
       21,
       {{{4, 21}, {4, 0}},
        {{4, 16}, {13, 16}, {16, 15}, {17, 14}, {18, 12}, {18, 9}, {17, 7}, {16, 6}, {13, 5}, {4, 5}}}},
      {0x00DF,
       19,
       {{{4, 0}, {4, 16}, {5, 19}, {7, 21}, {10, 21}, {12, 20}, {13, 18}, {13, 16}, {12, 14}, {10, 13}, {8, 13}},
        {{10, 13}, {13, 12}, {15, 10}, {16, 8}, {16, 5}, {15, 3}, {13, 1}, {11, 0}, {8, 0}}}},
      {0x00F0,
       19,
       {{{8, 14},
         {6, 13},
         {4, 11},
         {3, 8},
         {3, 6},
         {4, 3},
         {6, 1},
         {8, 0},
         {11, 0},
         {13, 1},
         {15, 3},
         {16, 6},
         {16, 8},
         {15, 11},
         {13, 13},
         {11, 14},
         {8, 14}},
        {{16, 8}, {16, 12}, {15.5, 15}, {14, 18}, {12, 20}, {9, 22}},
        {{9, 16}, {15, 20.5}}}},
      {0x00F7, 26, {{{4, 9}, {22, 9}}, dot(13, 15), dot(13, 3)}},
      {0x00FE,
       19,
       {{{4, 21}, {4, -7}},
        {{4, 11},
         {6, 13},
         {8, 14},
         {11, 14},
         {13, 13},
         {15, 11},
         {16, 8},
         {16, 6},
         {15, 3},
         {13, 1},
         {11, 0},
         {8, 0},
         {6, 1},
         {4, 3}}}},
      {0x0131, 8, {{{4, 14}, {4, 0}}}},
      {0x0192,
       16,
       {{{15, 20}, {14, 21}, {12, 21}, {10, 20}, {9, 17}, {7, -3}, {6, -6}, {4, -7}, {2, -6}}, {{5, 14}, {13, 14}}}},
      {0x2017, kCellWidth, {{{0, -3}, {kCellWidth, -3}}, {{0, -6}, {kCellWidth, -6}}}},
      {0x2219, 10, {circle(5, kCellMiddle, 1.8), circle(5, kCellMiddle, 1.2), dot(5, kCellMiddle)}},
      {0x221A, 21, {{{3, 11}, {6, 13}, {11, 0}, {18, 24}}}},
      {0x2229, 20, {{{4, 0}, {4, 7}, {4.8, 10}, {7, 12.2}, {10, 13}, {13, 12.2}, {15.2, 10}, {16, 7}, {16, 0}}}},
      {0x2248, 26, {wave(4, 22, 12, 1.5), wave(4, 22, 6, 1.5)}},
      {0x2261, 26, {{{4, 15}, {22, 15}}, {{4, 9}, {22, 9}}, {{4, 3}, {22, 3}}}},
      {0x2264, 24, {{{20, 20}, {4, 13}, {20, 6}}, {{4, 2}, {20, 2}}}},
      {0x2265, 24, {{{4, 20}, {20, 13}, {4, 6}}, {{4, 2}, {20, 2}}}},
      {0x2310, 22, {{{18, 10}, {4, 10}, {4, 5}}}},
      {0x2320, kCellWidth, {{{10.5, kCellBottom}, {10.5, 20}, {11.5, 23}, {13.5, 24.5}, {15.5, 24}}}},
      {0x2321, kCellWidth, {{{10.5, kCellTop}, {10.5, -2}, {9.5, -5}, {7.5, -6.5}, {5.5, -6}}}},
  };
  return glyphs;
}

// A figure of eight lying on its side, in 33 points with the last on the first. It passes through
// the centre twice, at steps 8 and 24, and reaches half_width to either side; y_stretch changes
// only the height.
Stroke lemniscate(double cx, double cy, double half_width, double y_stretch) {
  constexpr int kSteps = 32;
  Stroke s;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = 2 * std::numbers::pi * i / kSteps;
    const double d = 1 + std::sin(t) * std::sin(t);
    s.push_back({cx + half_width * std::cos(t) / d, cy + y_stretch * half_width * std::sin(t) * std::cos(t) / d});
  }
  return s;
}

// Glyphs built from the font's ASCII ones.
std::optional<Glyph> composed(char32_t c, const AsciiGlyphs& f) {
  const auto with = [&](char base, std::vector<Stroke> extra) {
    // A copy, which keeps the base's width; the extra strokes are placed in the base's own
    // coordinates.
    Glyph g = f[static_cast<unsigned char>(base)];
    for (Stroke& s : extra) g.strokes.push_back(std::move(s));
    return g;
  };
  // Numerals and letters set small and high, as superscripts and ordinals are.
  const auto raised = [&](char base, double dy) {
    // A digit 21 units high raised by 10.5 spans 10.5 to 21, so its top stays level with the
    // full-size ones. The width is halved too.
    return transformed(f[static_cast<unsigned char>(base)], .5, .5, 0, dy);
  };
  const auto fraction = [&](char numerator, char denominator) {
    // The slash goes first, then the two digits at 0.45 size: one 21 units high is 9.45 high, so
    // the numerator spans 11.5 to 20.95 at the left and the denominator 0 to 9.45 from x = 11.
    Glyph g{kCellWidth, {{{16, 21}, {5, 0}}}};
    append(g, transformed(f[static_cast<unsigned char>(numerator)], .45, .45, 0, 11.5));
    append(g, transformed(f[static_cast<unsigned char>(denominator)], .45, .45, 11, 0));
    return g;
  };
  // Turned half a turn and hung below the x-height, as Spanish sets them.
  const auto inverted = [&](char base) {
    const Glyph& b = f[static_cast<unsigned char>(base)];
    // Maps (x, y) to (width - x, 14 - y): a mark from 0 to 21 then spans -7 to 14.
    Glyph g = transformed(b, -1, -1, b.width, kSmallTop);
    // The mirroring left the width negative, which has_strokes would reject, and the character
    // would end up as a box.
    g.width = b.width;
    return g;
  };
  const auto encircled = [&](char letter) {
    const Glyph& l = f[static_cast<unsigned char>(letter)];
    const Bounds b = bounds_of(l.strokes);
    Glyph g{22, {circle(11, 10.5, 10)}};
    // At half size the letter's centre lies at a quarter of left + right, and of bottom + top.
    // Taking that from the ring's centre (11, 10.5) puts the letter in its middle.
    append(g, transformed(l, .5, .5, 11 - (b.left + b.right) / 4, 10.5 - (b.bottom + b.top) / 4));
    return g;
  };
  const auto underlined = [&](char letter) {
    Glyph g = raised(letter, 11);
    // Measured after shrinking, so that the line is as wide as the small letter.
    const Bounds b = bounds_of(g.strokes);
    g.strokes.push_back({{b.left, 9}, {b.right, 9}});
    return g;
  };
  switch (c) {
    case 0x00A1: return inverted('!');
    case 0x00A2: return with('c', {{{9, 17}, {9, -3}}});
    case 0x00A5: return with('Y', {{{4, 8}, {14, 8}}, {{4, 4}, {14, 4}}});
    case 0x00A8: return spacing_accent(Accent::diaeresis, 12);
    case 0x00A9: return encircled('C');
    case 0x00AA: return underlined('a');
    case 0x00AD: return f['-'];
    case 0x00AE: return encircled('R');
    case 0x00B2: return raised('2', 10.5);
    case 0x00B3: return raised('3', 10.5);
    case 0x00B4: return spacing_accent(Accent::acute, 10);
    case 0x00B5: return with('u', {{{4, 4}, {4, -7}}});
    case 0x00B8: return spacing_accent(Accent::cedilla, 10);
    case 0x00B9: return raised('1', 10.5);
    case 0x00BA: return underlined('o');
    case 0x00BC: return fraction('1', '4');
    case 0x00BD: return fraction('1', '2');
    case 0x00BE: return fraction('3', '4');
    case 0x00BF: return inverted('?');
    case 0x00D0: return with('D', {{{1, 11}, {9, 11}}});
    case 0x00D8: return with('O', {{{3, -1}, {19, 22}}});
    case 0x00E6: {
      // Both letters keep their height and are narrowed to 0.6, then set so that they run
      // together. append leaves the width of the narrowed 'a', so the width of the pair is set by
      // hand.
      Glyph g = transformed(f['a'], .6, 1, 1, 0);
      append(g, transformed(f['e'], .6, 1, 8.2, 0));
      g.width = 18;
      return g;
    }
    case 0x00F8: return with('o', {{{2, -1}, {17, 15}}});
    case 0x207F: return raised('n', 11);
    case 0x20A7: {
      // Three letters squeezed into one cell, the last two also lowered to 0.6 of their height;
      // the width is that of a cell, not of the narrowed 'P'.
      Glyph g = transformed(f['P'], .5, 1, 0, 0);
      append(g, transformed(f['t'], .55, .6, 8.5, 0));
      append(g, transformed(f['s'], .5, .6, 13, 0));
      g.width = kCellWidth;
      return g;
    }
    case 0x221E: return Glyph{26, {lemniscate(13, kCellMiddle, 9, 1.3)}};
    default: return std::nullopt;
  }
}

Glyph box_glyph() { return {18, {{{3, 0}, {15, 0}, {15, 21}, {3, 21}, {3, 0}}}}; }

// An empty slot of the font counts as no glyph, and so does one without a positive width.
bool has_strokes(const Glyph& g) { return !g.strokes.empty() && g.width > 0; }

}  // namespace

MadeGlyph make_glyph(char32_t c, const AsciiGlyphs& latin, const AsciiGlyphs* greek) {
  for (const Accented& a : kAccented) {
    if (a.c != c) continue;
    // The call to itself goes one level deep only: kDotlessI is not in kAccented and is found
    // among the designed glyphs. g is a copy, so the accent does not reach the font.
    Glyph g =
        a.base == kDotlessI ? make_glyph(kDotlessI, latin, greek).glyph : latin[static_cast<unsigned char>(a.base)];
    // Leaves the loop, not the function; as no later table has an accented code, the search ends
    // in the box.
    if (!has_strokes(g)) break;
    add_accent(g, a.accent);
    return {std::move(g), GlyphMaking::composed};
  }
  for (const GreekKey& k : kGreek) {
    if (k.c != c) continue;
    // Without a Greek font, or with its key empty, the character becomes a box at once, with no
    // try at a Latin letter.
    if (greek && has_strokes((*greek)[static_cast<unsigned char>(k.key)])) {
      return {(*greek)[static_cast<unsigned char>(k.key)], GlyphMaking::greek};
    }
    return {box_glyph(), GlyphMaking::box};
  }
  for (const Designed& d : designed_glyphs()) {
    if (d.c == c) return {{d.width, d.strokes}, GlyphMaking::designed};
  }
  for (const BoxRule& r : kBoxRules) {
    if (r.c == c) return {box_rule(r.weight), GlyphMaking::designed};
  }
  const double cx = kCellWidth / 2;
  // The upper and lower halves both include the line at y = 9, and the left and right ones both
  // reach x = 10.5, so they leave no gap. The shades darken in steps: pitch 7, then 3.5, then 3.5
  // crossed.
  switch (c) {
    case 0x2580: return {block(0, kCellMiddle, kCellWidth, kCellTop), GlyphMaking::designed};
    case 0x2584: return {block(0, kCellBottom, kCellWidth, kCellMiddle), GlyphMaking::designed};
    case 0x2588: return {block(0, kCellBottom, kCellWidth, kCellTop), GlyphMaking::designed};
    case 0x258C: return {block(0, kCellBottom, cx, kCellTop), GlyphMaking::designed};
    case 0x2590: return {block(cx, kCellBottom, kCellWidth, kCellTop), GlyphMaking::designed};
    case 0x2591: return {shade(kCellWidth / 3, false), GlyphMaking::designed};
    case 0x2592: return {shade(kCellWidth / 6, false), GlyphMaking::designed};
    case 0x2593: return {shade(kCellWidth / 6, true), GlyphMaking::designed};
    case 0x25A0: return {block(5, 2, 16, 13), GlyphMaking::designed};
    default: break;
  }
  // A composed glyph left without strokes or width, as when the font lacks its base, is dropped
  // for the box.
  if (std::optional<Glyph> g = composed(c, latin); g && has_strokes(*g)) return {std::move(*g), GlyphMaking::composed};
  return {box_glyph(), GlyphMaking::box};
}

}  // namespace cmnview
