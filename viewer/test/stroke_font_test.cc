#include "viewer/stroke_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cmnview {
namespace {

constexpr cmn::CodePage kPages[] = {cmn::CodePage::cp437, cmn::CodePage::cp850, cmn::CodePage::latin1};

const StrokeFont& font(cmn::CodePage page) {
  static const std::map<cmn::CodePage, StrokeFont> fonts = [] {
    std::map<cmn::CodePage, StrokeFont> m;
    for (cmn::CodePage p : kPages) m.emplace(p, StrokeFont(p));
    return m;
  }();
  return fonts.at(page);
}

TEST(StrokeFontTest, EveryUpperByteOfEveryPageIsDrawn) {
  for (cmn::CodePage page : kPages) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      SCOPED_TRACE(std::string(cmn::code_page_name(page)) + " byte " + std::to_string(byte));
      const Glyph& g = font(page).glyph(static_cast<unsigned char>(byte));
      EXPECT_GT(g.width, 0);
      ASSERT_FALSE(g.strokes.empty());
      for (const Stroke& s : g.strokes) {
        // A stroke of one point would draw nothing.
        EXPECT_GE(s.size(), 2u);
        for (Point p : s) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      }
      EXPECT_FALSE(font(page).layout(std::string(1, static_cast<char>(byte)), 1).empty());
      // Only the control bytes of Latin-1 have no character to draw.
      const bool control = page == cmn::CodePage::latin1 && byte < 0xA0;
      EXPECT_EQ(font(page).making(static_cast<unsigned char>(byte)) == GlyphMaking::box, control);
    }
  }
}

TEST(StrokeFontTest, TheCodePageChoosesTheCharacter) {
  // 9B is a cent sign in 437, o with a stroke in 850, a control byte in Latin-1.
  const Glyph& cent = font(cmn::CodePage::cp437).glyph(0x9B);
  const Glyph& o_stroke = font(cmn::CodePage::cp850).glyph(0x9B);
  EXPECT_FALSE(cent.strokes == o_stroke.strokes);
  // The same letter in two pages is the same glyph: a-umlaut is 84 in 437 and E4 in Latin-1.
  EXPECT_EQ(font(cmn::CodePage::cp437).glyph(0x84).strokes, font(cmn::CodePage::latin1).glyph(0xE4).strokes);
  for (int byte = 0; byte < 0x80; ++byte) {
    EXPECT_EQ(font(cmn::CodePage::cp850).glyph(static_cast<unsigned char>(byte)).strokes,
              font(cmn::CodePage::cp437).glyph(static_cast<unsigned char>(byte)).strokes);
  }
}

struct Decomposition {
  std::string name;
  cmn::CodePage page;
  unsigned char byte;
  cmn::CodePage base_page;
  unsigned char base;
  double lowest;  // every added stroke lies between these heights, in font units
  double highest;
};

TEST(StrokeFontTest, AccentedLettersAreTheirBaseWithAStrokedAccent) {
  using cmn::CodePage;
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Decomposition> cases = {
      {"e acute over the x-height", CodePage::cp437, 0x82, CodePage::cp437, 'e', 14.5, 23},
      {"E acute over the capital", CodePage::cp437, 0x90, CodePage::cp437, 'E', 21.5, 28},
      {"C cedilla below the base line", CodePage::cp437, 0x80, CodePage::cp437, 'C', -inf, 0},
      {"c cedilla below the base line", CodePage::latin1, 0xE7, CodePage::cp437, 'c', -inf, 0},
      {"A ring", CodePage::latin1, 0xC5, CodePage::cp437, 'A', 21.5, 28},
      {"n tilde", CodePage::cp850, 0xA4, CodePage::cp437, 'n', 14.5, 23},
      {"i grave on a dotless i", CodePage::latin1, 0xEC, CodePage::cp850, 0xD5, 14.5, 23},
      {"y diaeresis", CodePage::cp437, 0x98, CodePage::cp437, 'y', 14.5, 23},
  };
  for (const Decomposition& c : cases) {
    SCOPED_TRACE(c.name);
    const Glyph& g = font(c.page).glyph(c.byte);
    const Glyph& base = font(c.base_page).glyph(c.base);
    ASSERT_GT(g.strokes.size(), base.strokes.size());
    EXPECT_EQ(g.width, base.width);
    EXPECT_TRUE(std::equal(base.strokes.begin(), base.strokes.end(), g.strokes.begin()));
    double left = inf, right = -inf;
    for (const Stroke& s : base.strokes) {
      for (Point p : s) left = std::min(left, p.x), right = std::max(right, p.x);
    }
    double low = inf;
    for (auto s = g.strokes.begin() + static_cast<std::ptrdiff_t>(base.strokes.size()); s != g.strokes.end(); ++s) {
      for (Point p : *s) {
        EXPECT_GE(p.y, c.lowest);
        EXPECT_LE(p.y, c.highest);
        EXPECT_GE(p.x, left - 5);
        EXPECT_LE(p.x, right + 5);
        low = std::min(low, p.y);
      }
    }
    // A cedilla hangs below the base line, not on it.
    if (c.highest == 0) {
      EXPECT_LT(low, -3);
    }
  }
}

