#pragma once
// Glyphs for the upper halves of the DOS and Latin-1 code pages, built from
// the stroke font's ASCII glyphs: an accented letter is its base letter with a
// stroked accent, a few letters and signs are drawn here stroke by stroke, the
// Greek of code page 437 comes from the Greek stroke font, and whatever is left
// is a box, so a label's byte is never silently lost.
//
// Font units throughout: the base line at y = 0, y upward, a capital 21 high,
// a small letter 14; x from the glyph's left edge to its width.

#include <array>
#include <vector>

#include "viewer/plot_file.h"

namespace cmnview {

using Stroke = std::vector<Point>;

struct Glyph {
  double width = 0;  // advance in font units, 0 when the font lacks the character
  std::vector<Stroke> strokes;
};

inline constexpr std::size_t kAsciiGlyphCount = 128;
using AsciiGlyphs = std::array<Glyph, kAsciiGlyphCount>;

enum class GlyphMaking {
  font,      // the stroke font's own (ASCII)
  composed,  // a base letter of the font and an accent, or a shrunken glyph of it
  designed,  // strokes of its own
  greek,     // taken from the Greek font
  box,       // nothing fits: an outlined box
};

struct MadeGlyph {
  Glyph glyph;
  GlyphMaking making = GlyphMaking::box;
};

// The glyph of `c`, a character of a code page's upper half; never without
// strokes. `greek` may be null when the Greek font is missing.
MadeGlyph make_glyph(char32_t c, const AsciiGlyphs& latin, const AsciiGlyphs* greek);

}  // namespace cmnview