struct Extent {
  double left = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  double top = -std::numeric_limits<double>::infinity();
};

Extent extent_of(std::vector<Stroke>::const_iterator from, std::vector<Stroke>::const_iterator to) {
  Extent e;
  for (auto s = from; s != to; ++s) {
    for (Point p : *s) {
      e.left = std::min(e.left, p.x), e.right = std::max(e.right, p.x);
      e.bottom = std::min(e.bottom, p.y), e.top = std::max(e.top, p.y);
    }
  }
  return e;
}

struct AccentCase {
  std::string name;
  cmn::CodePage page;
  unsigned char byte;
  unsigned char base;  // the letter under the accent in the same page; 0 for a spacing accent
  bool falls_to_the_right;
};

// A grave accent comes down from the left, an acute from the right: drawn the
// wrong way round, every accented word reads as another.
TEST(StrokeFontTest, AccentsLeanTheirOwnWay) {
  using cmn::CodePage;
  const std::vector<AccentCase> cases = {
      {"a grave", CodePage::cp437, 0x85, 'a', true},           {"e grave", CodePage::cp437, 0x8A, 'e', true},
      {"A grave", CodePage::cp850, 0xB7, 'A', true},           {"u grave", CodePage::latin1, 0xF9, 'u', true},
      {"e acute", CodePage::cp437, 0x82, 'e', false},          {"E acute", CodePage::latin1, 0xC9, 'E', false},
      {"the spacing acute", CodePage::latin1, 0xB4, 0, false},
  };
  for (const AccentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Glyph& g = font(c.page).glyph(c.byte);
    const std::size_t base_strokes = c.base == 0 ? 0 : font(c.page).glyph(c.base).strokes.size();
    ASSERT_EQ(g.strokes.size(), base_strokes + 1);
    const Stroke& accent = g.strokes.back();
    ASSERT_EQ(accent.size(), 2u);
    const Point low = accent[0].y < accent[1].y ? accent[0] : accent[1];
    const Point high = accent[0].y < accent[1].y ? accent[1] : accent[0];
    EXPECT_GT(high.y - low.y, 2);
    EXPECT_EQ(low.x > high.x, c.falls_to_the_right) << low.x << " low, " << high.x << " high";
    EXPECT_NE(low.x, high.x);
  }
}

struct BlockCase {
  std::string name;
  unsigned char byte;               // in code page 437
  double left, bottom, right, top;  // as shares of the cell: 0 its left or bottom, 1 its right or top
};

// The blocks fill their part of the cell as a pen fills an area, the cell
// being as high as the font's '|' and split at its '-', so that blocks and
// rules meet their neighbours.
TEST(StrokeFontTest, BlocksFillTheirPartOfTheCell) {
  const StrokeFont& f = font(cmn::CodePage::cp437);
  const Extent bar = extent_of(f.glyph('|').strokes.begin(), f.glyph('|').strokes.end());
  const Extent dash = extent_of(f.glyph('-').strokes.begin(), f.glyph('-').strokes.end());
  ASSERT_EQ(dash.bottom, dash.top);
  const double middle = dash.bottom;
  ASSERT_LT(bar.bottom, middle);
  ASSERT_GT(bar.top, middle);
  const std::vector<BlockCase> cases = {
      {"full block", 0xDB, 0, 0, 1, 1},        {"lower half block", 0xDC, 0, 0, 1, .5},
      {"upper half block", 0xDF, 0, .5, 1, 1}, {"left half block", 0xDD, 0, 0, .5, 1},
      {"right half block", 0xDE, .5, 0, 1, 1},
  };
  // Heights as shares: 0 the bottom of the '|', .5 the '-', 1 the top of the '|'.
  const auto height = [&](double share) {
    return share <= .5 ? bar.bottom + (middle - bar.bottom) * share * 2
                       : middle + (bar.top - middle) * (share - .5) * 2;
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Glyph& g = f.glyph(c.byte);
    ASSERT_FALSE(g.strokes.empty());
    const Extent e = extent_of(g.strokes.begin(), g.strokes.end());
    EXPECT_NEAR(e.left, g.width * c.left, 1e-9);
    EXPECT_NEAR(e.right, g.width * c.right, 1e-9);
    EXPECT_NEAR(e.bottom, height(c.bottom), 1e-9);
    EXPECT_NEAR(e.top, height(c.top), 1e-9);
    // Strokes across the whole part, no more than a unit apart.
    std::vector<double> rows;
    for (const Stroke& s : g.strokes) {
      ASSERT_EQ(s.size(), 2u);
      EXPECT_EQ(s[0].y, s[1].y);
      EXPECT_NEAR(std::fabs(s[1].x - s[0].x), e.right - e.left, 1e-9);
      rows.push_back(s[0].y);
    }
    std::sort(rows.begin(), rows.end());
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i] - rows[i - 1], 1 + 1e-9);
  }
}

struct RowCase {
  std::string text;  // in code page 437
  double y;          // a line of the rules, in font units
  double reach;      // how far it runs on unbroken from the row's start
};

// Cells are 21 units wide; a double rule's lines lie 2 units either side of the middle.
TEST(StrokeFontTest, RulesRunOnAcrossARowAndBreakWhereACrossingPassesThem) {
  const std::vector<RowCase> cases = {
      {"\xC4\xC4\xC5\xC4", 9, 84},    // a single rule through a crossing
      {"\xCD\xCB\xCD", 11, 63},       // the upper line over a tee down
      {"\xCD\xCB\xCD", 7, 21 + 8.5},  // the lower line, broken by it
      {"\xCD\xCA\xCD", 7, 63},        // the lower line under a tee up
      {"\xCD\xD1\xCD", 11, 63},       // a single rule leaves the lower line: both run on
      {"\xCD\xD1\xCD", 7, 63},       {"\xCD\xCE\xCD", 11, 21 + 8.5},  // both lines broken by a double crossing
      {"\xCD\xCE\xCD", 7, 21 + 8.5}, {"\xCD\xBB", 11, 21 + 12.5},     // a corner closes on its outer line
      {"\xCD\xBB", 7, 21 + 8.5},                                      // and on its inner one
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.text);
    // At height 21 one font unit is one unit here.
    std::vector<std::pair<double, double>> spans;
    for (const Stroke& s : font(cmn::CodePage::cp437).layout(c.text, 21)) {
      for (std::size_t i = 1; i < s.size(); ++i) {
        if (std::fabs(s[i - 1].y - c.y) < 1e-9 && std::fabs(s[i].y - c.y) < 1e-9) {
          spans.emplace_back(std::min(s[i - 1].x, s[i].x), std::max(s[i - 1].x, s[i].x));
        }
      }
    }
    std::sort(spans.begin(), spans.end());
    double reached = 0;
    for (const auto& [from, to] : spans) {
      if (from > reached + 1e-9) break;
      reached = std::max(reached, to);
    }
    EXPECT_NEAR(reached, c.reach, 1e-9);
  }
}

}  // namespace
}  // namespace cmnview
